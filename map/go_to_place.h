// Map, Go to: what the user typed into the Go to dialog's three boxes, read
// into the tile to go to, or into the box at fault with a note for the dialog
// to show. The tile number box wins when it holds anything; else the place is
// the longitude and latitude, in degrees as the status line gives them.
//
// Numbers are plain decimals read the same in every locale: digits with '.' or
// ',' as the decimal point (no number in range needs a thousands separator),
// spaces around them allowed, a box of spaces counting as empty. Tile numbers
// are whole and unsigned; degrees may carry a sign. No exponents, no "inf" or
// "nan". A text of any length is read whole. Texts are UTF-8.
#pragma once

#include "grid/tile_grid.h"

#include <cstdint>
#include <string_view>

enum class GoToBox { None, Tile, Longitude, Latitude };

struct GoToPlace {
    int32_t tile = NO_TILE;        // the tile to go to when nothing is wrong
    GoToBox wrong = GoToBox::None; // else the box at fault
    const char* note = "";         // and what it asks of the user
};

GoToPlace ReadGoToPlace(std::string_view tile, std::string_view longitude,
                        std::string_view latitude);

// The tile whose extents hold the place (longitude 0 .. 360, latitude -90 ..
// 90): a place on the border of two tiles belongs to the one east or south of
// it, one on the map's right or bottom edge to the last column or row. NO_TILE
// for a place outside those ranges.
int32_t TileAtLonLat(double longitude, double latitude);
