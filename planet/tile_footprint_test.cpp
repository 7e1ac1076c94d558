#include "planet/tile_sums.h"

#include "planet/planet_test_support.h"
#include "texture/dxt1_encode.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace planet_test;

namespace {

constexpr int32_t SIDE = TILE_PICTURE_SIDE;

// The band of picture rows that the tile's map row reads, cut from picture.
PictureBand BandOf(const PictureFrame& frame, const Pixels& picture, int32_t tile) {
    const int32_t row = TileMapRect(tile).top / ROW_PIXELS;
    const RowSpan span = PictureRowsOfMapRow(frame, row);
    PictureBand band;
    band.firstRow = span.first;
    band.rows = span.end - span.first;
    band.width = picture.width;
    band.pixels.assign(picture.data.begin() + static_cast<ptrdiff_t>(span.first) * picture.width,
                       picture.data.begin() + static_cast<ptrdiff_t>(span.end) * picture.width);
    return band;
}

std::vector<uint32_t> Resample(const PictureFrame& frame, const Pixels& picture, int32_t tile) {
    std::vector<uint32_t> pixels(static_cast<size_t>(SIDE) * SIDE);
    ResampleTile(frame, BandOf(frame, picture, tile), tile, pixels.data());
    return pixels;
}

// The bounds of the tile itself, as --bounds gives them.
GeoBounds BoundsOfTile(int32_t tile) {
    const Extents e = TileExtents(tile);
    return {e.lonMin - 180, e.latMin, e.lonMax - 180, e.latMax};
}

} // namespace

// 256 picture pixels a tile side: the tile is the picture's pixels unchanged.
TEST(TileFootprint, OnePicturePixelPerTilePixelIsTakenUnchanged) {
    const Pixels picture = NoisePicture(4096, 2048, 7);
    const PictureFrame frame = FrameOf(4096, 2048, {-45, -22.5, 45, 22.5});
    // Rows 12 .. 19 hold 64 tiles; the bounds hold 16 of each, from tile 24 on.
    for (const int32_t tile : {472 + 24, 472 + 39, 600 + 30, 1392 + 33}) {
        const std::vector<uint32_t> pixels = Resample(frame, picture, tile);
        const PictureRect rect = TilePictureRect(frame, tile);
        const auto left = static_cast<int32_t>(rect.left);
        const auto top = static_cast<int32_t>(rect.top);
        ASSERT_EQ(rect.right - rect.left, SIDE);
        int32_t wrong = 0;
        for (int32_t y = 0; y < SIDE; ++y) {
            for (int32_t x = 0; x < SIDE; ++x) {
                wrong += pixels[static_cast<size_t>(y) * SIDE + x] != picture.At(left + x, top + y);
            }
        }
        EXPECT_EQ(wrong, 0) << "tile " << tile;
    }
}

TEST(TileFootprint, BoundsTakeWholeTilesOnly) {
    const GeoBounds bounds{-45, -22.5, 45, 22.5};
    int32_t inside = 0;
    int32_t partly = 0;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        inside += TileInsideBounds(bounds, tile);
        partly += TileOverlapsBounds(bounds, tile) && !TileInsideBounds(bounds, tile);
    }
    EXPECT_EQ(inside, 8 * 16); // rows 12 .. 19, 16 of each row's 64 tiles
    EXPECT_EQ(partly, 0);      // the bounds follow tile edges
    // A degree more to the east touches one more tile in each of those rows.
    const GeoBounds wider{-45, -22.5, 46, 22.5};
    partly = 0;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        partly += TileOverlapsBounds(wider, tile) && !TileInsideBounds(wider, tile);
    }
    EXPECT_EQ(partly, 8);
}

