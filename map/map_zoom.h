// What part of the map the map area shows when it is zoomed in. At 1x the
// area shows the whole map; each zoom step doubles it, up to 16x, where a tile
// of the rows of 64 is 256 pixels wide at 96 DPI. The area keeps its size and
// shows a window onto the zoomed map: longitude wraps around (the view may
// straddle 180 degrees), latitude stops at the poles.
//
// Places on the map are fractions of its width (x, from its left edge,
// wrapping around) and of its height (y, 0 at the north pole); places in the
// area are pixels from its top-left corner, the area being width x height
// pixels (the map's size at 1x, with the DPI scaling).
#pragma once

#include "grid/tile_grid.h"

#include <cstdint>

constexpr int32_t ZOOM_MIN = 1;
constexpr int32_t ZOOM_MAX = 16;

struct MapPoint {
    double x = 0; // 0 .. 1, wrapping
    double y = 0; // 0 .. 1
};

struct MapView {
    int32_t zoom = ZOOM_MIN; // 1, 2, 4, 8 or 16
    MapPoint topLeft;        // the map place at the area's top-left corner
};

// The zoom steps from zoom, each doubling (steps > 0) or halving it, held
// within ZOOM_MIN .. ZOOM_MAX.
int32_t StepZoom(int32_t zoom, int32_t steps);

// The map place under pixel (px, py) of the area, and the pixel of a place
// (x to the right of the area's left edge, within one turn of the map).
MapPoint AreaToMap(const MapView& view, double px, double py, int32_t width, int32_t height);
void MapToArea(const MapView& view, MapPoint point, int32_t width, int32_t height, double& px,
               double& py);

// The view at zoom that keeps the place under pixel (px, py) where it is, as
// far as the poles let it: a zoom with the wheel.
MapView ZoomAbout(const MapView& view, int32_t zoom, double px, double py, int32_t width,
                  int32_t height);

// The view at zoom centred on point, as far as the poles let it.
MapView CentreOn(int32_t zoom, MapPoint point);

// The view moved by (dx, dy) pixels of the area: the map follows the mouse.
MapView MoveBy(const MapView& view, double dx, double dy, int32_t width, int32_t height);

// The view as drawn, in whole pixels. The area is AreaWidth x AreaHeight
// pixels (the map at 1x and dpi), the zoomed map zoom times that: the map's
// pixel edge e lies at zoom * ScaleToDpi(e, dpi), every cell is zoom times its
// size at 1x, and a tile of the rows of 64 is 256 pixels wide at 16x and 96 DPI.
struct PixelView {
    int32_t zoom = ZOOM_MIN;
    int32_t dpi = 96;
    int32_t originX = 0; // zoomed-map pixel at the area's left edge, 0 .. ZoomedMapWidth - 1
    int32_t originY = 0; // 0 .. ZoomedMapHeight - AreaHeight
};

int32_t AreaWidth(int32_t dpi);
int32_t AreaHeight(int32_t dpi);
int32_t ZoomedMapWidth(int32_t zoom, int32_t dpi);
int32_t ZoomedMapHeight(int32_t zoom, int32_t dpi);

// The view's origin rounded to whole pixels, wrapped and kept within the poles.
PixelView ToPixelView(const MapView& view, int32_t dpi);

// The tile's cell on the zoomed map, and the part of it inside the grid lines
// (a line of LineWidthAtDpi on its left and top). All zeros for no tile.
MapRect ZoomedCell(int32_t tile, int32_t zoom, int32_t dpi);
MapRect ZoomedCellInterior(int32_t tile, int32_t zoom, int32_t dpi);

// The tile drawn at pixel (px, py) of the area; NO_TILE outside the area.
int32_t TileAtAreaPixel(const PixelView& view, int32_t px, int32_t py);

// The tile's cell in area pixels, on the turn of the map nearest the area's
// centre (so it overlaps the area whenever any of it is in view).
MapRect CellInArea(const PixelView& view, int32_t tile);
