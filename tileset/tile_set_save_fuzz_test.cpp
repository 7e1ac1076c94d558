// Randomised proof that no slot loses its image to a save: registries whose
// slots read the files that a save creates, replaces or removes (the texture
// and description files, temporary and backup names, through hard and symbolic
// links and other spellings of the path), saved onto their own set and onto
// another, now and then with a file operation failing. After every save each
// slot reads what it read before; a failed save leaves every file as it was;
// a saved set loads back with the images of the tiles it wrote.
#include "tileset/tile_set_save.h"

#include "fileio/file_io.h"
#include "tileset/set_commit.h"
#include "tileset/tile_set_load.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

using namespace tileset_test;

namespace {

namespace fs = std::filesystem;

// Every entry of a folder with what it holds: a file's bytes, a link's target.
std::map<std::string, Bytes> Snapshot(const fs::path& folder) {
    std::map<std::string, Bytes> entries;
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (item.is_symlink()) {
            const std::string target = "link:" + fs::read_symlink(item.path()).string();
            entries[name] = Bytes(target.begin(), target.end());
        } else if (item.is_regular_file()) {
            entries[name] = ReadBytes(item.path().string());
        } else {
            entries[name] = Bytes{'d', 'i', 'r'};
        }
    }
    return entries;
}

// The names that differ between two snapshots, for a failure's message.
std::string Differences(const std::map<std::string, Bytes>& before,
                        const std::map<std::string, Bytes>& after) {
    std::string text;
    for (const auto& [name, bytes] : before) {
        const auto now = after.find(name);
        text += now == after.end()     ? " gone: " + name
                : now->second != bytes ? " changed: " + name
                                       : "";
    }
    for (const auto& [name, bytes] : after) {
        text += before.count(name) == 0 ? " new: " + name : "";
    }
    return text;
}

// Fails the chosen file operation of a save (counted from 1; 0 fails none).
size_t OperationCount = 0;
size_t FailingOperation = 0;
std::string FailedRemoval;

bool Fails() {
    return ++OperationCount == FailingOperation;
}

const SaveFileOps FAULTY_OPS = {
    [](const std::string& path) { return Fails() ? nullptr : CreateNewFile(path); },
    [](std::FILE* file, const void* buffer, size_t size) {
        return !Fails() && WriteAll(file, buffer, size);
    },
    // Durability is not what this test is about; skipping the disk flush keeps
    // hundreds of saves quick.
    [](std::FILE* file) { return !Fails() && std::fflush(file) == 0; },
    [](const std::string& from, const std::string& to) {
        return !Fails() && ReplaceExistingFile(from, to);
    },
    [](const std::string& path) {
        if (Fails()) {
            FailedRemoval = path;
            return false;
        }
        return RemoveFile(path);
    },
    [](const std::string& from, const std::string& to) {
        return !Fails() && RenameNoReplace(from, to);
    },
};

Bytes RandomImage(std::mt19937& random, uint8_t tag) {
    switch (random() % 3) {
    case 0:
        return GeImage(tag);
    case 1:
        return LtImage(tag);
    default:
        return MixedImage(tag);
    }
}

struct Round {
    TempDir dir;
    std::string base = dir / "Earth_tile.";
    std::vector<std::string> paths; // what slots may point at
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
    uint8_t nextTag = 1;
};

void MakeFiles(Round& round, std::mt19937& random) {
    const std::string& base = round.base;
    if (random() % 4 != 0) {
        std::vector<Bytes> images;
        for (uint32_t n = random() % 4; n > 0; --n) {
            images.push_back(RandomImage(random, round.nextTag++));
        }
        WriteBytes(base + "tex", Concat(images));
    }
    if (random() % 4 != 0) {
        // Long enough to be read as images too.
        WriteBytes(base + "bin", Concat({MakeDescription({}), RandomImage(random, round.nextTag++),
                                         RandomImage(random, round.nextTag++)}));
    }
    if (random() % 2 == 0) {
        WriteBytes(base + "tmp", RandomImage(random, round.nextTag++)); // the user's own
    }
    WriteBytes(round.dir / "single.dds", RandomImage(random, round.nextTag++));
    WriteBytes(round.dir / "Mars_tile.tex", Concat({RandomImage(random, round.nextTag++),
                                                    RandomImage(random, round.nextTag++)}));

    round.paths = {base + "tex",
                   base + "bin",
                   base + "tmp",
                   base + "ntx",
                   base + "nbn",
                   base + "otx",
                   base + "jnl",
                   (round.dir.path() / "." / "Earth_tile.tex").string(),
                   (round.dir.path() / "." / "Earth_tile.bin").string(),
                   round.dir / "single.dds",
                   round.dir / "missing.dds",
                   round.dir / "Mars_tile.tex",
                   round.dir / "Mars_tile.bin"};
#ifdef _WIN32
    round.paths.push_back(base + "TEX"); // Windows file names ignore case
#endif
    std::error_code error;
    for (const char* suffix : {"tex", "bin"}) {
        const std::string hardLink = round.dir / (std::string("hard_") + suffix + ".dds");
        fs::create_hard_link(base + suffix, hardLink, error);
        round.paths.push_back(hardLink);
#ifndef _WIN32
        // Dangling when the file is missing: it then names the file a save makes.
        const std::string symbolicLink = round.dir / (std::string("soft_") + suffix + ".dds");
        fs::create_symlink(base + suffix, symbolicLink, error);
        round.paths.push_back(symbolicLink);
#endif
    }
}

