// The map's picture at 1x, for the map view (map_view_win.cpp): the
// navigator map, the tile textures while shown, every loaded tile's state
// outline and the seam marks, composed into one bitmap that is kept between
// paints and made again only when the map, a slot, the texture switch, a
// forgotten preview or the seam marks say it is out of date. The view's
// public side (ForgetTilePreview, ShowSeamMarks, ...) is declared in
// map_view.h.
#pragma once

#include "map/map_zoom.h"

#include <windows.h>

#include <cstdint>
#include <vector>

constexpr COLORREF SEAM_MARK_COLOUR = RGB(255, 128, 0);

// Makes the picture current for dpi; false when GDI cannot give it.
bool ComposeMapPicture(HDC reference, int32_t dpi);
// The picture ComposeMapPicture made, or null.
HBITMAP ComposedMapBitmap();

// The tiles the seam marks name; DropOutdatedSeamMarks lets them go when a
// slot differs from the registry the check read.
const std::vector<int32_t>& SeamMarkTiles();
void DropOutdatedSeamMarks();

// The thumbnails and zoomed pictures are read again at the next paint.
void ForgetPreviewPictures();

// Frees the picture, the thumbnails and the seam marks.
void ReleaseMapPicture();

// Drawing helpers the hover frame shares: a pen's colour, a frame of width on
// the inner edge of r, r grown by by on every side, and the one-pixel ring
// inside a tile's cell at 1x and 96 DPI.
COLORREF PenColour(HPEN pen);
void FrameInside(HDC dc, const MapRect& r, int32_t width, HBRUSH brush);
MapRect Inflated(const MapRect& r, int32_t by);
void OutlineTile(HDC dc, int32_t tile);
