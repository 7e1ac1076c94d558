// The tile viewer: a window of its own that shows one loaded tile's image at
// full size, framed by bands of its neighbours' adjoining pixels (see
// planet/tile_neighbourhood.h), beside the tile's facts. There is one viewer;
// opening it for another tile shows that tile in the same window. The arrow
// keys step to the neighbouring loaded tile as they do on the map, and the
// map's current tile follows. Esc or the close box closes it.
#pragma once

#include <windows.h>

#include <cstdint>

// The viewer window while it is open, else null.
extern HWND TileViewer;

// Opens the viewer on the tile (or shows the tile in the open viewer), reading
// the slot's image and its neighbours' anew, and brings the viewer to the
// front. The viewer keeps within the owner's work area; a picture that does
// not fit scrolls. False for a bad index or an empty slot, which open
// nothing, or when the window cannot be created.
bool ShowTileViewer(HWND owner, int32_t tile);

// The slots changed behind the viewer (Undo, Redo): it shows its tile as the
// slot now has it, or closes when the slot is empty. Nothing while closed.
void RefreshTileViewer(HWND owner);
