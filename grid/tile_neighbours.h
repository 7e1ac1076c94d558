// Which tiles share an edge with a tile, and over what part of it. East and
// west neighbours lie in the same row (the last tile of a row and the first
// meet at 180 degrees) and share the whole edge; north and south neighbours
// lie in the row above or below and share the longitudes both tiles span,
// which for rows of different tile counts is a part of either edge. Sides
// are the map's: north up, east to the right, whatever the numbering.
#pragma once

#include <cstdint>
#include <vector>

enum class TileSide { North, East, South, West };

// The side of the neighbour that faces back: North for South, East for West.
TileSide OppositeSide(TileSide side);

// "north", "east", "south", "west".
const char* TileSideName(TileSide side);

// A part of a tile's edge as fractions of its length, 0 at the west end of a
// north or south edge and at the north end of an east or west edge.
struct EdgeSpan {
    double start = 0;
    double end = 1;
};

struct TileNeighbour {
    int32_t tile = -1;
    TileSide side = TileSide::North; // where the neighbour lies, seen from the tile
    EdgeSpan span;                   // the shared part of the tile's edge
    EdgeSpan otherSpan;              // the same part of the neighbour's facing edge
};

// The neighbours of a valid tile: north ones west to east, then east, then
// south ones west to east, then west. Tiles of the polar rows have no
// neighbour across the pole. Empty for an index outside 0..1455.
std::vector<TileNeighbour> TileNeighbours(int32_t tile);
