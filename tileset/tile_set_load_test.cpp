/*
 * Checks how LoadTileSet changes a registry that already holds tiles. Each test builds description
 * files in a temporary folder, loads them, and compares the returned count, the slots and the
 * registry's two counters with what the entries call for. Where nothing may be loaded, a copy of
 * the registry taken beforehand must still equal it afterwards. The texture path is only a string
 * here: no test creates that file.
 */
#include "tileset/tile_set_load.h"

#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace tileset_test;

namespace {

// Gives each test a fresh temporary folder, the two paths of a set and a registry with tiles 0 and
// 1 filled. The description file itself is not written, so each test has to do that first.
class LoadTileSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        texture = dir / "Earth_tile.tex";
        description = dir / "Earth_tile.bin";
        // A registry with something in it, so that any stray change shows.
        Fill(*registry, 0, dir / "Earth_9_0000.dds", true, false);
        // Tile 0 is loaded and active, tile 1 loaded and inactive with its test flag set. The
        // counters therefore start at loadedCount 2 and activeCount 1, and the totals expected in
        // the tests build on these.
        Fill(*registry, 1, dir / "Earth_9_0001.dds", false, true);
        registry->tileSetName = "Earth";
    }

    TempDir dir;
    std::string texture;
    std::string description;
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
};

// Only exactly -1 is absent: any other stored value is present.
Bytes AllPresent() {
    // The second argument fills the entries that the list does not name, here all of them; without
    // it they are absent.
    return MakeDescription({}, TileEntry{-2, 1});
}

TEST_F(LoadTileSetTest, RefusesWhatIsNotADescriptionFile) {
    struct Case {
        const char* name;
        bool write;
        Bytes bytes;
    };
    // Its entries are present ones, so a loader that accepted the 11647 bytes would change the
    // registry and be noticed.
    Bytes oneShort = AllPresent();
    oneShort.pop_back();
    const Case cases[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"11647 bytes", true, oneShort},
        {"every entry absent", true, MakeDescription({})},
    };
    for (const Case& c : cases) {
        // Clears what the case before wrote, so that the cases do not depend on their order;
        // removing a file that is not there is no error.
        std::filesystem::remove(description);
        if (c.write) {
            WriteBytes(description, c.bytes);
        }
        const TileRegistry before = *registry;
        EXPECT_EQ(LoadTileSet(*registry, description, texture), 0) << c.name;
        EXPECT_TRUE(SameRegistry(*registry, before)) << c.name;
    }
    // No texture path.
    const TileRegistry before = *registry;
    // A valid, full description, so that only the empty texture path can be the reason for the 0.
    WriteBytes(description, AllPresent());
    EXPECT_EQ(LoadTileSet(*registry, description, ""), 0);
    EXPECT_TRUE(SameRegistry(*registry, before));
}

// Anything but a regular file loads nothing: a FIFO would block the load
// until a writer came, and a device of zeros would read as a full set.
TEST_F(LoadTileSetTest, OnlyARegularFileIsRead) {
    std::filesystem::create_directory(dir.path() / "folder.bin");
    struct Case {
        const char* what;
        std::string path;
    };
    std::vector<Case> cases = {{"folder", dir / "folder.bin"}};
#ifdef _WIN32
    cases.push_back({"NUL device", "NUL"});
#else
    const std::string fifo = dir / "fifo.bin";
    // Ends the test if the FIFO cannot be made; otherwise its case would pass merely because the
    // path is missing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"FIFO", fifo});
    cases.push_back({"/dev/zero", "/dev/zero"});
#endif
    const TileRegistry before = *registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadTileSet(*registry, c.path, texture), 0);
        EXPECT_TRUE(SameRegistry(*registry, before));
    }
}

TEST_F(LoadTileSetTest, ChunkIndicesFollowFileOrderNotStoredValues) {
    // Tile 13 is entry 3 of record 0, tile 728 entry 0 of record 182. The stored
    // values 9 and 5 are not positions; blockFlags are not read at all.
    Bytes bytes = MakeDescription({{728, {5, 2}}, {13, {9, 0x7FFFFFFF}}});
    bytes.push_back(0x00); // 11649 bytes: the last one is ignored
    WriteBytes(description, bytes);
    // Three entries of 8 bytes come before it in record 0.
    EXPECT_EQ(EntryOffset(13), 24u);
    EXPECT_EQ(LoadTileSet(*registry, description, texture), 2);
    EXPECT_EQ(registry->slots[13].path, texture);
    EXPECT_EQ(registry->slots[13].chunkIndex, 0);
    EXPECT_TRUE(registry->slots[13].active);
    // Listed first above but stored in a later record, so it comes second and gets 1, not its
    // stored 5.
    EXPECT_EQ(registry->slots[728].chunkIndex, 1);
    // Both tiles were empty before, so each counter rises by two: 2 to 4 loaded, 1 to 3 active.
    EXPECT_EQ(registry->loadedCount, 4);
    EXPECT_EQ(registry->activeCount, 3);
}

