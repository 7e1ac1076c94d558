/*
 * Converts between pixels of the map area, fractions of the map and whole pixels of the zoomed
 * map. ZoomAbout, CentreOn and MoveBy work out a new top-left corner in fractions and pass it
 * through Settled, which wraps x and clamps y. ToPixelView then rounds such a view to a PixelView,
 * from which TileAtAreaPixel and CellInArea work in integers alone. Nothing here keeps state.
 */
#include "map/map_zoom.h"

#include "grid/dpi_scale.h"

#include <algorithm>
#include <cmath>

namespace {

// x brought into 0 .. 1 (a turn of the map).
double Wrap(double x) {
    const double wrapped = x - std::floor(x);
    // For a tiny negative x such as -1e-20, x + 1 rounds to exactly 1, which is the same place as
    // 0.
    return wrapped >= 1 ? 0 : wrapped;
}

// The view with its top edge kept within the map: the zoomed map is zoom
// times the area's height, so the top can go down to 1 - 1 / zoom.
MapView Settled(int32_t zoom, double left, double top) {
    MapView view;
    view.zoom = zoom;
    view.topLeft.x = Wrap(left);
    view.topLeft.y = std::clamp(top, 0.0, 1.0 - 1.0 / zoom);
    return view;
}

} // namespace

int32_t StepZoom(int32_t zoom, int32_t steps) {
    int32_t result = std::clamp(zoom, ZOOM_MIN, ZOOM_MAX);
    for (; steps > 0 && result < ZOOM_MAX; --steps) {
        result *= 2;
    }
    for (; steps < 0 && result > ZOOM_MIN; ++steps) {
        result /= 2;
    }
    return result;
}

// Only x wraps; y passes 0 or 1 for pixels beyond the poles.
MapPoint AreaToMap(const MapView& view, double px, double py, int32_t width, int32_t height) {
    MapPoint point;
    point.x = Wrap(view.topLeft.x + px / (static_cast<double>(width) * view.zoom));
    point.y = view.topLeft.y + py / (static_cast<double>(height) * view.zoom);
    return point;
}

void MapToArea(const MapView& view, MapPoint point, int32_t width, int32_t height, double& px,
               double& py) {
    // A place just left of the area comes out almost a whole turn to the right, not negative.
    px = Wrap(point.x - view.topLeft.x) * width * view.zoom;
    py = (point.y - view.topLeft.y) * height * view.zoom;
}

MapView ZoomAbout(const MapView& view, int32_t zoom, double px, double py, int32_t width,
                  int32_t height) {
    const MapPoint under = AreaToMap(view, px, py, width, height);
    // Solves AreaToMap for the corner at the new zoom. From 1x to 2x about (512, 128) in 1024x512,
    // the place (0.5, 0.25) gives the corner (0.25, 0.125).
    return Settled(zoom, under.x - px / (static_cast<double>(width) * zoom),
                   under.y - py / (static_cast<double>(height) * zoom));
}

MapView CentreOn(int32_t zoom, MapPoint point) {
    return Settled(zoom, point.x - 0.5 / zoom, point.y - 0.5 / zoom);
}

MapView MoveBy(const MapView& view, double dx, double dy, int32_t width, int32_t height) {
    return Settled(view.zoom, view.topLeft.x - dx / (static_cast<double>(width) * view.zoom),
                   view.topLeft.y - dy / (static_cast<double>(height) * view.zoom));
}

int32_t AreaWidth(int32_t dpi) {
    return ScaleToDpi(MAP_WIDTH, dpi);
}

int32_t AreaHeight(int32_t dpi) {
    return ScaleToDpi(MAP_HEIGHT, dpi);
}

int32_t ZoomedMapWidth(int32_t zoom, int32_t dpi) {
    return zoom * AreaWidth(dpi);
}

int32_t ZoomedMapHeight(int32_t zoom, int32_t dpi) {
    return zoom * AreaHeight(dpi);
}

PixelView ToPixelView(const MapView& view, int32_t dpi) {
    PixelView pixels;
    // Zero steps only clamps the zoom to its limits.
    pixels.zoom = StepZoom(view.zoom, 0);
    pixels.dpi = dpi;
    const int64_t width = ZoomedMapWidth(pixels.zoom, dpi);
    const int64_t height = ZoomedMapHeight(pixels.zoom, dpi);
    const int64_t x = std::llround(view.topLeft.x * static_cast<double>(width));
    const int64_t y = std::llround(view.topLeft.y * static_cast<double>(height));
    // Rounding can reach width itself: at 4x and 96 DPI, 0.999999 * 4096 rounds to 4096, which
    // must become 0.
    pixels.originX = static_cast<int32_t>(((x % width) + width) % width);
    pixels.originY = static_cast<int32_t>(std::clamp<int64_t>(y, 0, height - AreaHeight(dpi)));
    return pixels;
}

MapRect ZoomedCell(int32_t tile, int32_t zoom, int32_t dpi) {
    if (!IsValidTile(tile)) {
        return MapRect{0, 0, 0, 0};
    }
    const MapRect cell = TileMapRect(tile);
    // Each edge is scaled by itself, so an edge shared by two cells lands on the same pixel for
    // both.
    return {zoom * ScaleToDpi(cell.left, dpi), zoom * ScaleToDpi(cell.top, dpi),
            zoom * ScaleToDpi(cell.right, dpi), zoom * ScaleToDpi(cell.bottom, dpi)};
}

MapRect ZoomedCellInterior(int32_t tile, int32_t zoom, int32_t dpi) {
    MapRect cell = ZoomedCell(tile, zoom, dpi);
    if (IsValidTile(tile)) {
        cell.left += LineWidthAtDpi(dpi);
        cell.top += LineWidthAtDpi(dpi);
    }
    return cell;
}

int32_t TileAtAreaPixel(const PixelView& view, int32_t px, int32_t py) {
    if (px < 0 || py < 0 || px >= AreaWidth(view.dpi) || py >= AreaHeight(view.dpi)) {
        return NO_TILE;
    }
    // The sum may run past the map's right edge: at 4x and 96 DPI, 4000 + 200 wraps to 104. y
    // needs no wrap, as originY stops an area's height short of the bottom.
    const int32_t x = (view.originX + px) % ZoomedMapWidth(view.zoom, view.dpi);
    const int32_t y = view.originY + py;
    return TileFromMapPoint(MapFromDpi(x / view.zoom, view.dpi),
                            MapFromDpi(y / view.zoom, view.dpi));
}

MapRect CellInArea(const PixelView& view, int32_t tile) {
    MapRect cell = ZoomedCell(tile, view.zoom, view.dpi);
    if (!IsValidTile(tile)) {
        return cell;
    }
    const int32_t width = ZoomedMapWidth(view.zoom, view.dpi);
    // The cell's centre to the right of the area's centre by less than half a turn.
    const int32_t centre = (cell.left + cell.right) / 2 - view.originX - AreaWidth(view.dpi) / 2;
    // Brings centre into -width / 2 .. width / 2 - 1; the added width offsets the negative
    // remainder % can give. With width 4096, originX 3800 and a cell at 0 .. 64, centre is -4280,
    // wrapped -184 and shift 296.
    const int32_t wrapped = ((centre % width) + width + width / 2) % width - width / 2;
    const int32_t shift = wrapped - centre - view.originX;
    cell.left += shift;
    cell.right += shift;
    cell.top -= view.originY;
    cell.bottom -= view.originY;
    return cell;
}
