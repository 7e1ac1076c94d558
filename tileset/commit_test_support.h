// Fixtures for the tests of a set's commit: a set on disk with a registry that
// changes both its files when saved, what the old and the new set hold, and
// file operations that fail or stop dead on demand, as SQLite's crash tests
// stop a writer: every operation that changes the disk goes through them.
#pragma once

#include "fileio/system_error.h"
#include "tileset/set_commit.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tileset_test {

// One operation that a save or a recovery asked for.
struct Operation {
    std::string kind;
    std::string path;
};

// The operations asked for so far, and which of them go wrong: failAt fails
// by itself (the system refuses it; counted from 1, 0: none), and from the
// one after deadAfter on nothing happens at all (0: never dead), as when the
// process is killed or the power goes.
struct Faults {
    std::vector<Operation> log;
    size_t failAt = 0;
    size_t deadAfter = 0;
};
inline Faults TheFaults;

inline void ResetFaults(size_t failAt = 0, size_t deadAfter = 0) {
    TheFaults = Faults{{}, failAt, deadAfter};
}

// Whether the operation happens; a failed one records the cause a refusing
// system gives.
inline bool Happens(const char* kind, const std::string& path) {
    TheFaults.log.push_back({kind, path});
    const size_t index = TheFaults.log.size();
    if (TheFaults.deadAfter != 0 && index > TheFaults.deadAfter) {
        return false;
    }
    if (index == TheFaults.failAt) {
        RecordFileError(FileErrorKind::InUse);
        return false;
    }
    return true;
}

inline bool WriterDied() {
    return TheFaults.deadAfter != 0 && TheFaults.log.size() > TheFaults.deadAfter;
}

inline const SaveFileOps FAULTY_OPS = {
    [](const std::string& path) { return Happens("create", path) ? CreateNewFile(path) : nullptr; },
    [](std::FILE* file, const void* buffer, size_t size) {
        return Happens("write", "") && WriteAll(file, buffer, size);
    },
    [](std::FILE* file) { return Happens("flush", "") && FlushToDisk(file); },
    [](const std::string& from, const std::string& to) {
        return Happens("rename", from + " -> " + to) && ReplaceExistingFile(from, to);
    },
    [](const std::string& path) { return Happens("remove", path) && RemoveFile(path); },
    [](const std::string& from, const std::string& to) {
        return Happens("rename", from + " -> " + to) && RenameNoReplace(from, to);
    },
    [](const std::string& folder) {
        return Happens("flush folder", folder) && FlushFolder(folder);
    },
};

// The bytes of the old set (tiles 0, 1 and 2) and of the new one that saving
// SetOnDisk's registry makes (tile 1 inactive, tile 700 added).
struct SetBytes {
    Bytes oldDescription;
    Bytes oldTexture;
    Bytes newDescription;
    Bytes newTexture;
};

inline const SetBytes& TheSetBytes() {
    static const SetBytes bytes = [] {
        SetBytes made;
        made.oldDescription = MakeDescription(
            {{0, {0, HAS_GE_BLOCK}}, {1, {1, HAS_GE_BLOCK}}, {2, {2, HAS_GE_BLOCK}}});
        made.oldTexture = Concat({GeImage(0), GeImage(1), GeImage(2)});
        // What a save of the changed registry writes, learnt from one.
        TempDir dir;
        const std::string base = dir / "Earth_tile.";
        WriteBytes(base + "bin", made.oldDescription);
        WriteBytes(base + "tex", made.oldTexture);
        WriteBytes(dir / "Earth_9_0700.dds", GeImage(70));
        auto registry = std::make_unique<TileRegistry>();
        LoadTileSet(*registry, base + "bin", base + "tex");
        ToggleTileActive(*registry, 1);
        Fill(*registry, 700, dir / "Earth_9_0700.dds", true, false);
        EXPECT_TRUE(SaveTileSet(*registry, dir / "Probe_tile."));
        made.newDescription = ReadBytes(dir / "Probe_tile.bin");
        made.newTexture = ReadBytes(dir / "Probe_tile.tex");
        EXPECT_TRUE(made.newTexture == Concat({GeImage(0), GeImage(2), GeImage(70)}));
        return made;
    }();
    return bytes;
}

// A set of tiles 0, 1 and 2 in a folder of its own, and a registry loaded from
// it that differs from it: saving the registry changes both files.
struct SetOnDisk {
    TempDir dir;
    std::string base = dir / "Earth_tile.";
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
    std::vector<std::string> listing; // the folder with the old set in place

    SetOnDisk() {
        WriteBytes(base + "bin", TheSetBytes().oldDescription);
        WriteBytes(base + "tex", TheSetBytes().oldTexture);
        const std::string tile = dir / "Earth_9_0700.dds";
        WriteBytes(tile, GeImage(70));
        EXPECT_EQ(LoadTileSet(*registry, base + "bin", base + "tex"), 3);
        ToggleTileActive(*registry, 1);
        Fill(*registry, 700, tile, true, false);
        listing = FolderNames(dir.path());
    }

    // "old", "new", "mixed", or what else the folder holds.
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
        const SetBytes& bytes = TheSetBytes();
        if (description == bytes.oldDescription && texture == bytes.oldTexture) {
            return "old";
        }
        if (description == bytes.newDescription && texture == bytes.newTexture) {
            return "new";
        }
        return "mixed";
    }
};

// The operations of one whole save of a SetOnDisk, and the index (from 1) of
// the one that passes the commit point: the journal saying Committing takes
// its name.
struct SaveSteps {
    std::vector<Operation> log;
    size_t commitPoint = 0;
};

inline SaveSteps StepsOfASave() {
    SetOnDisk set;
    ResetFaults();
    EXPECT_TRUE(SaveTileSet(*set.registry, set.base, FAULTY_OPS));
    EXPECT_EQ(set.State(), "new");
    RemoveScratchFiles();
    SaveSteps steps{TheFaults.log, 0};
    size_t journals = 0;
    for (size_t i = 0; i < steps.log.size() && steps.commitPoint == 0; ++i) {
        const Operation& op = steps.log[i];
        if (op.kind == "rename" && op.path == set.base + "njl -> " + set.base + "jnl" &&
            ++journals == 2) {
            steps.commitPoint = i + 1;
        }
    }
    EXPECT_GT(steps.commitPoint, 0u);
    return steps;
}

} // namespace tileset_test