TEST_F(LoadTileSetTest, EveryEntryPresentFillsEverySlotInGroupOrder) {
    WriteBytes(description, AllPresent());
    EXPECT_EQ(LoadTileSet(*registry, description, texture), TILE_COUNT);
    // Tiles 0 and 1 were loaded already and must not be counted twice, or this would be TILE_COUNT
    // + 2.
    EXPECT_EQ(registry->loadedCount, TILE_COUNT);
    EXPECT_EQ(registry->activeCount, TILE_COUNT);
    // With no entry absent, the chunk index equals the tile's position in TileGroupTable, counted
    // across the groups.
    int32_t n = 0;
    for (const TileGroup& group : TileGroupTable) {
        for (int32_t tile : group) {
            EXPECT_EQ(registry->slots[tile].chunkIndex, n++) << tile;
            EXPECT_EQ(registry->slots[tile].path, texture);
        }
    }
    EXPECT_TRUE(registry->slots[1].test); // the test flag stays
    EXPECT_EQ(registry->tileSetName, "Earth");
}

// Each case loads a set of a single tile whose slot starts in a different state. The registry is
// carried from case to case, so the counters are compared as differences from a copy taken just
// before the load.
TEST_F(LoadTileSetTest, CountsFollowTheSlotsStateBefore) {
    struct Case {
        const char* name;
        int32_t tile;
        int32_t loadedDelta;
        int32_t activeDelta;
        // The flag as it was before the load, since loading must neither set nor clear it.
        bool testAfter;
    };
    Fill(*registry, 2, dir / "Earth_9_0002.dds", false, false);
    registry->slots[3].test = true; // left behind by DeleteAll on an empty slot
    const Case cases[] = {
        {"empty", 4, 1, 1, false},
        {"loaded, inactive", 2, 0, 1, false},
        {"loaded, active", 0, 0, 0, false},
        {"single tile file under test", 1, 0, 1, true},
        {"empty, test flag left", 3, 1, 1, true},
    };
    for (const Case& c : cases) {
        const TileRegistry before = *registry;
        WriteBytes(description, MakeDescription({{c.tile, {0, 1}}}));
        EXPECT_EQ(LoadTileSet(*registry, description, texture), 1) << c.name;
        EXPECT_EQ(registry->loadedCount - before.loadedCount, c.loadedDelta) << c.name;
        EXPECT_EQ(registry->activeCount - before.activeCount, c.activeDelta) << c.name;
        const TileSlot& slot = registry->slots[c.tile];
        EXPECT_EQ(slot.path, texture) << c.name;
        EXPECT_EQ(slot.chunkIndex, 0) << c.name;
        EXPECT_TRUE(slot.active) << c.name;
        EXPECT_EQ(slot.test, c.testAfter) << c.name;
    }
}

TEST_F(LoadTileSetTest, LoadingMergesAndRepeatsIdempotently) {
    const std::string textureB = dir / "Mars_tile.tex";
    WriteBytes(description, MakeDescription({{5, {0, 1}}, {6, {1, 1}}}));
    WriteBytes(dir / "Mars_tile.bin", MakeDescription({{6, {0, 1}}, {1455, {1, 1}}}));

    EXPECT_EQ(LoadTileSet(*registry, description, texture), 2);
    // The second load finds both slots loaded and active, so neither the counters nor the chunk
    // indices may move.
    const TileRegistry once = *registry;
    EXPECT_EQ(LoadTileSet(*registry, description, texture), 2);
    EXPECT_TRUE(SameRegistry(*registry, once));

    EXPECT_EQ(LoadTileSet(*registry, dir / "Mars_tile.bin", textureB), 2);
    EXPECT_EQ(registry->slots[5].path, texture); // only in the first set
    EXPECT_EQ(registry->slots[5].chunkIndex, 0);
    EXPECT_EQ(registry->slots[6].path, textureB); // in both: the second wins
    // It was 1 in the first set, after tile 5; the index has to change together with the path, or
    // it would point at another tile's image.
    EXPECT_EQ(registry->slots[6].chunkIndex, 0);
    EXPECT_EQ(registry->slots[1455].chunkIndex, 1);
    // Loaded are tiles 0, 1, 5, 6 and 1455, with tile 6 counted once; tile 1 is still inactive,
    // which leaves 4 active.
    EXPECT_EQ(registry->loadedCount, 5);
    EXPECT_EQ(registry->activeCount, 4);
    // The texture files were never there: loading does not look at them.
    EXPECT_FALSE(std::filesystem::exists(texture));
}

} // namespace
