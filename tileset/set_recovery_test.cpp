// Recovery of sets left by a commit cut short and then handled by others: a
// journal cut short, altered, foreign, of another set or deleted; new files
// deleted or cut; files merely named like a commit's. Recovery never deletes
// the only copy of a texture, never finishes a commit onto files that are not
// whole, and removes only what it can prove to be a commit's; otherwise it
// stops and says what it found, touching nothing. Readers never pair a
// description with a texture of another commit.
#include "tileset/set_commit.h"

#include "fileio/file_io.h"
#include "tileset/commit_test_support.h"
#include "tileset/set_journal.h"
#include "tileset/tile_set_check.h"
#include "tileset/tile_set_extract.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_pack.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

using namespace tileset_test;

namespace {

namespace fs = std::filesystem;

// Every file of the folder with its bytes.
std::map<std::string, Bytes> Files(const SetOnDisk& set) {
    std::map<std::string, Bytes> files;
    for (const std::string& name : FolderNames(set.dir.path())) {
        files[name] = ReadBytes(set.dir / name);
    }
    return files;
}

// A set whose writer was stopped dead after the operation whose path holds
// marker (the first such operation after the commit point when afterCommit).
void StopWriterAt(SetOnDisk& set, const std::string& marker) {
    const SaveSteps steps = StepsOfASave();
    size_t at = 0;
    for (size_t i = steps.commitPoint - 1; i < steps.log.size() && at == 0; ++i) {
        at = steps.log[i].path.find(marker) != std::string::npos ? i + 1 : 0;
    }
    ASSERT_GT(at, 0u) << marker;
    ResetFaults(0, at);
    SaveTileSet(*set.registry, set.base, FAULTY_OPS);
    ResetFaults();
    RemoveScratchFiles();
}

void Truncate(const std::string& path, uintmax_t size) {
    fs::resize_file(path, size);
}

const std::string PREFIX = "cannot finish the interrupted save of ";

// What others may have done to the files a commit cut short left, and what
// the next touch must make of it: a whole set ("old" or "new"), or a stop that
// names what it found and changes no file.
TEST(SetRecovery, WhatOthersLeftIsMadeWholeOrLeftAlone) {
    struct Case {
        const char* what;
        const char* stoppedAfter; // the writer's last operation ("" : a whole save)
        std::function<void(const SetOnDisk&)> meddle;
        const char* expected; // "old", "new", or "stop: " and the finding
    };
    const auto cut = [](const char* suffix, uintmax_t size) {
        return [=](const SetOnDisk& set) { Truncate(set.base + suffix, size); };
    };
    const auto gone = [](const char* suffix) {
        return [=](const SetOnDisk& set) { fs::remove(set.base + suffix); };
    };
    const auto both = [](std::function<void(const SetOnDisk&)> a,
                         std::function<void(const SetOnDisk&)> b) {
        return [=](const SetOnDisk& set) {
            a(set);
            b(set);
        };
    };
    const Case cases[] = {
        // The old texture aside and none in its place, the journal lost: the
        // old texture goes back; its only copy is never deleted.
        {"no journal, texture aside", "tex -> ", gone("jnl"), "old"},
        {"empty journal, texture aside", "tex -> ", cut("jnl", 0), "old"},
        {"journal cut to 90 bytes, texture aside", "tex -> ", cut("jnl", 90), "old"},
        // The new texture in place, the old one aside, the journal cut: which
        // texture is the set's cannot be told, so nothing is touched.
        {"journal cut after the new texture took its name", "ntx -> ", cut("jnl", 90),
         "stop: otx is left from a save beside a whole "},
        // A whole journal whose new files are gone or not whole: never
        // finished onto them; the old set goes back.
        {"new texture deleted", "njl -> ", gone("ntx"), "old"},
        {"new texture cut short", "njl -> ", cut("ntx", 40000), "old"},
        {"new description deleted", "njl -> ", gone("nbn"), "old"},
        {"new texture deleted after the old stepped aside", "tex -> ", gone("ntx"), "old"},
        {"new texture cut in place", "ntx -> ", cut("tex", 40000), "old"},
        // A whole journal whose files are all there finishes.
        {"whole journal, texture aside", "tex -> ", [](const SetOnDisk&) {}, "new"},
        // The old texture gone while aside: only the new set can be whole.
        {"old texture deleted while aside", "tex -> ", gone("otx"), "new"},
        // Altered, foreign, or another set's journal: nothing is touched.
        {"journal altered", "tex -> ",
         [](const SetOnDisk& set) {
             Bytes journal = ReadBytes(set.base + "jnl");
             journal[40] ^= 1;
             WriteBytes(set.base + "jnl", journal);
         },
         "old"},
        {"foreign journal", "tex -> ",
         [](const SetOnDisk& set) {
             WriteBytes(set.base + "jnl", {'h', 'i', '\n'});
         },
         "stop: jnl is not a journal that this program wrote"},
        {"another set's journal", "tex -> ",
         [](const SetOnDisk& set) {
             const std::string text =
                 JournalText(SetFileNamesFor(set.dir / "Earth2_tile."),
                             Journal{CommitState::Committing, {}, {}, {}, {}, false});
             WriteBytes(set.base + "jnl", Bytes(text.begin(), text.end()));
         },
         "old"},
        // A journal rewrite cut short beside a whole journal: the journal holds.
        {"next journal cut short", "tex -> ",
         [](const SetOnDisk& set) {
             const Bytes journal = ReadBytes(set.base + "jnl");
             WriteBytes(set.base + "njl", Bytes(journal.begin(), journal.begin() + 50));
         },
         "new"},
        {"a lock left by a dead writer", "",
         [](const SetOnDisk& set) { WriteBytes(set.base + "lck", {}); }, "new"},
        {"new texture deleted and journal cut", "njl -> ", both(gone("ntx"), cut("jnl", 0)), "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOnDisk set;
        if (std::string(c.stoppedAfter).empty()) {
            ASSERT_TRUE(SaveTileSet(*set.registry, set.base));
            RemoveScratchFiles();
        } else {
            StopWriterAt(set, c.stoppedAfter);
        }
        c.meddle(set);
        const std::map<std::string, Bytes> before = Files(set);
        std::string message;
        const bool recovered = RecoverTileSet(set.base + "bin", message);
        const std::string expected = c.expected;
        if (expected.rfind("stop: ", 0) == 0) {
            EXPECT_FALSE(recovered);
            EXPECT_EQ(message.rfind(PREFIX + set.base + "bin: " + set.base + expected.substr(6), 0),
                      0u)
                << message;
            EXPECT_TRUE(Files(set) == before) << "a stopped recovery touched the files";
            TileRegistry loaded;
            int32_t count = 0;
            EXPECT_FALSE(LoadWholeTileSet(loaded, set.base + "bin", message, count));
        } else {
            EXPECT_TRUE(recovered) << message;
            const std::string state = set.State();
            // What could not be proven a commit's stays: here only a cut new texture.
            if (state.rfind("leftovers", 0) == 0) {
                EXPECT_EQ(ReadBytes(set.base + "ntx").size(), 40000u) << state;
                fs::remove(set.base + "ntx");
            }
            EXPECT_EQ(set.State(), expected);
        }
    }
}

// Files merely named like a commit's, beside a whole set and with no journal,
// are the user's: never removed, renamed or taken for the set's.
TEST(SetRecovery, FilesMerelyNamedLikeACommitsStay) {
    for (const char* suffix : {"otx", "ntx", "nbn", "stg", "njl"}) {
        SCOPED_TRACE(suffix);
        SetOnDisk set;
        const std::string picture = "\x89PNG\r\n\x1a\n not a texture, a picture";
        WriteBytes(set.base + suffix, Bytes(picture.begin(), picture.end()));
        std::string message;
        const bool recovered = RecoverTileSet(set.base + "bin", message);
        EXPECT_EQ(ReadBytes(set.base + suffix), Bytes(picture.begin(), picture.end()));
        EXPECT_TRUE(ReadBytes(set.base + "tex") == TheSetBytes().oldTexture);
        // A picture named as the old texture beside a whole texture stops the
        // recovery; the others are passed by.
        EXPECT_EQ(recovered, std::string(suffix) != "otx") << message;
    }
    // Without a set at all, a picture named as the old texture is not made one.
    TempDir dir;
    const std::string picture = dir / "Pic_tile.otx";
    WriteBytes(picture, {'P', 'N', 'G'});
    std::string message;
    RecoverTileSet(dir / "Pic_tile.bin", message);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"Pic_tile.otx"});
}

