// Where the tiles lie in a picture of the world or of a part of it, and how a
// tile's pixels are resampled from the picture's. The picture is
// equirectangular: its columns run evenly from the bounds' west to their east,
// its rows from their north to their south. Tile pixel (i, j) covers the
// (i, j)-th of 256 x 256 equal parts of the tile's longitude and latitude
// rectangle (TileExtents), row 0 north and column 0 west. Along each axis a
// tile pixel is the area average of the picture pixels under its footprint
// when the footprint is at least one picture pixel long, else the bilinear
// interpolation at the footprint's centre (pixel centres aligned). A picture
// of the whole circle of longitudes wraps around at 180 degrees; otherwise,
// and at the poles, the outer pixels extend. Colours are averaged weighted by
// their alpha, so transparent pixels lend no colour.
#pragma once

#include "planet/make_tile_set.h"

#include <cstdint>
#include <vector>

// The picture's place in the world.
struct PictureFrame {
    int32_t width = 0;
    int32_t height = 0;
    GeoBounds bounds;
    bool wraps = false; // the picture spans all 360 degrees of longitude
};

PictureFrame FrameOf(int32_t width, int32_t height, const GeoBounds& bounds);

// The tile's rectangle in picture pixels (x right, y down; may lie beyond the
// picture's sides where it wraps).
struct PictureRect {
    double left;
    double top;
    double right;
    double bottom;
};
PictureRect TilePictureRect(const PictureFrame& frame, int32_t tile);

// True when the tile's whole rectangle lies inside the bounds; partly when it
// overlaps them with a positive area.
bool TileInsideBounds(const GeoBounds& bounds, int32_t tile);
bool TileOverlapsBounds(const GeoBounds& bounds, int32_t tile);

// The picture rows [first, end) that resampling the tiles of map row `row` reads.
struct RowSpan {
    int32_t first;
    int32_t end;
};
RowSpan PictureRowsOfMapRow(const PictureFrame& frame, int32_t row);

// The picture rows [first, end) that resampling the tile reads: those of its map row.
RowSpan PictureRowsOfTile(const PictureFrame& frame, int32_t tile);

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

// The taps of n pixels evenly over picture coordinates start .. end. The
// caller keeps end - start within a few picture sizes (a tile wholly inside
// the bounds): the taps take about n + (end - start) entries.
AxisTaps MakeAxisTaps(double start, double end, int32_t n);

// The taps of the tile's pixels across (picture columns) and down (picture rows).
AxisTaps TileTapsAcross(const PictureFrame& frame, int32_t tile);
AxisTaps TileTapsDown(const PictureFrame& frame, int32_t tile);

// A picture coordinate of the span folded into the picture: wrapped around
// the circle of longitudes, or clamped to the outer pixels.
int32_t ClampCoordinate(int64_t k, int32_t size);
int32_t WrapCoordinate(int64_t k, int32_t size);
