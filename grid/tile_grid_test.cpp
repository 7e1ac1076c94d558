#include "grid/tile_grid.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

struct TileCase {
    int32_t tile;
    MapRect rect;
    double lonMin, lonMax, latMin, latMax;
};

const TileCase TileCases[] = {
    {0, {0, 0, 85, 16}, 0.0, 30.0, 84.375, 90.0},
    {1, {85, 0, 170, 16}, 30.0, 60.0, 84.375, 90.0},
    {13, {85, 16, 170, 32}, 30.0, 60.0, 78.75, 84.375},
    {100, {796, 64, 824, 80}, 280.0, 290.0, 61.875, 67.5},
    {727, {1008, 240, 1024, 256}, 354.375, 360.0, 0.0, 5.625},
    {728, {938, 496, 1024, 512}, 330.0, 360.0, -90.0, -84.375},
    {738, {85, 496, 170, 512}, 30.0, 60.0, -90.0, -84.375},
    {739, {0, 496, 85, 512}, 0.0, 30.0, -90.0, -84.375},
    {740, {938, 480, 1024, 496}, 330.0, 360.0, -84.375, -78.75},
    {1000, {420, 368, 438, 384}, 147.857, 154.286, -45.0, -39.375},
    {1392, {1008, 256, 1024, 272}, 354.375, 360.0, -5.625, 0.0},
    {1455, {0, 256, 16, 272}, 0.0, 5.625, -5.625, 0.0},
};

TEST(TileGrid, RectanglesAndExtentsOfWorkedTiles) {
    for (const TileCase& c : TileCases) {
        SCOPED_TRACE(c.tile);
        const MapRect r = TileMapRect(c.tile);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        const Extents e = TileExtents(c.tile);
        EXPECT_NEAR(e.lonMin, c.lonMin, 0.0005);
        EXPECT_NEAR(e.lonMax, c.lonMax, 0.0005);
        EXPECT_DOUBLE_EQ(e.latMin, c.latMin);
        EXPECT_DOUBLE_EQ(e.latMax, c.latMax);
    }
}

TEST(TileGrid, HitTestOfChosenPixels) {
    struct PointCase {
        int32_t x, y, tile;
    };
    const PointCase cases[] = {
        {0, 0, 0},
        {1023, 0, 11},
        {1023, 255, 727},
        {0, 256, 1455},
        {1023, 256, 1392},
        {0, 511, 739},
        {1023, 511, 728},
        {512, 256, 1423},
        // A pixel at a rectangle's left edge belongs to that rectangle's tile.
        {84, 0, 0},
        {85, 0, 1},
        {86, 0, 1},
        {169, 0, 1},
        {170, 0, 2},
        {84, 511, 739},
        {85, 511, 738},
        {420, 368, 1000},
        {437, 383, 1000},
        {438, 368, 999},
        {419, 368, 1001},
        // Off the map, including the extremes of the coordinate type.
        {-1, 0, NO_TILE},
        {1024, 0, NO_TILE},
        {0, -1, NO_TILE},
        {0, 512, NO_TILE},
        {INT32_MIN, 0, NO_TILE},
        {INT32_MAX, 0, NO_TILE},
        {0, INT32_MIN, NO_TILE},
        {0, INT32_MAX, NO_TILE},
        {INT32_MAX, INT32_MAX, NO_TILE},
    };
    for (const PointCase& c : cases) {
        EXPECT_EQ(TileFromMapPoint(c.x, c.y), c.tile) << "(" << c.x << ", " << c.y << ")";
    }
}

// Every pixel hits exactly the tile whose rectangle holds it, and every tile's
// rectangle is hit by exactly its own area: rectangles tile the map.
TEST(TileGrid, EveryPixelHitsTheTileWhoseRectangleHoldsIt) {
    std::vector<int32_t> owner(MAP_WIDTH * MAP_HEIGHT, NO_TILE);
    int64_t area = 0;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const MapRect r = TileMapRect(tile);
        ASSERT_LT(r.left, r.right) << tile;
        ASSERT_EQ(r.bottom - r.top, ROW_PIXELS) << tile;
        area += int64_t{r.right - r.left} * (r.bottom - r.top);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                ASSERT_EQ(owner[y * MAP_WIDTH + x], NO_TILE) << "overlap at " << x << "," << y;
                owner[y * MAP_WIDTH + x] = tile;
            }
        }
    }
    ASSERT_EQ(area, int64_t{MAP_WIDTH} * MAP_HEIGHT);
    for (int32_t y = 0; y < MAP_HEIGHT; ++y) {
        for (int32_t x = 0; x < MAP_WIDTH; ++x) {
            ASSERT_EQ(TileFromMapPoint(x, y), owner[y * MAP_WIDTH + x]) << x << "," << y;
        }
    }
}

// Neighbours in a row share their boundary and rows span the whole width, in
// numbering order left to right in the north and right to left in the south.
// In degrees the southern half is the northern half turned about the map's
// centre (in pixels not quite: every row's boundaries are rounded down from the left).
TEST(TileGrid, RowsAreGaplessAndHalvesAreSymmetric) {
    for (int32_t tile = 0; tile < FIRST_SOUTHERN_TILE; ++tile) {
        EXPECT_EQ(TileMapRect(tile + FIRST_SOUTHERN_TILE).top,
                  MAP_HEIGHT - TileMapRect(tile).bottom)
            << tile;
        const Extents en = TileExtents(tile);
        const Extents es = TileExtents(tile + FIRST_SOUTHERN_TILE);
        EXPECT_DOUBLE_EQ(es.latMin, -en.latMax) << tile;
        EXPECT_NEAR(es.lonMin, 360.0 - en.lonMax, 1e-9) << tile;
    }
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        int32_t expectedLeft = 0;
        for (int32_t column = 0; column < TilesPerRow[row]; ++column) {
            const int32_t tile = row < ROW_COUNT / 2
                                     ? RowFirstTile[row] + column
                                     : RowFirstTile[row] + TilesPerRow[row] - 1 - column;
            const MapRect r = TileMapRect(tile);
            EXPECT_EQ(r.top, row * ROW_PIXELS) << tile;
            EXPECT_EQ(r.left, expectedLeft) << tile;
            expectedLeft = r.right;
        }
        EXPECT_EQ(expectedLeft, MAP_WIDTH) << "row " << row;
    }
}

TEST(TileGrid, IndicesOutsideTheGridGiveZeros) {
    for (const int32_t tile : {NO_TILE, TILE_COUNT, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(tile);
        const MapRect r = TileMapRect(tile);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, 0);
        EXPECT_EQ(r.bottom, 0);
        const Extents e = TileExtents(tile);
        EXPECT_EQ(e.lonMin, 0.0);
        EXPECT_EQ(e.lonMax, 0.0);
        EXPECT_EQ(e.latMin, 0.0);
        EXPECT_EQ(e.latMax, 0.0);
    }
}

} // namespace
