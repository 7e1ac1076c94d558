// The commit of a set's two files as one, tested as SQLite tests its commit:
// every file operation of a save fails in turn, alone and followed by a stop
// dead at each later operation; the writer is stopped dead after each
// operation, and the recovery that follows is itself stopped dead after each
// of its own and run again. After each the set is wholly old or wholly new,
// and nothing of the set's names stays but its two files. Also: one program
// writes a set at a time, and a writer without leave to replace never
// replaces a file that appeared meanwhile.
#include "tileset/set_commit.h"

#include "fileio/file_io.h"
#include "fileio/stop_request.h"
#include "fileio/system_error.h"
#include "tileset/commit_test_support.h"
#include "tileset/tile_set_extract.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_names.h"
#include "tileset/tile_set_pack.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace tileset_test;

namespace {

namespace fs = std::filesystem;

// After a save and whatever recovery follows it, the set must be wholly old or
// wholly new (expected, when given), and nothing of the set's names may stay
// but its two files.
void ExpectWholeAfterRecovery(const SetOnDisk& set, const std::string& expected) {
    ResetFaults();
    std::string message;
    EXPECT_TRUE(RecoverTileSetWith(set.base + "bin", FAULTY_OPS, message)) << message;
    const std::string state = set.State();
    if (expected.empty()) {
        EXPECT_TRUE(state == "old" || state == "new") << state;
    } else {
        EXPECT_EQ(state, expected);
    }
    RemoveScratchFiles();
}

std::string Describe(const std::vector<Operation>& log, size_t index) {
    return index == 0 || index > log.size() ? std::string("none")
                                            : std::to_string(index) + " (" + log[index - 1].kind +
                                                  " " + log[index - 1].path + ")";
}

// Every file operation of a save fails in turn, alone: a save that says it
// failed leaves the old set, one that says it saved the new set, and at most
// a leftover that the next touch removes.
TEST(SetCommit, EveryFailingOperationLeavesTheOldSetOrTheNew) {
    const SaveSteps steps = StepsOfASave();
    for (size_t k = 1; k <= steps.log.size(); ++k) {
        SCOPED_TRACE("failing " + Describe(steps.log, k));
        SetOnDisk set;
        ResetFaults(k);
        const bool saved = SaveTileSet(*set.registry, set.base, FAULTY_OPS);
        ExpectWholeAfterRecovery(set, saved ? "new" : "old");
    }
}

// A failing operation, then the writer stopped dead at each later one (the
// undo of a failed rename cut short among them): whatever it left, the next
// touch makes one whole set of it. A writer that lived to say it failed left
// the old set; one that said it saved, the new.
TEST(SetCommit, AFailureThenAStopDeadAnywhereLeavesOneWholeSet) {
    const SaveSteps steps = StepsOfASave();
    for (size_t k = 1; k <= steps.log.size(); ++k) {
        size_t operations = 0;
        {
            SetOnDisk set;
            ResetFaults(k);
            SaveTileSet(*set.registry, set.base, FAULTY_OPS);
            operations = TheFaults.log.size();
            ExpectWholeAfterRecovery(set, "");
        }
        for (size_t dead = k; dead < operations; ++dead) {
            SCOPED_TRACE("failing " + Describe(steps.log, k) + ", dead after " +
                         std::to_string(dead));
            SetOnDisk set;
            ResetFaults(k, dead);
            const bool saved = SaveTileSet(*set.registry, set.base, FAULTY_OPS);
            ExpectWholeAfterRecovery(set, WriterDied() ? "" : saved ? "new" : "old");
        }
    }
}

// The writer stopped dead after each operation: before its commit point the
// next touch finds the old set, from there on the new one. The recovery is
// itself stopped dead after each of its own operations and run again.
TEST(SetCommit, AStopDeadAnywhereThenARecoveryStoppedAnywhere) {
    const SaveSteps steps = StepsOfASave();
    for (size_t dead = 1; dead <= steps.log.size(); ++dead) {
        SCOPED_TRACE("writer dead after " + Describe(steps.log, dead));
        const std::string expected = dead < steps.commitPoint ? "old" : "new";
        size_t recoverySteps = 0;
        {
            SetOnDisk set;
            ResetFaults(0, dead);
            SaveTileSet(*set.registry, set.base, FAULTY_OPS);
            RemoveScratchFiles();
            ExpectWholeAfterRecovery(set, expected);
            recoverySteps = TheFaults.log.size();
        }
        for (size_t stop = 1; stop < recoverySteps; ++stop) {
            SCOPED_TRACE("recovery dead after " + std::to_string(stop));
            SetOnDisk set;
            ResetFaults(0, dead);
            SaveTileSet(*set.registry, set.base, FAULTY_OPS);
            RemoveScratchFiles();
            ResetFaults(0, stop);
            std::string message;
            RecoverTileSetWith(set.base + "bin", FAULTY_OPS, message);
            ExpectWholeAfterRecovery(set, expected);
        }
    }
}

// Whatever reads a set first makes it whole: a load, an extract, a pack of it.
TEST(SetCommit, EveryReaderFinishesAnInterruptedCommit) {
    // Stopped right after the old texture file stepped aside: the set has no
    // texture file at all until it is finished.
    const SaveSteps steps = StepsOfASave();
    size_t aside = 0;
    for (size_t i = 0; i < steps.log.size() && aside == 0; ++i) {
        aside = steps.log[i].path.find("tex -> ") != std::string::npos ? i + 1 : 0;
    }
    ASSERT_GT(aside, steps.commitPoint);
    for (const char* reader : {"load", "extract", "pack"}) {
        SCOPED_TRACE(reader);
        SetOnDisk set;
        ResetFaults(0, aside);
        SaveTileSet(*set.registry, set.base, FAULTY_OPS);
        ResetFaults();
        RemoveScratchFiles();
        ASSERT_FALSE(fs::exists(set.base + "tex"));

        const std::string description = set.base + "bin";
        std::string message;
        if (reader == std::string("load")) {
            TileRegistry loaded;
            int32_t count = 0;
            EXPECT_TRUE(LoadWholeTileSet(loaded, description, message, count)) << message;
            EXPECT_EQ(count, 3);
        } else if (reader == std::string("extract")) {
            const ExtractResult result =
                ExtractTileSet(description, set.dir / "out", "Earth", false);
            EXPECT_EQ(result.status, ExtractStatus::Extracted) << result.message;
            EXPECT_EQ(result.tiles, 3);
            fs::remove_all(set.dir.path() / "out");
        } else {
            const PackResult result = PackTileSet(set.dir / "Copy_tile.bin", {description}, false);
            EXPECT_EQ(result.status, PackStatus::Packed) << result.message;
            for (const char* suffix : {"bin", "tex"}) {
                fs::remove(set.dir / (std::string("Copy_tile.") + suffix));
            }
            RemoveScratchFiles();
        }
        EXPECT_EQ(set.State(), "new");
    }
}

#ifndef _WIN32
// The real thing: the writer killed with SIGKILL right before each rename of
// its commit (the journal's two included) and right before it removes the
// old texture.
int Renames = 0;
int KillAt = 0;

bool KillingRename(const std::string& from, const std::string& to, bool replace) {
    if (++Renames == KillAt) {
        kill(getpid(), SIGKILL);
    }
    return replace ? ReplaceExistingFile(from, to) : RenameNoReplace(from, to);
}

TEST(SetCommit, AWriterKilledAtEachRenameLeavesTheOldOrTheNewSet) {
    SaveFileOps ops;
    ops.rename = [](const std::string& from, const std::string& to) {
        return KillingRename(from, to, true);
    };
    ops.renameNoReplace = [](const std::string& from, const std::string& to) {
        return KillingRename(from, to, false);
    };
    ops.remove = [](const std::string& path) {
        if (Renames == 5 && KillAt == 6) {
            kill(getpid(), SIGKILL);
        }
        return RemoveFile(path);
    };
    // Renames 1 and 2 put the journal in place (preparing, committing); 3, 4
    // and 5 move the old texture aside and the new files in.
    for (KillAt = 1; KillAt <= 6; ++KillAt) {
        SCOPED_TRACE(testing::Message() << "killed at step " << KillAt);
        SetOnDisk set;
        Renames = 0;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SaveTileSet(*set.registry, set.base, ops);
            _exit(0); // not killed: the test fails below
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        if (KillAt >= 3) {
            EXPECT_NE(set.State(), "old"); // not whole until it is touched
            EXPECT_NE(set.State(), "new");
        }

        std::string message;
        EXPECT_TRUE(RecoverTileSet(set.base + "bin", message)) << message;
        EXPECT_EQ(set.State(), KillAt <= 2 ? "old" : "new");
    }
    RemoveStaleScratchFiles();
}
#endif

// Another program holds the set's lock: the save waits, then gives up without
// touching anything; a holder that lets go in time lets it through.
TEST(SetCommit, OneWriterAtATime) {
    SetOnDisk set;
    const SetFileNames names = SetFileNamesFor(set.base);
    {
        FileLock other;
        ASSERT_TRUE(LockFile(names.lock, 0, other));
        const SaveResult result = SaveTileSetWith(*set.registry, set.base, SaveOptions{});
        EXPECT_EQ(result.status, SaveStatus::Busy);
        EXPECT_EQ(result.message, set.base + "bin is being written by another program");
        // A reader passes by a writer at work that has not reached its journal.
        std::string message;
        EXPECT_TRUE(RecoverTileSet(set.base + "bin", message)) << message;
    }
    EXPECT_EQ(set.State(), "old");

    FileLock other;
    ASSERT_TRUE(LockFile(names.lock, 0, other));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        UnlockFile(other);
    });
    const SaveResult result = SaveTileSetWith(*set.registry, set.base, SaveOptions{});
    release.join();
    EXPECT_EQ(result.status, SaveStatus::Saved) << result.message;
    EXPECT_EQ(set.State(), "new");
    RemoveScratchFiles();
}