// Which renames fail, by the extension of the name a file is renamed from;
// "njl+" fails the journal's renames from the third on (past the commit point).
std::string FailingRenames;
int JournalRenames = 0;

bool SelectiveRename(const std::string& from, const std::string& to, bool replace) {
    const std::string extension = from.substr(from.size() - 3);
    const bool lateJournal = extension == "njl" && ++JournalRenames > 2 &&
                             FailingRenames.find("njl+") != std::string::npos;
    if (lateJournal || FailingRenames.find(extension + " ") != std::string::npos) {
        RecordFileError(FileErrorKind::Other);
        return false;
    }
    return replace ? ReplaceExistingFile(from, to) : RenameNoReplace(from, to);
}

// A save whose renames fail says it failed and leaves the old set, or a
// journal that says so, when the undo's own renames fail too: the next
// command then puts the old set back and never turns it into the new one.
TEST(SetRecovery, ASaveThatFailedNeverBecomesTheNewSetLater) {
    struct Case {
        const char* what;
        const char* failing; // renamed from these names, renames fail
        const char* message; // the set's file named in the failure
    };
    const Case cases[] = {
        {"every rename", "njl tex ntx nbn otx ", "jnl"},
        {"every rename but the journal's", "tex ntx nbn otx ", "tex"},
        {"the description's", "nbn ", "bin"},
        {"the description's and the undo's", "nbn otx ", "bin"},
        {"the description's, the undo's and the journal's past the commit point", "nbn otx njl+",
         "bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOnDisk set;
        FailingRenames = c.failing;
        JournalRenames = 0;
        SaveOptions options;
        options.ops.rename = [](const std::string& from, const std::string& to) {
            return SelectiveRename(from, to, true);
        };
        options.ops.renameNoReplace = [](const std::string& from, const std::string& to) {
            return SelectiveRename(from, to, false);
        };
        const SaveResult result = SaveTileSetWith(*set.registry, set.base, options);
        EXPECT_EQ(result.status, SaveStatus::Failed);
        EXPECT_EQ(result.message.rfind("cannot ", 0), 0u) << result.message;
        EXPECT_NE(result.message.find(set.base + c.message), std::string::npos) << result.message;
        FailingRenames.clear();
        std::string message;
        EXPECT_TRUE(RecoverTileSet(set.base + "bin", message)) << message;
        EXPECT_EQ(set.State(), "old");
        RemoveScratchFiles();
    }
}

// The folder is flushed after the journal takes its name and after the
// renames, before anything of the old set goes.
TEST(SetRecovery, TheFolderIsFlushedAfterTheJournalAndTheRenames) {
    const SaveSteps steps = StepsOfASave();
    std::vector<std::string> order;
    for (const Operation& op : steps.log) {
        if (op.kind == "flush folder") {
            order.push_back("flush");
        } else if (op.kind == "rename" || op.kind == "remove") {
            const std::string title =
                fs::path(op.path.substr(op.path.rfind(' ') + 1)).filename().string();
            order.push_back(op.kind + " " + title);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "rename Earth_tile.jnl", "flush", "rename Earth_tile.jnl", "flush",
                         "rename Earth_tile.otx", "rename Earth_tile.tex", "rename Earth_tile.bin",
                         "flush", "remove Earth_tile.otx", "remove Earth_tile.jnl"}));
}

