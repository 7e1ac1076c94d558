// The tile menu's commands on one tile: load or test a tile file into the
// registry through the open dialog, delete the tile, export its image through
// the save dialog. Each command brings the window title, the map view and the
// status line up to date itself where it changed what they show.
#pragma once

#include <windows.h>

#include <cstdint>

// False only for an index outside 0..1455.
bool LoadTileIntoSlot(HWND window, int32_t tile);
bool TestTileInSlot(HWND window, int32_t tile);
bool DeleteTileInSlot(HWND window, int32_t tile);

// Load and Test of a file that names a tile but is no tile image tell so in
// a box (LoadChosenTileFile) and change nothing.
//
// Export: false for a bad index, an empty slot, a cancelled dialog or a
// failed export; the dialog asks before it returns an existing file. A
// failed export is reported in an error box, "Failed to export tile" and the
// reason below: which file, and that loaded tiles or a step that Undo or
// Redo can bring back read it, or the system's cause.
bool ExportTile(HWND window, int32_t tile);
