#include "texture/thumbnail.h"

#include "texture/texture_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace texture_test;

int WorstChannelDifference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
    }
    return worst;
}

// Every size a map cell can have and then some: the whole picture, upscaled,
// one pixel, one row, sizes that straddle every block. Along an axis whose
// target is at most a quarter of the picture, the reference averages the
// picture's 4 x 4 block means; along the others, its pixels.
TEST(ThumbnailTest, MatchesTheAreaAverageOfTheDecodedPicture) {
    const struct {
        int32_t width;
        int32_t height;
    } sizes[] = {{15, 15},   {84, 15}, {85, 15}, {27, 15}, {1, 1},
                 {256, 256}, {64, 64}, {3, 200}, {300, 7}, {512, 512}};
    for (const char* name : {"earth", "noise", "wide"}) {
        const Bytes image = ReadFileBytes(TestDataPath(std::string(name) + ".dds"));
        ASSERT_EQ(image.size(), TILE_IMAGE_BYTES) << name;
        const PictureSize size = TilePictureSize(ReadDdsHeader(image.data()));
        std::vector<uint32_t> decoded(65536);
        DecodeTileImage(image.data(), decoded.data());
        for (const auto& target : sizes) {
            const std::vector<Premultiplied> picture = ReferencePicture(
                decoded, size, target.width <= size.width / 4, target.height <= size.height / 4);
            std::vector<uint32_t> thumbnail(static_cast<size_t>(target.width) * target.height);
            MakeThumbnail(image.data(), target.width, target.height, thumbnail.data());
            for (int32_t y = 0; y < target.height; ++y) {
                for (int32_t x = 0; x < target.width; ++x) {
                    const uint32_t expected =
                        ReferenceAverage(picture, size, target.width, target.height, x, y);
                    const uint32_t actual = thumbnail[static_cast<size_t>(y) * target.width + x];
                    // Integer rounding against doubles: at most one step apart.
                    ASSERT_LE(WorstChannelDifference(actual, expected), 1)
                        << name << " " << target.width << "x" << target.height << " at " << x << ","
                        << y << ": " << std::hex << actual << " vs " << expected;
                }
            }
        }
    }
}

TEST(ThumbnailTest, AtFullSizeItIsThePictureItself) {
    const Bytes image = ReadFileBytes(TestDataPath("noise.dds"));
    ASSERT_EQ(image.size(), TILE_IMAGE_BYTES);
    std::vector<uint32_t> picture(65536);
    std::vector<uint32_t> thumbnail(65536);
    DecodeTileImage(image.data(), picture.data());
    MakeThumbnail(image.data(), 256, 256, thumbnail.data());
    EXPECT_EQ(thumbnail, picture);
}

// Left half of every block red, right half transparent: one pixel per block
// comes out red at half alpha, not a darkened red.
TEST(ThumbnailTest, TransparentPixelsAddCoverageNotColour) {
    const int halves[16] = {0, 0, 3, 3, 0, 0, 3, 3, 0, 0, 3, 3, 0, 0, 3, 3};
    const Bytes image = MakeTileImage({}, MakeBlock(0xF800, 0xF800, halves));
    uint32_t pixel = 0;
    MakeThumbnail(image.data(), 1, 1, &pixel);
    EXPECT_EQ(pixel, 0x80FF0000u);

    const Bytes clear = MakeTileImage(
        {}, MakeBlock(0x0000, 0x0001, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
    std::vector<uint32_t> cells(15 * 15, 0x12345678);
    MakeThumbnail(clear.data(), 15, 15, cells.data());
    for (uint32_t cell : cells) {
        EXPECT_EQ(cell, 0u);
    }
}

TEST(ThumbnailTest, ABadHeaderIsScaledFrom256By256) {
    // The header says 512 x 128 but the FourCC is wrong: the blocks make a
    // 256 x 256 picture whose top half is white and bottom half black.
    Bytes image =
        MakeTileImage({.width = 512, .height = 128, .fourCC = 0}, MakeBlock(0x0000, 0x0000, {}));
    for (size_t n = 0; n < TILE_BLOCK_COUNT / 2; ++n) {
        image[TILE_HEADER_BYTES + n * 8] = 0xFF;
        image[TILE_HEADER_BYTES + n * 8 + 1] = 0xFF;
    }
    uint32_t pixels[2];
    MakeThumbnail(image.data(), 1, 2, pixels);
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[1], 0xFF000000u);
}

} // namespace
