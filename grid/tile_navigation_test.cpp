#include "grid/tile_navigation.h"

#include "grid/tile_grid.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct MoveCase {
    const char* what;
    int32_t from;
    ArrowKey key;
    int32_t to;
};

// Worked by hand from the rows' tile counts and directions.
const MoveCase MoveCases[] = {
    // Northern rows run left to right.
    {"north polar row, right", 0, ArrowKey::Right, 1},
    {"north polar row, left wraps", 0, ArrowKey::Left, 11},
    {"north polar row, right wraps", 11, ArrowKey::Right, 0},
    {"row 12, left", 500, ArrowKey::Left, 499},
    // Southern rows are numbered right to left; the keys follow the screen.
    {"south polar row, left from the right edge", 728, ArrowKey::Left, 729},
    {"south polar row, right wraps to the left edge", 728, ArrowKey::Right, 739},
    {"south polar row, left wraps to the right edge", 739, ArrowKey::Left, 728},
    {"south polar row, right from the left edge", 739, ArrowKey::Right, 738},
    {"centre tile, left", 1423, ArrowKey::Left, 1424},
    {"centre tile, right", 1423, ArrowKey::Right, 1422},
    // The map's edges in the vertical stay put.
    {"top row, up", 5, ArrowKey::Up, 5},
    {"bottom row, down", 735, ArrowKey::Down, 735},
    // Same counts above and below.
    {"row 0 down to row 1", 3, ArrowKey::Down, 15},
    {"across the equator, down", 695, ArrowKey::Down, 1424},
    {"across the equator, up", 1423, ArrowKey::Up, 696},
    {"equator, right edge down", 727, ArrowKey::Down, 1392},
    {"equator, left edge up", 1455, ArrowKey::Up, 664},
    // More tiles in the next row: the centre lies on a border, and the tile
    // east of it (its western edge) holds it.
    {"12 to 24 tiles, centre 15 degrees", 12, ArrowKey::Down, 25},
    {"56 to 48 tiles, centre 67.5 degrees", 250, ArrowKey::Up, 201},
    {"south, 12 to 24 tiles, centre 15 degrees", 751, ArrowKey::Up, 774},
    // Fewer tiles in the next row.
    {"24 to 12 tiles", 25, ArrowKey::Up, 12},
    {"64 to 60 tiles at the left edge", 1263, ArrowKey::Down, 1199},
    {"64 to 60 tiles at the right edge", 1200, ArrowKey::Down, 1140},
    {"60 to 56 tiles, centre 183 degrees", 1109, ArrowKey::Down, 1051},
    // No current tile: every key starts at the map's centre.
    {"none, left", NO_TILE, ArrowKey::Left, MAP_CENTRE_TILE},
    {"none, right", NO_TILE, ArrowKey::Right, MAP_CENTRE_TILE},
    {"none, up", NO_TILE, ArrowKey::Up, MAP_CENTRE_TILE},
    {"none, down", NO_TILE, ArrowKey::Down, MAP_CENTRE_TILE},
    {"past the last tile", TILE_COUNT, ArrowKey::Left, MAP_CENTRE_TILE},
};

TEST(TileNavigation, ArrowKeysMoveAsTheTilesAreDrawn) {
    for (const MoveCase& c : MoveCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TileAfterArrow(c.from, c.key), c.to);
    }
}

TEST(TileNavigation, MapCentreTileIsUnderTheMapsCentrePixel) {
    EXPECT_EQ(TileFromMapPoint(MAP_WIDTH / 2, MAP_HEIGHT / 2), MAP_CENTRE_TILE);
}

// Every tile, checked against the map's rectangles and the tiles' extents.
TEST(TileNavigation, EveryTileReachesItsNeighboursOnTheMap) {
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        SCOPED_TRACE(tile);
        const MapRect here = TileMapRect(tile);

        const int32_t right = TileAfterArrow(tile, ArrowKey::Right);
        const MapRect r = TileMapRect(right);
        EXPECT_EQ(r.top, here.top);
        EXPECT_EQ(r.left, here.right == MAP_WIDTH ? 0 : here.right);
        EXPECT_EQ(TileAfterArrow(right, ArrowKey::Left), tile);

        const Extents e = TileExtents(tile);
        const double centre = (e.lonMin + e.lonMax) / 2;
        for (const ArrowKey key : {ArrowKey::Up, ArrowKey::Down}) {
            const int32_t next = TileAfterArrow(tile, key);
            const int32_t rowStep = key == ArrowKey::Up ? -ROW_PIXELS : ROW_PIXELS;
            const int32_t top = here.top + rowStep;
            if (top < 0 || top >= MAP_HEIGHT) {
                EXPECT_EQ(next, tile);
                continue;
            }
            EXPECT_EQ(TileMapRect(next).top, top);
            const Extents n = TileExtents(next);
            // Borders are products of rounded quotients: allow for their last bits.
            EXPECT_LE(n.lonMin, centre + 1e-9);
            EXPECT_GT(n.lonMax, centre - 1e-9);
        }
    }
}

} // namespace
