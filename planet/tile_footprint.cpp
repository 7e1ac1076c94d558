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

// Along one axis of a tile: for each of its n pixels, the picture pixels it
// takes (as offsets into the span of picture coordinates the tile touches,
// before wrapping or clamping) and their weights, which add up to 1.
struct AxisTaps {
    int32_t spanStart = 0;
    int32_t spanLength = 0;
    std::vector<int32_t> first; // n + 1 entries: taps of pixel i are [first[i], first[i + 1])
    std::vector<int32_t> offset;
    std::vector<float> weight;
};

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
            const double centre = (a + b) / 2 - 0.5;
            const double k = std::floor(centre);
            const double f = centre - k;
            coordinate.push_back(static_cast<int64_t>(k));
            taps.weight.push_back(static_cast<float>(1 - f));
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

int32_t Clamp(int64_t k, int32_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(k, 0, size - 1));
}

int32_t Wrap(int64_t k, int32_t size) {
    const int64_t m = k % size;
    return static_cast<int32_t>(m < 0 ? m + size : m);
}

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
    return MakeAxisTaps(PictureY(frame, extents.latMax), PictureY(frame, extents.latMin),
                        TILE_PICTURE_SIDE);
}

struct Premultiplied {
    float r, g, b, a; // colour times alpha / 255, alpha 0 .. 255
};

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
    return e.lonMin + MAP_WEST >= bounds.west - DEGREE_SLACK &&
           e.lonMax + MAP_WEST <= bounds.east + DEGREE_SLACK &&
           e.latMin >= bounds.south - DEGREE_SLACK && e.latMax <= bounds.north + DEGREE_SLACK;
}

bool TileOverlapsBounds(const GeoBounds& bounds, int32_t tile) {
    const Extents e = TileExtents(tile);
    return e.lonMin + MAP_WEST < bounds.east - DEGREE_SLACK &&
           e.lonMax + MAP_WEST > bounds.west + DEGREE_SLACK &&
           e.latMin < bounds.north - DEGREE_SLACK && e.latMax > bounds.south + DEGREE_SLACK;
}

RowSpan PictureRowsOfMapRow(const PictureFrame& frame, int32_t row) {
    const AxisTaps taps = RowTaps(frame, row);
    const int32_t first = Clamp(taps.spanStart, frame.height);
    const int32_t last = Clamp(int64_t{taps.spanStart} + taps.spanLength - 1, frame.height);
    return {first, last + 1};
}

void ResampleTile(const PictureFrame& frame, const PictureBand& band, int32_t tile,
                  uint32_t* pixels) {
    const PictureRect rect = TilePictureRect(frame, tile);
    const AxisTaps across = MakeAxisTaps(rect.left, rect.right, TILE_PICTURE_SIDE);
    const AxisTaps down = MakeAxisTaps(rect.top, rect.bottom, TILE_PICTURE_SIDE);

    // The picture column of each column of the span, wrapped or clamped once.
    std::vector<int32_t> column(across.spanLength);
    for (int32_t c = 0; c < across.spanLength; ++c) {
        const int64_t k = int64_t{across.spanStart} + c;
        column[c] = frame.wraps ? Wrap(k, frame.width) : Clamp(k, frame.width);
    }
    static const std::array<float, 256> alphaScale = [] {
        std::array<float, 256> scale{};
        for (int32_t a = 0; a < 256; ++a) {
            scale[a] = static_cast<float>(a) / 255.0f; // 255 gives exactly 1
        }
        return scale;
    }();

    std::vector<Premultiplied> line(across.spanLength);
    for (int32_t j = 0; j < TILE_PICTURE_SIDE; ++j) {
        // Down first: the span's columns for tile row j.
        std::fill(line.begin(), line.end(), Premultiplied{0, 0, 0, 0});
        for (int32_t t = down.first[j]; t < down.first[j + 1]; ++t) {
            const int32_t y = Clamp(int64_t{down.spanStart} + down.offset[t], frame.height);
            const uint32_t* row =
                band.pixels.data() + static_cast<size_t>(y - band.firstRow) * band.width;
            const float w = down.weight[t];
            for (int32_t c = 0; c < across.spanLength; ++c) {
                const uint32_t p = row[column[c]];
                const uint32_t a = p >> 24;
                const float wa = w * alphaScale[a];
                line[c].r += wa * static_cast<float>((p >> 16) & 0xFF);
                line[c].g += wa * static_cast<float>((p >> 8) & 0xFF);
                line[c].b += wa * static_cast<float>(p & 0xFF);
                line[c].a += w * static_cast<float>(a);
            }
        }
        // Then across.
        uint32_t* out = pixels + static_cast<size_t>(j) * TILE_PICTURE_SIDE;
        for (int32_t i = 0; i < TILE_PICTURE_SIDE; ++i) {
            Premultiplied sum{0, 0, 0, 0};
            for (int32_t t = across.first[i]; t < across.first[i + 1]; ++t) {
                const Premultiplied& q = line[across.offset[t]];
                const float w = across.weight[t];
                sum.r += w * q.r;
                sum.g += w * q.g;
                sum.b += w * q.b;
                sum.a += w * q.a;
            }
            const auto channel = [](float v) {
                return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
            };
            const uint32_t a = channel(sum.a);
            if (sum.a <= 0) {
                out[i] = 0;
                continue;
            }
            const float unscale = 255.0f / sum.a;
            out[i] = a << 24 | channel(sum.r * unscale) << 16 | channel(sum.g * unscale) << 8 |
                     channel(sum.b * unscale);
        }
    }
}
