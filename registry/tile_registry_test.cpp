#include "registry/tile_registry.h"

#include "registry/registry_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// A registry on the heap (it is large), reset, with the name "Earth" and three
// tiles from a tile set: 5 active, 6 inactive, 7 active and under test.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetRegistry(reg);
        reg.tileSetName = "Earth";
        LoadSlot(reg, 5, "set_tile.tex", true, 2);
        LoadSlot(reg, 6, "set_tile.tex", false, 3);
        LoadSlot(reg, 7, "set_tile.tex", true, 4);
        reg.slots[7].test = true;
        ASSERT_TRUE(RegistryConsistent(reg));
    }

    std::unique_ptr<TileRegistry> owner = std::make_unique<TileRegistry>();
    TileRegistry& reg = *owner;
};

TEST_F(RegistryTest, ResetEmptiesEverything) {
    reg.slots[100].test = true;
    ResetRegistry(reg);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.loadedCount, 0);
    EXPECT_EQ(reg.activeCount, 0);
    EXPECT_TRUE(reg.tileSetName.empty());
    for (const TileSlot& slot : reg.slots) {
        EXPECT_FALSE(slot.loaded() || slot.active || slot.test || slot.chunkIndex != 0);
    }
}

TEST_F(RegistryTest, RemoveTileOutcomesAndCounts) {
    for (const int32_t bad : {-1, TILE_COUNT, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(RemoveTile(reg, bad), RemoveResult::InvalidIndex) << bad;
    }
    EXPECT_EQ(RemoveTile(reg, 0), RemoveResult::AlreadyEmpty);
    EXPECT_EQ(reg.loadedCount, 3);
    EXPECT_EQ(reg.activeCount, 2);

    // Inactive: only the loaded count falls.
    EXPECT_EQ(RemoveTile(reg, 6), RemoveResult::Emptied);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.loadedCount, 2);
    EXPECT_EQ(reg.activeCount, 2);
    EXPECT_EQ(RemoveTile(reg, 6), RemoveResult::AlreadyEmpty);

    // Active and test: both counts fall, the slot is clean, the name stays.
    EXPECT_EQ(RemoveTile(reg, 7), RemoveResult::Emptied);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.loadedCount, 1);
    EXPECT_EQ(reg.activeCount, 1);
    EXPECT_FALSE(reg.slots[7].test);
    EXPECT_EQ(reg.slots[7].chunkIndex, 0);
    EXPECT_EQ(reg.tileSetName, "Earth");

    // The last loaded tile takes the name with it.
    EXPECT_EQ(RemoveTile(reg, 5), RemoveResult::Emptied);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.loadedCount, 0);
    EXPECT_EQ(reg.activeCount, 0);
    EXPECT_TRUE(reg.tileSetName.empty());
}

TEST_F(RegistryTest, ActivateAndDeactivateAllKeepTestFlags) {
    ActivateAll(reg);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.activeCount, 3);
    EXPECT_TRUE(reg.slots[6].active);
    EXPECT_TRUE(reg.slots[7].test);
    EXPECT_FALSE(reg.slots[0].active); // empty slots are never activated

    DeactivateAll(reg);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.activeCount, 0);
    EXPECT_EQ(reg.loadedCount, 3);
    EXPECT_TRUE(reg.slots[7].test);

    DeactivateAll(reg); // nothing active: nothing changes
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.activeCount, 0);
}

TEST_F(RegistryTest, ActivateAllOnEmptyRegistryChangesNothing) {
    ResetRegistry(reg);
    ActivateAll(reg);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.activeCount, 0);
}

TEST_F(RegistryTest, DeleteAllKeepsTestFlagsAndName) {
    DeleteAll(reg);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.loadedCount, 0);
    EXPECT_EQ(reg.activeCount, 0);
    EXPECT_EQ(reg.tileSetName, "Earth");
    EXPECT_TRUE(reg.slots[7].test);
    EXPECT_FALSE(reg.slots[5].test);

    // A set loaded later fills the tested slot: active, then test once deactivated.
    LoadSlot(reg, 7, "other_tile.tex", true, 0);
    DeactivateAll(reg);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_TRUE(reg.slots[7].test);
    EXPECT_EQ(reg.tileSetName, "Earth");

    // The name goes only when a tile loaded later is removed as the last one.
    EXPECT_EQ(RemoveTile(reg, 7), RemoveResult::Emptied);
    EXPECT_TRUE(reg.tileSetName.empty());
}

TEST_F(RegistryTest, ToggleTileActive) {
    ToggleTileActive(reg, 6);
    EXPECT_TRUE(reg.slots[6].active);
    EXPECT_EQ(reg.activeCount, 3);
    ToggleTileActive(reg, 6);
    EXPECT_FALSE(reg.slots[6].active);
    EXPECT_EQ(reg.activeCount, 2);
    EXPECT_TRUE(RegistryConsistent(reg));

    ToggleTileActive(reg, 7);
    EXPECT_FALSE(reg.slots[7].active);
    EXPECT_TRUE(reg.slots[7].test); // the test flag is not the toggle's business
    EXPECT_TRUE(RegistryConsistent(reg));

    for (const int32_t ignored : {0, -1, TILE_COUNT, INT32_MIN, INT32_MAX}) {
        ToggleTileActive(reg, ignored);
    }
    EXPECT_FALSE(reg.slots[0].active);
    EXPECT_EQ(reg.activeCount, 1);
    EXPECT_TRUE(RegistryConsistent(reg));
}

TEST(GlobalRegistry, StartsEmpty) {
    EXPECT_TRUE(RegistryConsistent(Registry));
    EXPECT_EQ(Registry.loadedCount, 0);
    EXPECT_TRUE(Registry.tileSetName.empty());
}

} // namespace
