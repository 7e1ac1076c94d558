/*
 * Turns tile numbers into places in an equirectangular picture, and those into weighted lists of
 * the picture pixels to read. Degrees become picture coordinates first, then each axis is split
 * into taps apart from the other. The rows to load for a map row come from the same taps as the
 * resampling down, so the two agree. Coordinates may lie outside the picture until they are
 * clamped or wrapped.
 */
#include "planet/tile_footprint.h"

#include "grid/tile_grid.h"
#include "texture/dxt1_encode.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Tile edges that lie on the bounds in exact arithmetic may miss them by a
// rounding error in degrees.
constexpr double DEGREE_SLACK = 1e-9;

// Map longitudes run 0 .. 360 from the map's left edge at 180 degrees west.
constexpr double MAP_WEST = -180;

// Adding MAP_WEST turns a map longitude into a geographic one, as the bounds hold. In a world
// picture 128 wide, map longitude 180 lands at (0 + 180) * 128 / 360 = 64.
double PictureX(const PictureFrame& frame, double mapLongitude) {
    const GeoBounds& b = frame.bounds;
    return (mapLongitude + MAP_WEST - b.west) * frame.width / (b.east - b.west);
}

double PictureY(const PictureFrame& frame, double latitude) {
    const GeoBounds& b = frame.bounds;
    return (b.north - latitude) * frame.height / (b.north - b.south);
}

// The picture rows that the tiles of a map row read: all of them span the
// same latitudes.
AxisTaps RowTaps(const PictureFrame& frame, int32_t row) {
    const Extents extents = TileExtents(RowFirstTile[row]);
    // latMax comes first because picture rows run south; swapped, the length would be negative.
    return MakeAxisTaps(PictureY(frame, extents.latMax), PictureY(frame, extents.latMin),
                        TILE_PICTURE_SIDE);
}

} // namespace

PictureFrame FrameOf(int32_t width, int32_t height, const GeoBounds& bounds) {
    PictureFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bounds = bounds;
    frame.wraps = bounds.east - bounds.west >= 360 - DEGREE_SLACK;
    return frame;
}

PictureRect TilePictureRect(const PictureFrame& frame, int32_t tile) {
    const Extents e = TileExtents(tile);
    return {PictureX(frame, e.lonMin), PictureY(frame, e.latMax), PictureX(frame, e.lonMax),
            PictureY(frame, e.latMin)};
}

bool TileInsideBounds(const GeoBounds& bounds, int32_t tile) {
    const Extents e = TileExtents(tile);
    // The slack widens the bounds here, so a tile whose edge lies on them still counts as inside.
    return e.lonMin + MAP_WEST >= bounds.west - DEGREE_SLACK &&
           e.lonMax + MAP_WEST <= bounds.east + DEGREE_SLACK &&
           e.latMin >= bounds.south - DEGREE_SLACK && e.latMax <= bounds.north + DEGREE_SLACK;
}

bool TileOverlapsBounds(const GeoBounds& bounds, int32_t tile) {
    const Extents e = TileExtents(tile);
    // Here the slack narrows the bounds: a tile that only shares an edge with them does not
    // overlap.
    return e.lonMin + MAP_WEST < bounds.east - DEGREE_SLACK &&
           e.lonMax + MAP_WEST > bounds.west + DEGREE_SLACK &&
           e.latMin < bounds.north - DEGREE_SLACK && e.latMax > bounds.south + DEGREE_SLACK;
}

RowSpan PictureRowsOfMapRow(const PictureFrame& frame, int32_t row) {
    const AxisTaps taps = RowTaps(frame, row);
    // Interpolation can reach past the picture's edge, so both ends are clamped: 4 rows from -1
    // give first 0 and last 2, hence [0, 3).
    const int32_t first = ClampCoordinate(taps.spanStart, frame.height);
    const int32_t last =
        ClampCoordinate(int64_t{taps.spanStart} + taps.spanLength - 1, frame.height);
    return {first, last + 1};
}

RowSpan PictureRowsOfTile(const PictureFrame& frame, int32_t tile) {
    return PictureRowsOfMapRow(frame, TilePlaceOf(tile).row);
}

// n must be at least 1, as the span is taken from a list that may not be empty. Shrinking 0 .. 3
// to n = 2, pixel 0 covers 0 .. 1.5 and takes pixels 0 and 1 with weights 2/3 and 1/3.
AxisTaps MakeAxisTaps(double start, double end, int32_t n) {
    std::vector<int64_t> coordinate;
    AxisTaps taps;
    const double length = end - start;
    const bool shrink = length >= n; // a tile pixel covers at least one picture pixel
    for (int32_t i = 0; i < n; ++i) {
        taps.first.push_back(static_cast<int32_t>(coordinate.size()));
        // Exact where the edges are whole numbers: a picture with exactly one
        // pixel per tile pixel passes through unchanged.
        const double a = start + length * i / n;
        // The same formula as the next pixel's a, so footprints meet without gap or overlap.
        const double b = start + length * (i + 1) / n;
        if (shrink) {
            for (double k = std::floor(a); k < b; k += 1) {
                const double overlap = std::min(b, k + 1) - std::max(a, k);
                if (overlap > 0) {
                    coordinate.push_back(static_cast<int64_t>(k));
                    taps.weight.push_back(static_cast<float>(overlap / (b - a)));
                }
            }
        } else {
            // Pixel k has its centre at k + 0.5, hence the half taken off. Enlarging 0 .. 2 to
            // 256, the first centre is about -0.496, which blends pixels -1 and 0.
            const double centre = (a + b) / 2 - 0.5;
            const double k = std::floor(centre);
            const double f = centre - k;
            coordinate.push_back(static_cast<int64_t>(k));
            taps.weight.push_back(static_cast<float>(1 - f));
            // A tap of weight 0 would only lengthen the span.
            if (f > 0) {
                coordinate.push_back(static_cast<int64_t>(k) + 1);
                taps.weight.push_back(static_cast<float>(f));
            }
        }
    }
    taps.first.push_back(static_cast<int32_t>(coordinate.size()));
    const auto [low, high] = std::minmax_element(coordinate.begin(), coordinate.end());
    taps.spanStart = static_cast<int32_t>(*low);
    taps.spanLength = static_cast<int32_t>(*high - *low + 1);
    for (int64_t c : coordinate) {
        taps.offset.push_back(static_cast<int32_t>(c - taps.spanStart));
    }
    return taps;
}

AxisTaps TileTapsAcross(const PictureFrame& frame, int32_t tile) {
    const PictureRect rect = TilePictureRect(frame, tile);
    return MakeAxisTaps(rect.left, rect.right, TILE_PICTURE_SIDE);
}

AxisTaps TileTapsDown(const PictureFrame& frame, int32_t tile) {
    return RowTaps(frame, TilePlaceOf(tile).row);
}

int32_t ClampCoordinate(int64_t k, int32_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(k, 0, size - 1));
}

int32_t WrapCoordinate(int64_t k, int32_t size) {
    // The remainder takes the sign of k: for size 128, -1 gives -1 and then 127.
    const int64_t m = k % size;
    return static_cast<int32_t>(m < 0 ? m + size : m);
}
