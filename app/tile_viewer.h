// The tile viewer: a window of its own that shows one loaded tile's image at
// full size beside the tile's facts. There is one viewer; opening it for
// another tile shows that tile in the same window. Esc or the close box closes it.
#pragma once

#include <windows.h>

#include <cstdint>

// The viewer window while it is open, else null.
extern HWND TileViewer;

// Opens the viewer on the tile (or shows the tile in the open viewer). False
// for a bad index or an empty slot, which open nothing.
bool ShowTileViewer(HWND owner, int32_t tile);
