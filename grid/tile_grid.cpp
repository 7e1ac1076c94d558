#include "grid/tile_grid.h"

#include <cstdio>

// A linear scan of at most 15 row starts.
TilePlace TilePlaceOf(int32_t tile) {
    if (tile < FIRST_SOUTHERN_TILE) {
        int32_t row = 0;
        while (row + 1 < ROW_COUNT / 2 && tile >= RowFirstTile[row + 1]) {
            ++row;
        }
        return {row, tile - RowFirstTile[row]};
    }
    // Southern rows are numbered from the south pole upwards, right to left.
    int32_t row = ROW_COUNT - 1;
    while (row > ROW_COUNT / 2 && tile >= RowFirstTile[row - 1]) {
        --row;
    }
    return {row, TilesPerRow[row] + RowFirstTile[row] - tile - 1};
}

int32_t TileAtPlace(TilePlace place) {
    const int32_t first = RowFirstTile[place.row];
    return place.row < ROW_COUNT / 2 ? first + place.column
                                     : first + TilesPerRow[place.row] - 1 - place.column;
}

int32_t TileFromMapPoint(int32_t x, int32_t y) {
    if (x < 0 || x >= MAP_WIDTH || y < 0 || y >= MAP_HEIGHT) {
        return NO_TILE;
    }
    const int32_t row = y / ROW_PIXELS;
    const int32_t n = TilesPerRow[row];
    // Column c covers x from floor(1024c/n) up to floor(1024(c+1)/n), as in
    // TileMapRect. floor(1024c/n) <= x  <=>  1024c < n(x+1)  <=>  c <= (n(x+1)-1)/1024,
    // so the column is the largest such c. This keeps hit test and outlines in step.
    const int32_t column = (n * x + n - 1) / MAP_WIDTH;
    if (row < ROW_COUNT / 2) {
        return RowFirstTile[row] + column;
    }
    return RowFirstTile[row] + (n - 1 - column);
}

MapRect TileMapRect(int32_t tile) {
    if (!IsValidTile(tile)) {
        return {0, 0, 0, 0};
    }
    const TilePlace place = TilePlaceOf(tile);
    const int32_t n = TilesPerRow[place.row];
    const int32_t top = place.row * ROW_PIXELS;
    return {place.column * MAP_WIDTH / n, top, (place.column + 1) * MAP_WIDTH / n,
            top + ROW_PIXELS};
}

Extents TileExtents(int32_t tile) {
    if (!IsValidTile(tile)) {
        return {0.0, 0.0, 0.0, 0.0};
    }
    const TilePlace place = TilePlaceOf(tile);
    const double n = TilesPerRow[place.row];
    const double latMax = 90.0 - ROW_DEGREES * place.row;
    // Quotient first, then the product: the order fixes the last bits of the value.
    const double lonMin = (place.column / n) * 360.0;
    return {lonMin, lonMin + 360.0 / n, latMax - ROW_DEGREES, latMax};
}

std::string TileNumberList(const std::vector<int32_t>& tiles, size_t listed) {
    std::string text;
    for (size_t i = 0; i < tiles.size() && i < listed; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", static_cast<int>(tiles[i]));
        text += (i == 0 ? "" : ", ") + std::string(number);
    }
    if (tiles.size() > listed) {
        text += " and " + std::to_string(tiles.size() - listed) + " more";
    }
    return text;
}
