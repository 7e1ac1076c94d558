// Tile groups: the tile description file lists tiles four at a time, one record
// per 2 x 2 block of neighbouring tiles. TileGroupTable[g][i] is the tile that
// entry i of record g stands for. The table is fixed by the row tables of the
// tile grid, so it is computed at compile time; every tile occurs exactly once.
#pragma once

#include "grid/tile_grid.h"

#include <array>
#include <cstdint>

constexpr int32_t GROUP_COUNT = 364;
constexpr int32_t GROUP_TILES = 4;
constexpr int32_t BAND_COUNT = 8;

using TileGroup = std::array<int32_t, GROUP_TILES>;
using TileGroups = std::array<TileGroup, GROUP_COUNT>;

// Northern group GroupBandStart[k] + j holds the upper-left, upper-right,
// lower-left and lower-right tiles of rows 2k and 2k + 1 at map columns 2j and
// 2j + 1; southern group 182 + g holds the tiles of northern group g plus 728.
constexpr TileGroups BuildTileGroups() {
    TileGroups groups{};
    int32_t g = 0;
    for (int32_t k = 0; k < BAND_COUNT; ++k) {
        const int32_t a = RowFirstTile[2 * k];
        const int32_t b = RowFirstTile[2 * k + 1];
        for (int32_t j = 0; j < TilesPerRow[2 * k] / 2; ++j, ++g) {
            groups[g] = {a + 2 * j, a + 2 * j + 1, b + 2 * j, b + 2 * j + 1};
        }
    }
    const int32_t half = g;
    for (int32_t n = 0; n < half; ++n) {
        for (int32_t i = 0; i < GROUP_TILES; ++i) {
            groups[half + n][i] = groups[n][i] + FIRST_SOUTHERN_TILE;
        }
    }
    return groups;
}

inline constexpr TileGroups TileGroupTable = BuildTileGroups();