// Longitude wraps at 180 degrees: the first tile of a row samples the
// picture's last column across its west edge, as its western neighbour
// does across its east edge, so the two meet without a seam.
TEST(TileFootprint, LongitudeWrapsAt180Degrees) {
    Pixels picture{128, 64, std::vector<uint32_t>(128 * 64, 0xFF0000FF)};
    for (int32_t y = 0; y < 64; ++y) {
        picture.data[static_cast<size_t>(y) * 128 + 127] = 0xFFFF0000; // the last column red
    }
    const PictureFrame world = FrameOf(128, 64, GeoBounds{});
    const int32_t first = RowFirstTile[12]; // column 0 of a row of 64: 2 picture pixels wide
    const int32_t last = first + 63;
    const std::vector<uint32_t> west = Resample(world, picture, first);
    const std::vector<uint32_t> east = Resample(world, picture, last);
    const uint32_t westEdge = west[static_cast<size_t>(128) * SIDE];
    const uint32_t eastEdge = east[static_cast<size_t>(128) * SIDE + SIDE - 1];
    EXPECT_GT(Channel(westEdge, 16), 100) << std::hex << westEdge; // red from across 180 W
    EXPECT_LT(Channel(eastEdge, 16), 255);
    // Half a picture pixel from the edge on either side: an even blend.
    EXPECT_NEAR(Channel(westEdge, 16) + Channel(eastEdge, 16), 255, 8);

    // A picture of a part of the world does not wrap: its edges extend.
    const PictureFrame part = FrameOf(128, 64, BoundsOfTile(first));
    EXPECT_EQ(Channel(Resample(part, picture, first)[0], 16), 0);
}

// Transparent pixels lend no colour to their neighbours.
TEST(TileFootprint, AveragesColourByAlpha) {
    Pixels picture{512, 512, std::vector<uint32_t>(512 * 512)};
    for (int32_t i = 0; i < 512 * 512; ++i) {
        picture.data[i] = (i % 2 == 0) ? 0xFF00FF00 : 0x00FF00FF; // opaque green, clear magenta
    }
    const int32_t tile = RowFirstTile[12];
    const std::vector<uint32_t> pixels =
        Resample(FrameOf(512, 512, BoundsOfTile(tile)), picture, tile);
    EXPECT_EQ(pixels[1000], 0x8000FF00u);
}

#ifndef _WIN32
// ImageMagick resamples the same rectangle: -scale is its area average, and
// -resize with the triangle filter its bilinear interpolation when enlarging,
// both with the edge pixels extended as a picture of exactly one tile has them.
TEST(TileFootprint, AgreesWithImageMagick) {
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    tileset_test::TempDir dir;
    struct Case {
        int32_t tile;
        int32_t width;
        int32_t height;
        const char* resize;
    };
    const Case cases[] = {
        {3, 1800, 337, "-scale 256x256!"},                                    // row of 12, shrunk
        {RowFirstTile[4] + 20, 700, 391, "-scale 256x256!"},                  // row of 36, shrunk
        {RowFirstTile[31] + 5, 611, 300, "-scale 256x256!"},                  // southern row of 12
        {RowFirstTile[13] + 40, 97, 61, "-filter Triangle -resize 256x256!"}, // row of 64, enlarged
        {RowFirstTile[5] + 2, 150, 45, "-filter Triangle -resize 256x256!"},  // row of 36, enlarged
    };
    for (const Case& c : cases) {
        const Pixels picture = NoisePicture(c.width, c.height, static_cast<uint32_t>(c.tile));
        const std::vector<uint32_t> ours =
            Resample(FrameOf(c.width, c.height, BoundsOfTile(c.tile)), picture, c.tile);
        WriteRgba(dir / "in.rgba", picture);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_TRUE(Convert("-size " + size + " -depth 8 rgba:" + dir / "in.rgba" + " " + c.resize +
                            " -depth 8 rgba:" + dir / "out.rgba"));
        const Pixels theirs = ReadRgba(dir / "out.rgba", SIDE, SIDE);
        int32_t worst = 0;
        for (size_t i = 0; i < ours.size() && i < theirs.data.size(); ++i) {
            for (int shift : {24, 16, 8, 0}) {
                worst = std::max(
                    worst, std::abs(Channel(ours[i], shift) - Channel(theirs.data[i], shift)));
            }
        }
        EXPECT_LE(worst, 1) << "tile " << c.tile << " from " << size << ", " << c.resize;
    }
}
#endif
