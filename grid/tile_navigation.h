// Moving the current tile with the arrow keys, as the tiles are drawn on the
// map: Left and Right step to the neighbour in the same row (screen left and
// right, wrapping around at the map's edges), Up and Down to the tile of the
// row above or below that holds the current tile's centre longitude. The
// southern rows are numbered right to left, but the keys follow the screen.
#pragma once

#include <cstdint>

enum class ArrowKey { Left, Right, Up, Down };

// The tile at the map's centre (pixel 512, 256): where the keys start from
// when no tile is current.
constexpr int32_t MAP_CENTRE_TILE = 1423;

// The tile an arrow key moves to from tile; MAP_CENTRE_TILE from NO_TILE or
// any other index outside 0..1455. Up in the top row and Down in the bottom
// row stay on tile. A centre longitude on the border of two tiles belongs to
// the eastern one, whose western edge it is (as the map's hit test counts a
// rectangle's left edge in).
int32_t TileAfterArrow(int32_t tile, ArrowKey key);
