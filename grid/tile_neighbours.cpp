#include "grid/tile_neighbours.h"

#include "grid/tile_grid.h"

#include <algorithm>

namespace {

// The tiles of row `to` whose longitudes overlap column `column` of row
// `from` by more than a point, west to east. Column c of a row of n tiles
// spans [c/n, (c+1)/n] of the way round; in units of 1/(n m) the ends are
// integers, so overlaps are decided exactly.
void AddRowNeighbours(TilePlace place, int32_t to, TileSide side, std::vector<TileNeighbour>& out) {
    const int32_t n = TilesPerRow[place.row];
    const int32_t m = TilesPerRow[to];
    const int64_t west = static_cast<int64_t>(place.column) * m;
    const int64_t east = west + m;
    for (int32_t d = 0; d < m; ++d) {
        const int64_t otherWest = static_cast<int64_t>(d) * n;
        const int64_t otherEast = otherWest + n;
        const int64_t start = std::max(west, otherWest);
        const int64_t end = std::min(east, otherEast);
        if (end <= start) {
            continue;
        }
        TileNeighbour neighbour;
        neighbour.tile = TileAtPlace({to, d});
        neighbour.side = side;
        neighbour.span = {static_cast<double>(start - west) / m,
                          static_cast<double>(end - west) / m};
        neighbour.otherSpan = {static_cast<double>(start - otherWest) / n,
                               static_cast<double>(end - otherWest) / n};
        out.push_back(neighbour);
    }
}

} // namespace

TileSide OppositeSide(TileSide side) {
    switch (side) {
    case TileSide::North:
        return TileSide::South;
    case TileSide::East:
        return TileSide::West;
    case TileSide::South:
        return TileSide::North;
    case TileSide::West:
        break;
    }
    return TileSide::East;
}

const char* TileSideName(TileSide side) {
    switch (side) {
    case TileSide::North:
        return "north";
    case TileSide::East:
        return "east";
    case TileSide::South:
        return "south";
    case TileSide::West:
        break;
    }
    return "west";
}

std::vector<TileNeighbour> TileNeighbours(int32_t tile) {
    std::vector<TileNeighbour> out;
    if (!IsValidTile(tile)) {
        return out;
    }
    const TilePlace place = TilePlaceOf(tile);
    const int32_t n = TilesPerRow[place.row];
    if (place.row > 0) {
        AddRowNeighbours(place, place.row - 1, TileSide::North, out);
    }
    out.push_back({TileAtPlace({place.row, (place.column + 1) % n}), TileSide::East, {}, {}});
    if (place.row + 1 < ROW_COUNT) {
        AddRowNeighbours(place, place.row + 1, TileSide::South, out);
    }
    out.push_back({TileAtPlace({place.row, (place.column + n - 1) % n}), TileSide::West, {}, {}});
    return out;
}
