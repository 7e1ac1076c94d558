// The tile menu: what a click on a tile (or Enter on the current tile) offers
// for that tile, and the carrying out of the choice as one step for Undo,
// named after the item and the tile ("Activate tile 0123").
#pragma once

#include <windows.h>

#include <cstdint>

// Shows the tile menu of tile with its corner at a client point and carries
// out the choice; false when it was dismissed without one (or tile is no
// tile). The caller decides what a dismissal means.
bool OpenTileMenu(HWND window, int32_t tile, POINT clientPoint);
