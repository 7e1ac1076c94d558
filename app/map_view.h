// The map view: the main window's client area shows the navigator map with
// every loaded tile outlined by its state (green active, cyan under test, red
// neither) and the tile under the mouse framed in light red. A left click on a
// tile opens the tile menu, whose commands act on that tile.
#pragma once

#include <windows.h>

// While set, a left click on a tile opens the tile menu; a menu dismissed
// without a choice clears it, and the next click only sets it again.
extern bool PopupArmed;

// Composes the map and the outlines off screen, copies them to dc at the
// client origin and frames the tile under the mouse on dc itself.
void PaintMapView(HDC dc);

// Map, Tile textures: while on, every loaded tile's image fills its cell
// (a red hatch where the image cannot be read). Flips the menu item's check.
extern bool TileTexturesShown;
void ToggleTileTextures(HWND window);

LRESULT OnMapPaint(HWND window);
LRESULT OnMapMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnMapLeftButtonDown(HWND window, LPARAM lParam);
