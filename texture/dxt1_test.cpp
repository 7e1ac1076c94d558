/*
 * Exercises the DXT1 decoder on blocks with worked-out pixels, on tiles compared with reference
 * PNGs, and on a generated tile whose colours reveal where each block landed. Blocks and tiles
 * come from the support helpers or the test data, go through the decoder, and are compared as
 * 32-bit pixels with alpha in the top byte, then red, green and blue. The stb_image function
 * bodies are compiled in here, so a second source in the same binary that defines the same macro
 * would cause duplicate symbols.
 */
#include "texture/dxt1.h"

#include "texture/texture_test_support.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace texture_test;

// Every row of the block reads 0, 1, 2, 3, so pixel p has index p % 4.
constexpr int INDICES_0123[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

struct BlockCase {
    const char* what;
    uint16_t c0;
    uint16_t c1;
    uint32_t expected[4]; // the pixels of indices 0, 1, 2, 3
};

// Thirds, with red 8 and 0: (2 * 8 + 0) / 3 = 5.33 gives 5, and 8 / 3 = 2.67 gives 3. Midpoint,
// with blue 8 and 255: 131.5 gives 132, or 0x84.
TEST(Dxt1Test, DecodesHandMadeBlocksOfBothModes) {
    const BlockCase cases[] = {
        // 565 widening repeats the top bits: 31 -> 255, 16 -> 132, 1 -> 8 (5 bits), 2 -> 8 (6
        // bits).
        {"four colours, red to blue",
         0xF800,
         0x001F,
         {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
        {"four colours, thirds round to nearest",
         0x0800,
         0x0000,
         {0xFF080000, 0xFF000000, 0xFF050000, 0xFF030000}},
        {"four colours, every channel",
         0x8410,
         0x0841,
         {0xFF848284, 0xFF080808, 0xFF5B595B, 0xFF313131}},
        {"three colours, transparent black for index 3",
         0x0000,
         0x0800,
         {0xFF000000, 0xFF080000, 0xFF040000, 0x00000000}},
        {"three colours, midpoint rounds half up",
         0x0001,
         0xFFFF,
         {0xFF000008, 0xFFFFFFFF, 0xFF808084, 0x00000000}},
        // Equal colours are not four-colour in DXT1 (although the tile
        // description counts them with the blocks whose first is not less).
        {"equal colours", 0x1234, 0x1234, {0xFF1045A5, 0xFF1045A5, 0xFF1045A5, 0x00000000}},
        {"equal colours, both zero", 0x0000, 0x0000, {0xFF000000, 0xFF000000, 0xFF000000, 0}},
    };
    for (const BlockCase& c : cases) {
        const Bytes block = MakeBlock(c.c0, c.c1, INDICES_0123);
        uint32_t pixels[16];
        DecodeDxt1Block(block.data(), pixels);
        for (int p = 0; p < 16; ++p) {
            EXPECT_EQ(pixels[p], c.expected[p % 4]) << c.what << ", pixel " << p;
        }
        // The comparison is strict, so the two equal-colour cases expect false here.
        EXPECT_EQ(IsFourColourBlock(block.data()), c.c0 > c.c1) << c.what;
    }
}

TEST(Dxt1Test, PixelsFollowTheirIndicesRowByRow) {
    // The first row is reversed and the others differ from it, so swapped rows or a wrong bit
    // order would show. With 0xFFFF above 0x0000 the block has four distinct colours, and no two
    // indices can be confused.
    const int indices[16] = {3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 2, 3};
    const Bytes block = MakeBlock(0xFFFF, 0x0000, indices);
    uint32_t palette[4];
    Dxt1Palette(block.data(), palette);
    uint32_t pixels[16];
    DecodeDxt1Block(block.data(), pixels);
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(pixels[p], palette[indices[p]]) << "pixel " << p;
    }
}

struct Png {
    int width = 0;
    int height = 0;
    // The deleter is a plain function pointer, so the initialiser has to supply it.
    std::unique_ptr<uint8_t, decltype(&stbi_image_free)> rgba{nullptr, stbi_image_free};
};

Png ReadPng(const std::string& path) {
    Png png;
    int channels = 0;
    // The final 4 forces RGBA output whatever the file stores. A failed load leaves the pointer
    // null, which the caller asserts on.
    png.rgba.reset(stbi_load(path.c_str(), &png.width, &png.height, &channels, 4));
    return png;
}

// ImageMagick wrote these tiles and decoded them; the decoder must agree to
// the last bit on the two colours of every block and on transparency, and
// within 1 on the interpolated colours, whose rounding differs among decoders.
TEST(Dxt1Test, AgreesWithImageMagicksDecoding) {
    for (const char* name : {"earth", "noise", "wide"}) {
        const Bytes image = ReadFileBytes(TestDataPath(std::string(name) + ".dds"));
        // The size is checked before the header and blocks are read through raw pointers.
        ASSERT_EQ(image.size(), TILE_IMAGE_BYTES) << name;
        const Png golden = ReadPng(TestDataPath(std::string(name) + ".png"));
        ASSERT_TRUE(golden.rgba) << name;
        const PictureSize size = TilePictureSize(ReadDdsHeader(image.data()));
        ASSERT_EQ(size.width, golden.width) << name;
        ASSERT_EQ(size.height, golden.height) << name;

        std::vector<uint32_t> pixels(65536);
        DecodeTileImage(image.data(), pixels.data());
        int worst = 0;
        for (int32_t y = 0; y < size.height; ++y) {
            for (int32_t x = 0; x < size.width; ++x) {
                const uint8_t* rgba = golden.rgba.get() + 4 * (y * size.width + x);
                const uint32_t pixel = pixels[static_cast<size_t>(y) * size.width + x];
                // Which palette entry the pixel came from decides the tolerance.
                const int32_t block = (y / 4) * (size.width / 4) + x / 4;
                const uint8_t* bytes = image.data() + TILE_HEADER_BYTES + block * 8;
                // Indices take two bits each, lowest first, after the four colour bytes. For x =
                // 5, y = 2 this is 2 * (2 * 4 + 1) = 18, so the index sits in byte 6, shifted by
                // 2.
                const int bit = 2 * ((y % 4) * 4 + x % 4);
                const int index = (bytes[4 + bit / 8] >> (bit % 8)) & 3;
                // Index 2 is a blend in both modes, while index 3 is one only with four colours;
                // otherwise it is transparent black and must match exactly.
                const bool interpolated = index == 2 || (index == 3 && IsFourColourBlock(bytes));
                const int tolerance = interpolated ? 1 : 0;
                ASSERT_EQ(Channel(pixel, 24), rgba[3]) << name << " at " << x << "," << y;
                const int red = std::abs(Channel(pixel, 16) - rgba[0]);
                const int green = std::abs(Channel(pixel, 8) - rgba[1]);
                const int blue = std::abs(Channel(pixel, 0) - rgba[2]);
                ASSERT_LE(std::max({red, green, blue}), tolerance)
                    << name << " at " << x << "," << y << " index " << index;
                worst = std::max({worst, red, green, blue});
            }
        }
        EXPECT_LE(worst, 1) << name;
    }
}

TEST(Dxt1Test, ABadHeaderLaysTheBlocksOutAs256By256) {
    // Block n gets colour0 = n, so each block tells where it landed.
    Bytes image = MakeTileImage({.width = 0, .height = 0}, Bytes(8, 0));
    for (uint32_t n = 0; n < TILE_BLOCK_COUNT; ++n) {
        // The factor 16 keeps colours distinct within 16 bits, up to 4095 * 16 = 65520. Colour 1
        // and the indices stay zero, so each pixel shows colour 0.
        const uint16_t colour = static_cast<uint16_t>(n * 16);
        image[TILE_HEADER_BYTES + n * 8] = static_cast<uint8_t>(colour);
        image[TILE_HEADER_BYTES + n * 8 + 1] = static_cast<uint8_t>(colour >> 8);
    }
    std::vector<uint32_t> pixels(65536);
    DecodeTileImage(image.data(), pixels.data());
    for (uint32_t n : {0u, 1u, 63u, 64u, 4095u}) {
        // Samples the last pixel of block n with 64 blocks to a row: 63 ends the first row at
        // (255, 3), and 64 starts the second at (3, 7).
        const uint32_t x = n % 64 * 4 + 3;
        const uint32_t y = n / 64 * 4 + 3;
        EXPECT_EQ(pixels[y * 256 + x], ExpandRgb565(static_cast<uint16_t>(n * 16))) << n;
    }
}

TEST(Dxt1Test, CountsBlocksOfEachMode) {
    const Bytes image = ReadFileBytes(TestDataPath("noise.dds"));
    ASSERT_EQ(image.size(), TILE_IMAGE_BYTES);
    const BlockModeCounts counts = CountBlockModes(image.data());
    // Counted by hand from the file with a script: colour0 > colour1.
    EXPECT_EQ(counts.fourColour, 2094);
    // Together the two counts make 4096, the blocks of a 256 by 256 tile.
    EXPECT_EQ(counts.threeColour, 2002);
    const Bytes equal = MakeTileImage({}, MakeBlock(0x1234, 0x1234, INDICES_0123));
    EXPECT_EQ(CountBlockModes(equal.data()).threeColour, 4096);
}

} // namespace
