// The map view: the main window's client area shows the navigator map with
// every loaded tile outlined by its state (green active, cyan under test, red
// neither), the tiles that the last seam check named in orange over that, and
// the tile under the mouse framed in light red. A left click on a tile opens
// the tile menu, whose commands act on that tile.
//
// The map zooms from 1x (the whole map, as every start shows it) to 16x (a
// tile of the rows of 64 at its own pixels): the wheel about the point under
// the mouse, the keyboard about the current tile. From 2x on, dragging with
// the left button moves the view (longitude wraps around, latitude stops at
// the poles) and a click opens the tile menu when the button comes up.
#pragma once

#include "map/map_zoom.h"
#include "registry/tile_registry.h"

#include <windows.h>

#include <cstdint>
#include <vector>

// While set, a left click on a tile opens the tile menu; a menu so opened and
// dismissed without a choice clears it, and the next click only sets it again
// (the click that dismissed the menu may reach the window too). A menu opened
// from the keyboard leaves it alone.
extern bool PopupArmed;

// The DPI the map is drawn at: the window's own where the system tells it
// (GetDpiForWindow, Windows 10 1607 on), else the screen's. At 96 the map takes
// 1024 x 512 client pixels; at any other DPI everything on it is scaled by
// dpi / 96 (see ScaleToDpi) and mouse points are mapped back by MapFromDpi.
int32_t MapDpi(HWND window);

// Copies the composed map (the map, the tile textures while shown, the
// outlines) to dc at the client origin and frames the tile under the mouse on
// dc itself. At another DPI than 96 the map is stretched smoothly from the
// grid-less picture and the grid, outlines, textures and frame are drawn at
// the scaled size over it. The composed map is one bitmap kept between paints and made again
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

// Map, Check seams: outlines tiles in orange, two map pixels wide on the inner
// edge of the cell (over the state outline, under the hover frame), replacing
// the last check's. checked is the registry as the check read it: the marks go
// as soon as any slot differs from it (a tile loaded, emptied, activated, put
// under test) or a tile's file is loaded again (ForgetTilePreview), whichever
// command did it. Repaints the window.
void ShowSeamMarks(HWND window, const std::vector<int32_t>& tiles, const TileRegistry& checked);

// Frees the composed map, the thumbnails and the seam marks (WM_DESTROY); the
// next window starts with the textures off.
void ReleaseMapView();

// Makes tile (or NO_TILE) the current tile for a choice made without the
// mouse: moves the hover frame and rebuilds the status line. The mouse takes
// the current tile back at its next real move, not at a WM_MOUSEMOVE sent
// while the pointer stays where it was.
void SetCurrentTile(HWND window, int32_t tile);

// Map, Go to: zooms to 16x centred on tile and makes it the current tile.
void GoToTile(HWND window, int32_t tile);

// The view the area shows now.
MapView ShownMapView();

// Zooms by steps (each doubling or halving) keeping the current tile in view,
// or the centre; steps 0 goes back to 1x.
void ZoomMapBy(HWND window, int32_t steps);

// Where the keyboard opens the tile menu: the current tile's centre as drawn,
// kept inside the map area. False when there is no current tile.
bool CurrentTileMenuPoint(HWND window, POINT& point);

LRESULT OnMapPaint(HWND window);
LRESULT OnMapMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnMapLeftButtonDown(HWND window, LPARAM lParam);
LRESULT OnMapLeftButtonUp(HWND window, LPARAM lParam);
LRESULT OnMapCaptureChanged(HWND window);
LRESULT OnMapMouseWheel(HWND window, WPARAM wParam, LPARAM lParam);