// Two packs of different tiles into one set at once: without force the second
// finds the first's set and fails; with force the set is wholly one of them.
TEST(SetCommit, ConcurrentPacksNeverMixTheirSets) {
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        TempDir dir;
        std::vector<std::string> tiles;
        for (int32_t tile : {0, 1}) {
            tiles.push_back(dir / ("Earth_9_000" + std::to_string(tile) + ".dds"));
            WriteBytes(tiles.back(), GeImage(static_cast<uint8_t>(10 + tile)));
        }
        const std::string out = dir / "Out_tile.bin";
        std::atomic<int> packed{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> packs;
        for (int run = 0; run < 2; ++run) {
            packs.emplace_back([&, run] {
                const PackResult result = PackTileSet(out, {tiles[run]}, force);
                packed += result.status == PackStatus::Packed ? 1 : 0;
                refused += result.status == PackStatus::Exists ? 1 : 0;
            });
        }
        for (std::thread& pack : packs) {
            pack.join();
        }
        EXPECT_EQ(packed.load(), force ? 2 : 1);
        EXPECT_EQ(refused.load(), force ? 0 : 1);
        TileRegistry loaded;
        ASSERT_EQ(LoadTileSet(loaded, out, dir / "Out_tile.tex"), 1);
        const int32_t tile = loaded.slots[0].loaded() ? 0 : 1;
        EXPECT_TRUE(SlotImage(loaded.slots[tile]) == GeImage(static_cast<uint8_t>(10 + tile)));
        EXPECT_EQ(FolderNames(dir.path()),
                  (std::vector<std::string>{"Earth_9_0000.dds", "Earth_9_0001.dds", "Out_tile.bin",
                                            "Out_tile.tex"}));
    }
}

