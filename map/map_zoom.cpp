#include "map/map_zoom.h"

#include <algorithm>
#include <cmath>

namespace {

// x brought into 0 .. 1 (a turn of the map).
double Wrap(double x) {
    const double wrapped = x - std::floor(x);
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

MapPoint AreaToMap(const MapView& view, double px, double py, int32_t width, int32_t height) {
    MapPoint point;
    point.x = Wrap(view.topLeft.x + px / (static_cast<double>(width) * view.zoom));
    point.y = view.topLeft.y + py / (static_cast<double>(height) * view.zoom);
    return point;
}

void MapToArea(const MapView& view, MapPoint point, int32_t width, int32_t height, double& px,
               double& py) {
    px = Wrap(point.x - view.topLeft.x) * width * view.zoom;
    py = (point.y - view.topLeft.y) * height * view.zoom;
}

MapView ZoomAbout(const MapView& view, int32_t zoom, double px, double py, int32_t width,
                  int32_t height) {
    const MapPoint under = AreaToMap(view, px, py, width, height);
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
