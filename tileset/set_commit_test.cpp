// The commit of a set's two files as one: a writer stopped dead after any step
// of its save leaves what the next touch turns into the whole old or the whole
// new set, one program writes a set at a time, and a writer without leave to
// replace never replaces a file that appeared meanwhile.
#include "tileset/set_commit.h"

#include "fileio/file_io.h"
#include "fileio/stop_request.h"
#include "fileio/system_error.h"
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

// A saved set of tiles 0, 1 and 2 in a folder, and a registry that differs
// from it: saving the registry changes both files.
struct SetOnDisk {
    TempDir dir;
    TempDir probeDir;
    std::string base = dir / "Earth_tile.";
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
    Bytes oldDescription;
    Bytes oldTexture;
    Bytes newDescription;
    Bytes newTexture;
    std::vector<std::string> listing; // the folder with the old set in place

    SetOnDisk() {
        for (int32_t tile : {0, 1, 2}) {
            AddTile(tile, static_cast<uint8_t>(tile));
        }
        EXPECT_TRUE(SaveTileSet(*registry, base));
        oldDescription = ReadBytes(base + "bin");
        oldTexture = ReadBytes(base + "tex");
        registry = std::make_unique<TileRegistry>();
        EXPECT_EQ(LoadTileSet(*registry, base + "bin", base + "tex"), 3);
        ToggleTileActive(*registry, 1);
        AddTile(700, 70);
        listing = FolderNames(dir.path());
        // What the save makes, saved elsewhere from a copy of the registry.
        TileRegistry copy = *registry;
        const std::string probe = probeDir / "Earth_tile.";
        EXPECT_TRUE(SaveTileSet(copy, probe));
        newDescription = ReadBytes(probe + "bin");
        newTexture = ReadBytes(probe + "tex");
        RemoveScratchFiles();
    }

    void AddTile(int32_t tile, uint8_t tag) {
        const std::string path = dir / ("Earth_9_" + std::to_string(tile) + ".dds");
        WriteBytes(path, GeImage(tag));
        Fill(*registry, tile, path, true, false);
    }

    // "old", "new", or what else the folder holds.
    std::string State() const {
        if (FolderNames(dir.path()) != listing) {
            std::string names;
            for (const std::string& name : FolderNames(dir.path())) {
                names += name + " ";
            }
            return "leftovers: " + names;
        }
        const Bytes description = ReadBytes(base + "bin");
        const Bytes texture = ReadBytes(base + "tex");
        if (description == oldDescription && texture == oldTexture) {
            return "old";
        }
        if (description == newDescription && texture == newTexture) {
            return "new";
        }
        return "mixed";
    }
};

// The dead writer: every operation up to the chosen one happens, none after
// it, as when the process is killed or the power goes.
struct Operation {
    std::string kind;
    std::string path;
};
std::vector<Operation> Operations;
size_t LastLiving = 0; // the last operation that happens; 0: all of them

bool Alive(const char* kind, const std::string& path) {
    if (LastLiving != 0 && Operations.size() >= LastLiving) {
        return false;
    }
    Operations.push_back({kind, path});
    return true;
}

const SaveFileOps DYING_OPS = {
    [](const std::string& path) { return Alive("create", path) ? CreateNewFile(path) : nullptr; },
    [](std::FILE* file, const void* buffer, size_t size) {
        return Alive("write", "") && WriteAll(file, buffer, size);
    },
    [](std::FILE* file) { return Alive("flush", "") && FlushToDisk(file); },
    [](const std::string& from, const std::string& to) {
        return Alive("rename", from + " -> " + to) && ReplaceExistingFile(from, to);
    },
    [](const std::string& path) { return Alive("remove", path) && RemoveFile(path); },
    [](const std::string& from, const std::string& to) {
        return Alive("rename", from + " -> " + to) && RenameNoReplace(from, to);
    },
};

