/*
 * Checks TileNeighbours in two ways. A sweep over every tile needs no expected lists: it asks each
 * neighbour for its own neighbours, expects the tile back on the opposite side, and compares the
 * shared edges with the borders from TileExtents. The second test pins tile numbers where a row
 * wraps, the tile count doubles, a pole ends the grid or the equator is crossed, and for indexes
 * outside the grid.
 */
#include "grid/tile_neighbours.h"

#include "grid/tile_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Longitude of a point at fraction f along a tile's north or south edge.
double LonAt(int32_t tile, double f) {
    const Extents e = TileExtents(tile);
    return e.lonMin + f * (e.lonMax - e.lonMin);
}

TEST(TileNeighbours, AreMutualAndAgreeWithTheGrid) {
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const std::vector<TileNeighbour> neighbours = TileNeighbours(tile);
        // Indexed by the order of TileSide: 0 north, 1 east, 2 south, 3 west.
        double covered[4] = {0, 0, 0, 0};
        for (const TileNeighbour& n : neighbours) {
            covered[static_cast<int>(n.side)] += n.span.end - n.span.start;
            // The neighbour lists the tile back, on the opposite side, with the spans swapped.
            bool found = false;
            for (const TileNeighbour& back : TileNeighbours(n.tile)) {
                if (back.tile == tile && back.side == OppositeSide(n.side)) {
                    found = true;
                    // From tile 12 (row of 12) to tile 24 (row of 24), span is 0 to 0.5 and
                    // otherSpan 0 to 1; seen from 24 the two trade places.
                    EXPECT_DOUBLE_EQ(back.span.start, n.otherSpan.start);
                    EXPECT_DOUBLE_EQ(back.otherSpan.end, n.span.end);
                }
            }
            EXPECT_TRUE(found) << tile << " " << n.tile;
            const Extents mine = TileExtents(tile);
            const Extents theirs = TileExtents(n.tile);
            if (n.side == TileSide::North || n.side == TileSide::South) {
                // The same longitudes, seen from both tiles.
                EXPECT_NEAR(LonAt(tile, n.span.start), LonAt(n.tile, n.otherSpan.start), 1e-9);
                EXPECT_NEAR(LonAt(tile, n.span.end), LonAt(n.tile, n.otherSpan.end), 1e-9);
                EXPECT_DOUBLE_EQ(n.side == TileSide::North ? mine.latMax : mine.latMin,
                                 n.side == TileSide::North ? theirs.latMin : theirs.latMax);
            } else {
                EXPECT_DOUBLE_EQ(mine.latMin, theirs.latMin);
                const double meet = n.side == TileSide::East ? mine.lonMax : mine.lonMin;
                const double other = n.side == TileSide::East ? theirs.lonMin : theirs.lonMax;
                // Borders a full turn apart count as the same meridian, as where a row's last tile
                // meets its first.
                EXPECT_DOUBLE_EQ(std::fmod(meet, 360.0), std::fmod(other, 360.0)) << tile;
            }
        }
        // Every side is covered once, except across the poles.
        const Extents e = TileExtents(tile);
        // The parts are rounded quotients, hence the tolerance; a polar row's sum stays 0 towards
        // its pole.
        EXPECT_NEAR(covered[0], e.latMax == 90 ? 0 : 1, 1e-12) << tile;
        EXPECT_NEAR(covered[2], e.latMin == -90 ? 0 : 1, 1e-12) << tile;
        // East and west neighbours keep the default span, 0 to 1, so the sum is exact.
        EXPECT_EQ(covered[1], 1);
        EXPECT_EQ(covered[3], 1);
    }
}

TEST(TileNeighbours, WrapAtTheDateLineAndCrossTheEquator) {
    const auto sideTiles = [](int32_t tile, TileSide side) {
        std::vector<int32_t> tiles;
        for (const TileNeighbour& n : TileNeighbours(tile)) {
            if (n.side == side) {
                tiles.push_back(n.tile);
            }
        }
        return tiles;
    };
    EXPECT_EQ(sideTiles(0, TileSide::West), std::vector<int32_t>{11});
    EXPECT_EQ(sideTiles(11, TileSide::East), std::vector<int32_t>{0});
    EXPECT_TRUE(sideTiles(0, TileSide::North).empty());
    EXPECT_EQ(sideTiles(0, TileSide::South), (std::vector<int32_t>{12}));
    // Column 0 of 12 covers columns 0 and 1 of 24; it meets column 2 only at a point, which does
    // not count.
    EXPECT_EQ(sideTiles(12, TileSide::South), (std::vector<int32_t>{24, 25}));
    // Southern rows run right to left: the equator's first tile meets the
    // southern row's rightmost one.
    EXPECT_EQ(sideTiles(664, TileSide::South), std::vector<int32_t>{1455});
    // Numbers fall towards the east here, so 1392 is the rightmost tile and its east side wraps to
    // the row's highest number.
    EXPECT_EQ(sideTiles(1392, TileSide::West), std::vector<int32_t>{1393});
    EXPECT_EQ(sideTiles(1392, TileSide::East), std::vector<int32_t>{1455});
    EXPECT_TRUE(sideTiles(728, TileSide::South).empty());
    EXPECT_TRUE(TileNeighbours(TILE_COUNT).empty());
    EXPECT_TRUE(TileNeighbours(NO_TILE).empty());
}

} // namespace