TEST(SetCommit, ConcurrentExtractsIntoOneFolder) {
    SetOnDisk set;
    const std::string out = set.dir / "out";
    std::atomic<int> extracted{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> extracts;
    for (int run = 0; run < 2; ++run) {
        extracts.emplace_back([&] {
            const ExtractResult result = ExtractTileSet(set.base + "bin", out, "Earth", false);
            extracted += result.status == ExtractStatus::Extracted ? 1 : 0;
            refused += result.status == ExtractStatus::Exists ? 1 : 0;
        });
    }
    for (std::thread& extract : extracts) {
        extract.join();
    }
    EXPECT_EQ(extracted.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"Earth_9_0000.dds", "Earth_9_0001.dds",
                                                          "Earth_9_0002.dds"}));
}

// A writer without leave to replace finds a file that appeared at the set's
// names after its check: it is never replaced, and the old set stays.
TEST(SetCommit, NoReplaceNeverReplacesAFileThatAppeared) {
    for (const char* suffix : {"tex", "bin"}) {
        SCOPED_TRACE(suffix);
        TempDir dir;
        const std::string tile = dir / "Earth_9_0000.dds";
        WriteBytes(tile, GeImage(1));
        const std::string base = dir / "Out_tile.";
        const std::string appearing = base + suffix;
        SaveOptions options;
        options.replaceExisting = false;
        options.progress = [&](int64_t done, int64_t total) {
            if (done == total) {
                WriteBytes(appearing, {'m', 'i', 'n', 'e'});
            }
        };
        TileRegistry registry;
        Fill(registry, 0, tile, true, false);
        const SaveResult result = SaveTileSetWith(registry, base, options);
        EXPECT_EQ(result.status, SaveStatus::Exists);
        EXPECT_EQ(result.message, appearing + " exists already");
        EXPECT_TRUE(ReadBytes(appearing) == (Bytes{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(
            FolderNames(dir.path()),
            (std::vector<std::string>{"Earth_9_0000.dds", std::string("Out_tile.") + suffix}));
    }
}

// A stop asked for (Ctrl+C) while the files are written undoes the run.
TEST(SetCommit, AStopBeforeTheCommitLeavesEverything) {
    for (const char* writer : {"save", "pack", "extract"}) {
        SCOPED_TRACE(writer);
        SetOnDisk set;
        const auto stop = [](int64_t done, int64_t) {
            if (done == 1) {
                RequestStop();
            }
        };
        if (writer == std::string("save")) {
            SaveOptions options;
            options.progress = stop;
            EXPECT_EQ(SaveTileSetWith(*set.registry, set.base, options).status,
                      SaveStatus::Stopped);
        } else if (writer == std::string("pack")) {
            TempDir other;
            const std::string tile = other / "Earth_9_0700.dds";
            WriteBytes(tile, GeImage(71));
            const PackResult result = PackTileSet(set.base + "bin", {tile}, true, stop);
            EXPECT_EQ(result.status, PackStatus::Stopped);
        } else {
            const ExtractResult result =
                ExtractTileSet(set.base + "bin", set.dir / "out", "Earth", false, stop);
            EXPECT_EQ(result.status, ExtractStatus::Stopped);
        }
        ClearStopRequest();
        EXPECT_EQ(set.State(), "old");
        RemoveScratchFiles();
    }
}

// A failure says what the system said: here a full disk.
TEST(SetCommit, FailuresNameTheSystemsCause) {
    SetOnDisk set;
    SaveOptions options;
    options.ops.write = [](std::FILE* file, const void* bytes, size_t size) {
        if (size == TILE_IMAGE_BYTES) { // the first image of the new texture
            RecordFileError(FileErrorKind::DiskFull);
            return false;
        }
        return WriteAll(file, bytes, size);
    };
    const SaveResult result = SaveTileSetWith(*set.registry, set.base, options);
    EXPECT_EQ(result.status, SaveStatus::Failed);
    EXPECT_EQ(result.message, "cannot write " + set.base + "tex: the disk is full");
    EXPECT_EQ(set.State(), "old");

    TileRegistry registry = *set.registry;
    const SaveResult missing =
        SaveTileSetWith(registry, set.dir / "no such folder/Earth_tile.", SaveOptions{});
    EXPECT_EQ(missing.status, SaveStatus::Failed);
    EXPECT_EQ(missing.message,
              "cannot write " + (set.dir / "no such folder/Earth_tile.bin") + ": no such folder");
}

#ifdef _WIN32
// Windows takes "a_tile.bin" for "A_tile.bin". On a disk that tells them
// apart (Wine's), a save under another letter case keeps the set's own
// spelling for both its names, and never splits them.
TEST(SetCommit, ASetSavedUnderAnotherLetterCaseKeepsItsSpelling) {
    SetOnDisk set;
    ASSERT_TRUE(SaveTileSet(*set.registry, set.dir / "earth_TILE."));
    EXPECT_EQ(set.State(), "new");
    EXPECT_EQ(set.registry->slots[0].path, set.base + "tex");
    RemoveScratchFiles();
}
#endif

// A set whose title is as long as a file name may be saves and packs: every
// name of its commit is as long as its own.
TEST(SetCommit, TitlesOfUpTo255BytesSave) {
    for (const size_t length : {252u, 253u, 254u, 255u}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string title = std::string(length - 9, 'e') + "_tile.bin";
        const std::string tile = dir / "Earth_9_0000.dds";
        WriteBytes(tile, GeImage(1));
        const PackResult result = PackTileSet(dir / title, {tile}, false);
        EXPECT_EQ(result.status, PackStatus::Packed) << result.message;
        TileRegistry registry;
        ASSERT_EQ(LoadTileSet(registry, dir / title, TexturePathFor(dir / title)), 1);
        ToggleTileActive(registry, 0);
        ToggleTileActive(registry, 0);
        EXPECT_TRUE(SaveTileSet(registry, SetBasePathOf(dir / title)));
        EXPECT_EQ(FolderNames(dir.path()).size(), 3u);
        RemoveScratchFiles();
    }
}

} // namespace