TEST(SetCommit, AWriterStoppedDeadAfterAnyStepLeavesTheOldOrTheNewSet) {
    // The whole save once, to learn its steps.
    size_t steps = 0;
    size_t journalWritten = 0; // the step that makes the journal whole: the commit point
    {
        SetOnDisk set;
        Operations.clear();
        LastLiving = 0;
        ASSERT_TRUE(SaveTileSet(*set.registry, set.base, DYING_OPS));
        steps = Operations.size();
        for (size_t i = 0; i < steps; ++i) {
            if (Operations[i].kind == "create" && Operations[i].path == set.base + "jnl") {
                journalWritten = i + 2; // its one write follows the create
            }
        }
        ASSERT_GT(journalWritten, 0u);
        ASSERT_EQ(set.State(), "new");
    }
    for (size_t k = 1; k <= steps; ++k) {
        SetOnDisk set;
        Operations.clear();
        LastLiving = k;
        SaveTileSet(*set.registry, set.base, DYING_OPS);
        const Operation step = Operations[k - 1];
        SCOPED_TRACE(testing::Message() << "stopped after step " << k << " of " << steps << ": "
                                        << step.kind << " " << step.path);
        RemoveScratchFiles();

        std::string message;
        EXPECT_TRUE(RecoverTileSet(set.base + "bin", message)) << message;
        EXPECT_EQ(set.State(), k < journalWritten ? "old" : "new");
        // Touched again, a whole set stays as it is.
        EXPECT_TRUE(RecoverTileSet(set.base + "bin", message)) << message;
        EXPECT_EQ(set.State(), k < journalWritten ? "old" : "new");
    }
    LastLiving = 0;
}

// Whatever reads a set first makes it whole: a load, an extract, a pack of it.
TEST(SetCommit, EveryReaderFinishesAnInterruptedCommit) {
    for (const char* reader : {"load", "extract", "pack"}) {
        SCOPED_TRACE(reader);
        SetOnDisk set;
        // Stopped right after the old texture file stepped aside: the set has
        // no texture file at all until it is finished.
        Operations.clear();
        LastLiving = 0;
        size_t aside = 0;
        {
            SetOnDisk probe;
            ASSERT_TRUE(SaveTileSet(*probe.registry, probe.base, DYING_OPS));
            for (size_t i = 0; i < Operations.size() && aside == 0; ++i) {
                aside = Operations[i].kind == "rename" ? i + 1 : 0;
            }
        }
        Operations.clear();
        LastLiving = aside;
        SaveTileSet(*set.registry, set.base, DYING_OPS);
        LastLiving = 0;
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

TEST(SetCommit, JournalsThatAreNotWholeOrNotOurs) {
    SetOnDisk set;
    // Cut short while it was written: nothing had been renamed, the new files go.
    WriteBytes(set.base + "ntx", {1, 2, 3});
    WriteBytes(set.base + "nbn", {4});
    WriteBytes(set.base + "jnl", {'V', 'e', 'l'});
    std::string message;
    EXPECT_TRUE(RecoverTileSet(set.base + "BIN", message)) << message;
    EXPECT_EQ(set.State(), "old");

    // A file of that name that this program did not write is left alone, and
    // the set is not read past it.
    const std::string foreign = "not a journal\n";
    WriteBytes(set.base + "jnl", Bytes(foreign.begin(), foreign.end()));
    WriteBytes(set.base + "ntx", {1, 2, 3});
    EXPECT_FALSE(RecoverTileSet(set.base + "bin", message));
    EXPECT_EQ(message, "cannot finish the interrupted save of " + set.base + "bin: " + set.base +
                           "jnl is not a journal that this program wrote");
    EXPECT_TRUE(fs::exists(set.base + "ntx"));
    TileRegistry loaded;
    int32_t count = 0;
    EXPECT_FALSE(LoadWholeTileSet(loaded, set.base + "bin", message, count));
}

#ifndef _WIN32
// The real thing: the writer killed with SIGKILL right before each of its
// three renames and right before it removes the backup.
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
        if (Renames == 3 && KillAt == 4) {
            kill(getpid(), SIGKILL);
        }
        return RemoveFile(path);
    };
    for (KillAt = 1; KillAt <= 4; ++KillAt) {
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
        EXPECT_NE(set.State(), "old"); // not whole until it is touched
        EXPECT_NE(set.State(), "new");

        std::string message;
        EXPECT_TRUE(RecoverTileSet(set.base + "bin", message)) << message;
        EXPECT_EQ(set.State(), "new"); // killed past its commit point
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
            const std::string tile = set.probeDir / "Earth_9_0700.dds";
            WriteBytes(tile, GeImage(70));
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
    options.ops.write = [](std::FILE*, const void*, size_t) {
        RecordFileError(FileErrorKind::DiskFull);
        return false;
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