// A reader loads a set again and again while a writer saves it, in turn
// without tiles 0 and 1 and with them: the chunks move. Every image a loaded
// slot reads is its own tile's, never another's; a slot whose texture was
// replaced since it was loaded cannot be read at all.
TEST(SetRecovery, ReadersNeverPairADescriptionWithAnotherTexture) {
    TempDir dir;
    const std::string base = dir / "A_tile.";
    std::vector<std::string> tiles;
    for (int32_t tile = 0; tile < 20; ++tile) {
        tiles.push_back(dir / ("tile" + std::to_string(tile) + ".dds"));
        WriteBytes(tiles.back(), GeImage(static_cast<uint8_t>(tile + 1)));
    }
    auto all = std::make_unique<TileRegistry>();
    auto fewer = std::make_unique<TileRegistry>();
    for (int32_t tile = 0; tile < 20; ++tile) {
        Fill(*all, tile, tiles[static_cast<size_t>(tile)], true, false);
        if (tile >= 2) {
            Fill(*fewer, tile, tiles[static_cast<size_t>(tile)], true, false);
        }
    }
    ASSERT_TRUE(SaveTileSet(*all, base));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 60; ++round) {
            TileRegistry copy = round % 2 == 0 ? *fewer : *all;
            SaveTileSet(copy, base);
        }
        done = true;
    });
    int loads = 0;
    int wrongImages = 0;
    while (!done) {
        auto loaded = std::make_unique<TileRegistry>();
        if (LoadTileSet(*loaded, base + "bin", base + "tex") == 0) {
            continue;
        }
        ++loads;
        for (int32_t tile = 0; tile < 20; ++tile) {
            const Bytes image = SlotImage(loaded->slots[static_cast<size_t>(tile)]);
            wrongImages += !image.empty() && image != GeImage(static_cast<uint8_t>(tile + 1));
        }
    }
    writer.join();
    RemoveScratchFiles();
    EXPECT_GT(loads, 0);
    EXPECT_EQ(wrongImages, 0);
}

} // namespace