void FillRegistry(Round& round, std::mt19937& random) {
    for (uint32_t n = random() % 40; n > 0; --n) {
        const int32_t tile = static_cast<int32_t>(random() % 64);
        if (round.registry->slots[tile].loaded()) {
            continue;
        }
        Fill(*round.registry, tile, round.paths[random() % round.paths.size()], random() % 3 != 0,
             random() % 3 == 0, static_cast<int32_t>(random() % 4));
    }
}

void CheckOneSave(Round& round, std::mt19937& random) {
    TileRegistry& registry = *round.registry;
    const std::string base = random() % 3 != 0 ? round.base : round.dir / "Mars_tile.";
    std::vector<Bytes> images(TILE_COUNT);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (registry.slots[tile].loaded()) {
            images[tile] = SlotImage(registry.slots[tile]);
        }
    }
    const TileRegistry before = registry;
    const std::map<std::string, Bytes> files = Snapshot(round.dir.path());
    OperationCount = 0;
    FailingOperation = random() % 2 == 0 ? 0 : 1 + random() % 24;
    FailedRemoval.clear();

    const bool saved = SaveTileSet(registry, base, FAULTY_OPS);

    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& slot = registry.slots[tile];
        ASSERT_EQ(slot.loaded(), before.slots[tile].loaded()) << tile;
        ASSERT_EQ(slot.active, before.slots[tile].active) << tile;
        ASSERT_EQ(slot.test, before.slots[tile].test) << tile;
        if (slot.loaded()) {
            ASSERT_TRUE(SlotImage(slot) == images[tile])
                << "tile " << tile << " read " << before.slots[tile].path << " chunk "
                << before.slots[tile].chunkIndex << ", now " << slot.path << " chunk "
                << slot.chunkIndex << (saved ? " after a save onto " : " after a failed save onto ")
                << base;
        }
    }
    if (!saved) {
        ASSERT_TRUE(SameRegistry(registry, before));
        // A file of the commit whose removal failed goes at the set's next touch.
        if (!FailedRemoval.empty()) {
            std::string message;
            ASSERT_TRUE(RecoverTileSet(base + "bin", message)) << message;
        }
        ASSERT_TRUE(Snapshot(round.dir.path()) == files)
            << "files changed by a failed save (operation " << FailingOperation
            << " failed):" << Differences(files, Snapshot(round.dir.path()));
        return;
    }
    // Only the set's two files may have appeared or changed (and a backup and
    // journal whose removal failed, until the set's next touch).
    std::map<std::string, Bytes> after = Snapshot(round.dir.path());
    const std::string title = fs::path(base).filename().string();
    if (FailedRemoval == base + "otx" || FailedRemoval == base + "jnl") {
        std::string message;
        ASSERT_TRUE(RecoverTileSet(base + "bin", message)) << message;
        after = Snapshot(round.dir.path());
    }
    after.erase(title + "bin");
    after.erase(title + "tex");
    std::map<std::string, Bytes> unchanged = files;
    unchanged.erase(title + "bin");
    unchanged.erase(title + "tex");
    ASSERT_TRUE(after == unchanged) << "a save onto " << base << " left other files changed";

    TileRegistry reloaded;
    LoadTileSet(reloaded, base + "bin", base + "tex");
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (reloaded.slots[tile].loaded()) {
            ASSERT_TRUE(before.slots[tile].active) << tile;
            ASSERT_TRUE(SlotImage(reloaded.slots[tile]) == images[tile]) << tile;
        }
    }
}

TEST(SaveTileSetFuzz, NoSlotLosesItsImage) {
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Round round;
        MakeFiles(round, random);
        FillRegistry(round, random);
        for (int save = 0; save < 3; ++save) {
            CheckOneSave(round, random);
            if (::testing::Test::HasFatalFailure()) {
                RemoveScratchFiles();
                return;
            }
        }
        RemoveScratchFiles();
    }
}

} // namespace
