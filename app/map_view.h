// The map view: the main window's client area shows the navigator map with
// every loaded tile outlined by its state (green active, cyan under test, red
// neither) and the tile under the mouse framed in light red. A left click on a
// tile opens the tile menu, whose commands act on that tile.
#pragma once

#include <windows.h>

#include <cstdint>

// While set, a left click on a tile opens the tile menu; a menu dismissed
// without a choice clears it, and the next click only sets it again.
extern bool PopupArmed;

// Copies the composed map (the map, the tile textures while shown, the
// outlines) to dc at the client origin and frames the tile under the mouse on
// dc itself. The composed map is one bitmap kept between paints and made again
// only when the map, a slot's path, chunk or flags, the texture switch or a
// forgotten preview says it is out of date.
void PaintMapView(HDC dc);

// Map, Tile textures: while on, every loaded tile's image fills its cell
// (a red hatch where the image cannot be read). Flips the menu item's check;
// switching on reads every image again.
extern bool TileTexturesShown;
void ToggleTileTextures(HWND window);

// A thumbnail is made once per slot and kept while the slot keeps its path and
// chunk. A command that (re)loads a tile file forgets that tile's thumbnail,
// as the file may have changed on disk since; loading a tile set forgets all.
void ForgetTilePreview(int32_t tile);
void ForgetTilePreviews();

// Frees the composed map and the thumbnails (WM_DESTROY); the next window
// starts with the textures off.
void ReleaseMapView();

LRESULT OnMapPaint(HWND window);
LRESULT OnMapMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnMapLeftButtonDown(HWND window, LPARAM lParam);
