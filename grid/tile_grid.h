// Tile grid of the level-9 surface: how the 1456 tiles are numbered, where each
// one lies on the 1024 x 512 navigator map and which longitudes and latitudes it
// spans. Pure integer and floating-point arithmetic over two constant tables.
//
// Tiles 0..727 fill the northern rows 0..15 from the north pole down, each row
// left to right; tiles 728..1455 fill the southern rows 31..16 from the south
// pole up, each row right to left (the northern half turned through 180 degrees).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t TILE_COUNT = 1456;
constexpr int32_t ROW_COUNT = 32;
constexpr int32_t MAP_WIDTH = 1024;
constexpr int32_t MAP_HEIGHT = 512;
constexpr int32_t ROW_PIXELS = 16;
constexpr double ROW_DEGREES = 5.625;
constexpr int32_t FIRST_SOUTHERN_TILE = 728;
constexpr int32_t NO_TILE = -1;

inline constexpr int32_t TilesPerRow[ROW_COUNT] = {12, 12, 24, 24, 36, 36, 48, 48, 56, 56, 60,
                                                   60, 64, 64, 64, 64, 64, 64, 64, 64, 60, 60,
                                                   56, 56, 48, 48, 36, 36, 24, 24, 12, 12};

inline constexpr int32_t RowFirstTile[ROW_COUNT] = {
    0,    12,   24,   48,   72,   108,  144,  192, 240, 296, 352, 412, 472, 536, 600, 664,
    1392, 1328, 1264, 1200, 1140, 1080, 1024, 968, 920, 872, 836, 800, 776, 752, 740, 728};

// Map pixels; right and bottom are exclusive (the layout of a Win32 RECT).
struct MapRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Degrees: longitude 0..360 eastwards from the map's left edge, latitude +90 at the top.
struct Extents {
    double lonMin;
    double lonMax;
    double latMin;
    double latMax;
};

constexpr bool IsValidTile(int32_t tile) {
    return tile >= 0 && tile < TILE_COUNT;
}

// A tile's row and its column counted from the map's left edge.
struct TilePlace {
    int32_t row;
    int32_t column;
};

// The place of a valid tile.
TilePlace TilePlaceOf(int32_t tile);

// The tile at a valid row and column (0 .. TilesPerRow[row] - 1).
int32_t TileAtPlace(TilePlace place);

// The tile whose map rectangle holds pixel (x, y), or NO_TILE off the map.
int32_t TileFromMapPoint(int32_t x, int32_t y);

// The tile's cell on the map; all zeros for an index outside 0..1455.
MapRect TileMapRect(int32_t tile);

// The tile's bounds in degrees; all zeros for an index outside 0..1455.
Extents TileExtents(int32_t tile);

// Tile numbers as the status line writes them ("0005"), joined by ", ": the
// first listed of them, then " and N more" for the rest.
std::string TileNumberList(const std::vector<int32_t>& tiles, size_t listed);
