// The navigator map image: one 1024 x 512 bitmap, compatible with the main
// window's device context, with the tile grid already drawn into it, so that
// painting only copies it. It is the built-in Earth map, a blank white map with
// a black frame, or a BMP file of the user's scaled to 1024 x 512 by area
// averaging. Telling the user about a file that fails is the caller's business.
//
// A new map replaces the old one only once it is complete: whenever making one
// fails, MapBitmap keeps the previous image (or stays null).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The current map; null until the first map is made. Owned here.
extern HBITMAP MapBitmap;

// The same map without the grid, made and freed with it: a map drawn larger
// than 1024 x 512 is stretched from this one and gets its grid drawn after.
extern HBITMAP PlainMapBitmap;

// Goes up by one whenever MapBitmap is replaced or freed, so that a picture
// made from the map can tell it is out of date; a handle value may be reused.
extern uint32_t MapGeneration;

// resourceId 0 makes the blank map; any other id loads that bitmap resource of
// the program's module (IDB_EARTH), used unscaled. gridPen draws the grid.
void MakeMapBitmap(HWND window, HPEN gridPen, int resourceId);

// Makes the map from an uncompressed 8- or 24-bit BMP file, scaled by area
// averaging (ReadBmpMap) when it is not 1024 x 512, the grid drawn after the
// scaling. On any failure returns false and keeps the previous map; it shows
// nothing itself.
bool LoadMapBitmapFile(HWND window, HPEN gridPen, const std::string& path);

// Draws the tile grid with the pen selected into dc: 31 horizontal lines across
// the map, then the n - 1 vertical lines of every row at x = k * 1024 / n
// (rounded down), the left edges of the tile rectangles. No line on the outer edges.
void DrawTileGrid(HDC dc);

// Frees MapBitmap (at exit); the next paint makes a blank map again.
void DeleteMapBitmap();
