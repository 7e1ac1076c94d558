/*
 * Checks the compile-time group table in three ways: against groups written out by hand, against
 * the map rectangles of the tile grid, and half against half. The rectangles come from
 * TileMapRect, which does not use the group table, so the second check compares two separate
 * calculations. The tests share no state and can run in any order.
 */
#include "grid/tile_groups.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(TileGroups, ChosenGroups) {
    struct GroupCase {
        int32_t group;
        TileGroup tiles;
    };
    // Mostly groups on either side of a change: 5 and 6 where the first pair of rows ends (12 / 2
    // = 6 groups), 181 and 182 where the halves meet.
    const GroupCase cases[] = {
        {0, {0, 1, 12, 13}},
        {1, {2, 3, 14, 15}},
        {5, {10, 11, 22, 23}},
        {6, {24, 25, 48, 49}},
        {17, {46, 47, 70, 71}},
        {18, {72, 73, 108, 109}},
        {149, {534, 535, 598, 599}},
        {150, {600, 601, 664, 665}},
        {181, {662, 663, 726, 727}},
        {182, {728, 729, 740, 741}},
        {183, {730, 731, 742, 743}},
        {187, {738, 739, 750, 751}},
        {188, {752, 753, 776, 777}},
        {331, {1262, 1263, 1326, 1327}},
        {332, {1328, 1329, 1392, 1393}},
        {363, {1390, 1391, 1454, 1455}},
    };
    for (const GroupCase& c : cases) {
        EXPECT_EQ(TileGroupTable[c.group], c.tiles) << "group " << c.group;
    }
}

// A group is a 2 x 2 block on the map: entries 0 and 1 are neighbours in the row
// nearer the pole, 2 and 3 lie below (above) them in the next row.
TEST(TileGroups, EveryTileOnceInTwoByTwoBlocks) {
    std::array<int32_t, TILE_COUNT> seen{};
    for (int32_t g = 0; g < GROUP_COUNT; ++g) {
        for (const int32_t tile : TileGroupTable[g]) {
            // An assertion rather than an expectation, because tile indexes seen on the next line.
            ASSERT_TRUE(IsValidTile(tile)) << "group " << g;
            ++seen[tile];
        }
        const MapRect r0 = TileMapRect(TileGroupTable[g][0]);
        const MapRect r1 = TileMapRect(TileGroupTable[g][1]);
        const MapRect r2 = TileMapRect(TileGroupTable[g][2]);
        const MapRect r3 = TileMapRect(TileGroupTable[g][3]);
        EXPECT_EQ(r0.top, r1.top) << "group " << g;
        EXPECT_EQ(r2.top, r3.top) << "group " << g;
        EXPECT_EQ(r0.left, r2.left) << "group " << g;
        EXPECT_EQ(r1.left, r3.left) << "group " << g;
        // Northern blocks run left to right and downwards, southern ones turned round.
        const bool north = g < GROUP_COUNT / 2;
        // Southern rows are numbered upwards from the pole, so the second pair lies above: tile
        // 728 has top 496, tile 740 has 480.
        EXPECT_EQ(r2.top - r0.top, north ? ROW_PIXELS : -ROW_PIXELS) << "group " << g;
        EXPECT_TRUE(north ? r0.right == r1.left : r1.right == r0.left) << "group " << g;
    }
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        // The 364 * 4 = 1456 entries equal the tile count, so a repeated tile also means another
        // is absent.
        EXPECT_EQ(seen[tile], 1) << "tile " << tile;
    }
}

TEST(TileGroups, SouthernGroupIsNorthernGroupPlus728) {
    for (int32_t g = 0; g < GROUP_COUNT / 2; ++g) {
        for (int32_t i = 0; i < GROUP_TILES; ++i) {
            EXPECT_EQ(TileGroupTable[g + GROUP_COUNT / 2][i],
                      TileGroupTable[g][i] + FIRST_SOUTHERN_TILE)
                << "group " << g << " entry " << i;
        }
    }
}

} // namespace
