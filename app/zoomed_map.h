// The map area at 2x to 16x: a picture of the area composed by the core
// (planet/zoomed_view.h) into a DIB section and kept between paints. It is
// compared with what it shows at every paint (the view, the slots, the map,
// the texture switch, the seam marks) and made again only where that differs:
// a view moved by a drag step composes just the strips it uncovered.
#pragma once

#include "map/map_zoom.h"
#include "planet/zoomed_view.h"

#include <windows.h>

#include <cstdint>
#include <vector>

// What the picture is to show besides the view.
struct ZoomedScene {
    bool textures = false;
    const std::vector<int32_t>* seamTiles = nullptr;
    MapColours colours{};
};

// Copies the part area (client pixels) of the view's picture to dc, bringing
// the picture up to date first. Returns true when the whole picture was made
// anew, so that the caller can repaint what lies outside area.
bool PaintZoomedArea(HDC dc, const RECT& area, const PixelView& view, const ZoomedScene& scene);

// The picture is out of date whatever it looks like (a tile's file loaded
// again: same name, other pixels); with the tile, its cached pictures go too.
void MarkZoomedPictureStale();
void ForgetZoomedTilePicture(int32_t tile);
void ForgetZoomedTilePictures();

// Frees the picture and the cached tile pictures (WM_DESTROY).
void ReleaseZoomedMap();
