/*
 * Tests how a registry is compared with an earlier snapshot of its slots. Two tables of edits, one
 * that must show a difference and one that must not, are each applied to a copy of the fixture's
 * registry, so the saved snapshot stays valid for the next edit. The last test changes the
 * fixture's registry itself and takes the snapshot again to move the reference.
 */
#include "registry/tile_snapshot.h"

#include "registry/registry_test_util.h"
#include "registry/tile_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A saved set: 5 active, 6 inactive, 7 active and under test, all chunks of one
// texture file, and an empty slot 9 left under test by an earlier set.
class TileSnapshotTest : public ::testing::Test {
  protected:
    // The snapshot comes last, after the test flags are set; taken earlier, it would differ from
    // the registry before any edit.
    void SetUp() override {
        ResetRegistry(reg);
        reg.tileSetName = "Earth";
        LoadSlot(reg, 5, "Earth_tile.tex", true, 0);
        LoadSlot(reg, 6, "Earth_tile.tex", false, 1);
        LoadSlot(reg, 7, "Earth_tile.tex", true, 2);
        reg.slots[7].test = true;
        reg.slots[9].test = true;
        ASSERT_TRUE(RegistryConsistent(reg));
        TakeTileSnapshot(*saved, reg);
    }

    // Both on the heap: each holds 1456 slots.
    std::unique_ptr<TileRegistry> owner = std::make_unique<TileRegistry>();
    // Bound to *owner, so owner has to be declared first.
    TileRegistry& reg = *owner;
    std::unique_ptr<TileSnapshot> saved = std::make_unique<TileSnapshot>();
};

struct Edit {
    const char* name;
    std::function<void(TileRegistry&)> apply;
};

TEST_F(TileSnapshotTest, EveryChangeToASlotIsADifference) {
    // One differing slot is enough: activating all changes only slot 6. The later edits write a
    // single field directly, to show that path, chunk index and test flag each count by
    // themselves.
    const Edit edits[] = {
        {"toggle a tile", [](TileRegistry& r) { ToggleTileActive(r, 6); }},
        {"activate all", [](TileRegistry& r) { ActivateAll(r); }},
        {"deactivate all", [](TileRegistry& r) { DeactivateAll(r); }},
        {"delete all", [](TileRegistry& r) { DeleteAll(r); }},
        {"remove a tile", [](TileRegistry& r) { RemoveTile(r, 5); }},
        {"load a tile into an empty slot",
         [](TileRegistry& r) {
             // 1455 is the last of the 1456 slots, so the comparison has to run to the very end to
             // see this edit.
             RegisterTileFile(r, "Earth_9_1455.dds", "C:\\t\\Earth_9_1455.dds",
                              RegisterMode::Normal);
         }},
        {"load a tile file over a chunk",
         [](TileRegistry& r) {
             // Slot 5 stays loaded and active; what changes is the file it points at.
             RegisterTileFile(r, "Earth_9_0005.dds", "C:\\t\\Earth_9_0005.dds",
                              RegisterMode::Normal);
         }},
        {"same file, other chunk", [](TileRegistry& r) { r.slots[6].chunkIndex = 3; }},
        {"other file, same chunk", [](TileRegistry& r) { r.slots[6].path = "Moon_tile.tex"; }},
        {"a tile put under test", [](TileRegistry& r) { r.slots[5].test = true; }},
        {"a test flag cleared on an empty slot", [](TileRegistry& r) { r.slots[9].test = false; }},
        {"a test flag set on tile 0", [](TileRegistry& r) { r.slots[0].test = true; }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // A new copy for each edit keeps one edit from hiding or undoing another.
        TileRegistry changed = reg;
        edit.apply(changed);
        EXPECT_TRUE(TilesDiffer(*saved, changed));
    }
}

// Only the slots as they now stand count, not how they got there.
TEST_F(TileSnapshotTest, WhatLeavesEverySlotAsItWasIsNoDifference) {
    const Edit edits[] = {
        {"nothing", [](TileRegistry&) {}},
        {"toggle a tile twice",
         [](TileRegistry& r) {
             ToggleTileActive(r, 6);
             ToggleTileActive(r, 6);
         }},
        {"activate all, then deactivate the one that was off",
         [](TileRegistry& r) {
             // Tiles 5 and 7 are already active, so only tile 6 is switched on, and the toggle
             // switches it off again.
             ActivateAll(r);
             ToggleTileActive(r, 6);
         }},
        {"toggle an empty slot", [](TileRegistry& r) { ToggleTileActive(r, 100); }},
        {"remove an empty slot", [](TileRegistry& r) { RemoveTile(r, 100); }},
        {"remove and load the same chunk again",
         [](TileRegistry& r) {
             // RemoveTile also clears the test flag, which slot 6 did not have, so loading the
             // same inactive chunk 1 restores the whole slot.
             RemoveTile(r, 6);
             LoadSlot(r, 6, "Earth_tile.tex", false, 1);
         }},
        {"a refused tile file",
         [](TileRegistry& r) {
             // The name has 8 where accepted names have 9, so slot 5 must keep its chunk of the
             // texture file.
             RegisterTileFile(r, "Earth_8_0005.dds", "C:\\t\\Earth_8_0005.dds",
                              RegisterMode::Normal);
         }},
        {"another tile set name", [](TileRegistry& r) { r.tileSetName = "Moon"; }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        TileRegistry same = reg;
        edit.apply(same);
        EXPECT_FALSE(TilesDiffer(*saved, same));
    }
}

// A save re-points the slots at the new texture file; the snapshot taken then
// is the new reference, and the old one no longer matches.
TEST_F(TileSnapshotTest, ASnapshotTakenAgainFollowsTheRegistry) {
    // The chunk indexes and flags stay the same, so the new path alone makes the difference.
    for (int32_t tile : {5, 6, 7}) {
        reg.slots[tile].path = "Moon_tile.tex";
    }
    EXPECT_TRUE(TilesDiffer(*saved, reg));
    TakeTileSnapshot(*saved, reg);
    EXPECT_FALSE(TilesDiffer(*saved, reg));

    // The test flags of slots 7 and 9 outlive DeleteAll, so the snapshot taken next holds empty
    // slots with two flags set.
    DeleteAll(reg);
    EXPECT_TRUE(TilesDiffer(*saved, reg));
    TakeTileSnapshot(*saved, reg);
    EXPECT_FALSE(TilesDiffer(*saved, reg));

    // An empty registry against the snapshot of a fresh one.
    ResetRegistry(reg);
    // A default slot has no path, chunk index 0 and clear flags, just what ResetRegistry leaves.
    // DeleteAll alone would not match it, because of the test flags it keeps.
    TileSnapshot fresh;
    EXPECT_FALSE(TilesDiffer(fresh, reg));
    // Chunk 0 and inactive are also the values of an empty slot; the path tells this one apart.
    LoadSlot(reg, 0, "Earth_tile.tex", false, 0);
    EXPECT_TRUE(TilesDiffer(fresh, reg));
}

} // namespace
