#include "grid/tile_navigation.h"

#include "grid/tile_grid.h"

namespace {

// The column of row `to` that holds the centre longitude of column `column` of
// row `from`: centre (column + 1/2) / n of the way round, so the column is
// floor((2 column + 1) m / 2n), exact in integers.
int32_t ColumnHoldingCentre(int32_t column, int32_t from, int32_t to) {
    return (2 * column + 1) * TilesPerRow[to] / (2 * TilesPerRow[from]);
}

} // namespace

int32_t TileAfterArrow(int32_t tile, ArrowKey key) {
    if (!IsValidTile(tile)) {
        return MAP_CENTRE_TILE;
    }
    TilePlace place = TilePlaceOf(tile);
    const int32_t n = TilesPerRow[place.row];
    switch (key) {
    case ArrowKey::Left:
        place.column = (place.column + n - 1) % n;
        break;
    case ArrowKey::Right:
        place.column = (place.column + 1) % n;
        break;
    case ArrowKey::Up:
        if (place.row > 0) {
            place = {place.row - 1, ColumnHoldingCentre(place.column, place.row, place.row - 1)};
        }
        break;
    case ArrowKey::Down:
        if (place.row + 1 < ROW_COUNT) {
            place = {place.row + 1, ColumnHoldingCentre(place.column, place.row, place.row + 1)};
        }
        break;
    }
    return TileAtPlace(place);
}
