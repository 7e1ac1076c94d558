// The status line under the map: which tile the mouse is over with its bounds,
// the loaded and active counts, and the enabled state of "&Save tile set ..."
// (enabled exactly while at least one tile is active) and of "Check &seams"
// (while at least one tile is loaded). Rebuilt whole on every call by whatever
// changed the tile under the mouse or the registry's counts.
#pragma once

#include <windows.h>

#include <cstdint>

// The tile under the mouse, NO_TILE (-1) for none. Written only by the map view.
extern int32_t CurrentTile;

// Sets statusBar's text from CurrentTile and Registry, and grays or enables the
// Save item (IDM_SAVE_TILE_SET) and Check seams (IDM_CHECK_SEAMS) of the menu
// of statusBar's parent window.
void UpdateStatusLine(HWND statusBar);
