/*
 * Checks the DXT1 encoder by a round trip: 0xAARRGGBB pixels are encoded, the bytes are decoded
 * with the program's own decoder, and the result is held against the source by largest channel
 * error or by summed squared error. Both measures look at colour alone, so the tests with
 * transparent pixels check alpha or the whole transparent word separately. Block tests cover the
 * mode rule and its edge cases, while tile tests cover the header, block order and counts. Two
 * yardsticks come from outside: stb_dxt called directly, and ImageMagick run through the shell
 * with files in a temporary directory, in tests that are skipped where it is not installed.
 */
#include "texture/dxt1_encode.h"

#include "fileio/little_endian.h"
#include "texture/dxt1.h"
#include "texture/texture_test_support.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

// stb_dxt on its own, as the yardstick the refinement must never fall below.
#include "texture/stb_dxt_static.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace texture_test;

using Block = std::array<uint32_t, 16>;
using Picture = std::vector<uint32_t>;

// Alpha 0xFF in place; OR-ed onto a pixel it makes it opaque whatever alpha it had.
constexpr uint32_t OPAQUE = 0xFF000000;
constexpr int SIDE = TILE_PICTURE_SIDE;

// The channels are shifted in without a mask, so each must already lie in 0..255: 256 in blue
// would set the lowest bit of green, and a negative value would overwrite the channels above it.
uint32_t Rgb(int r, int g, int b) {
    return OPAQUE | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Uses the encoder's own threshold, so alpha 127 counts as transparent and 128 as opaque.
bool IsTransparentPixel(uint32_t pixel) {
    return (pixel >> 24) < ALPHA_OPAQUE_MIN;
}

// Alpha plays no part here: a pixel that wrongly came back as transparent black would only show as
// a colour error, and for a black source not at all. Callers that care compare alpha as well.
int WorstChannel(uint32_t a, uint32_t b) {
    return std::max({std::abs(Channel(a, 16) - Channel(b, 16)),
                     std::abs(Channel(a, 8) - Channel(b, 8)),
                     std::abs(Channel(a, 0) - Channel(b, 0))});
}

// Sums over red, green and blue without dividing by the count, so that results of several blocks
// or pictures can simply be added up. Alpha is left out.
double SquaredError(const uint32_t* a, const uint32_t* b, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        for (int shift : {16, 8, 0}) {
            const double d = Channel(a[i], shift) - Channel(b[i], shift);
            sum += d * d;
        }
    }
    return sum;
}

// Photograph-like content without a file: smooth waves of colour with
// deterministic noise, so every block holds a spread of colours.
Picture PatternPicture(uint32_t seed) {
    Picture picture(static_cast<size_t>(SIDE) * SIDE);
    // Unsigned arithmetic wraps by definition, so a seed gives the same noise on every platform
    // and a failing block number can be reproduced.
    uint32_t random = seed * 2654435761u + 1;
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            random = random * 1664525u + 1013904223u;
            // The top four bits give 0..15, so the noise runs from -8 to 7.
            const int noise = static_cast<int>(random >> 28) - 8;
            const double u = x / 40.0;
            const double v = y / 25.0;
            // Red stays within 20..235, green within 31..226 and blue within 36..163 even with the
            // noise added, so the clamp below does not flatten any wave; it keeps the precondition
            // of Rgb if the amplitudes are changed.
            const int r = static_cast<int>(128 + 100 * std::sin(u + v)) + noise;
            const int g = static_cast<int>(128 + 90 * std::cos(u * 0.7 - v)) - noise;
            const int b = static_cast<int>(100 + 60 * std::sin(u * 1.3) * std::cos(v)) + noise / 2;
            picture[static_cast<size_t>(y) * SIDE + x] =
                Rgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return picture;
}

// Cuts block n out in the order in which EncodeTileImage writes them, 64 to a row: n = 65 starts
// at column 4, row 4. Pixel p of the block is at column p % 4 and row p / 4, as EncodeDxt1Block
// expects.
Block BlockAt(const Picture& picture, int n) {
    Block block;
    const int left = n % (SIDE / 4) * 4;
    const int top = n / (SIDE / 4) * 4;
    for (int p = 0; p < 16; ++p) {
        block[p] = picture[static_cast<size_t>(top + p / 4) * SIDE + left + p % 4];
    }
    return block;
}

TEST(Dxt1EncodeTest, WritesTheHeaderOfA256By256Dxt1ImageWithoutMipmaps) {
    // The dwords of the 128 bytes that are not 0, by byte offset.
    const std::pair<size_t, uint32_t> golden[] = {
        {0, 0x20534444},  // "DDS "
        {4, 124},         // header size
        {8, 0x81007},     // caps, height, width, pixel format, linear size
        {12, 256},        // height
        {16, 256},        // width
        {20, 32768},      // linear size: 4096 blocks of 8 bytes
        {76, 32},         // pixel format size
        {80, 0x4},        // the pixel format is a FourCC
        {84, 0x31545844}, // "DXT1"
        {108, 0x1000},    // a texture
    };
    // Starting from zeros makes the comparison cover the dwords missing from the list too: they
    // have to be 0.
    Bytes expected(TILE_HEADER_BYTES, 0);
    for (const auto& [offset, value] : golden) {
        PutUint32(expected, offset, value);
    }
    // The filler is not zero, so a byte that the writer skips differs from the expected header
    // instead of passing by luck.
    Bytes header(TILE_HEADER_BYTES, 0xCD);
    WriteTileDdsHeader(header.data());
    EXPECT_EQ(header, expected);

    // Reads the bytes back through the program's own parser, which ties the writer to the reader
    // that DecodeTileImage relies on for the picture's size.
    const DdsHeader read = ReadDdsHeader(header.data());
    EXPECT_TRUE(read.isTileDxt1);
    EXPECT_EQ(read.width, 256u);
    EXPECT_EQ(read.height, 256u);
    EXPECT_EQ(read.mipMapCount, 0u);
    EXPECT_EQ(FourCCText(read.fourCC), "DXT1");

    // A whole tile image starts with the same bytes, whatever was there before.
    const Picture picture = PatternPicture(1);
    Bytes image(TILE_IMAGE_BYTES, 0xCD);
    EncodeTileImage(picture.data(), image.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
}

// One block given by a formula: pixel is called with the column and row inside the block, both
// 0..3.
struct ModeCase {
    const char* what;
    std::function<uint32_t(int x, int y)> pixel;
    int tolerance; // the largest channel error allowed on an opaque pixel
};

TEST(Dxt1EncodeTest, OpaqueBlocksAreFourColourAndBlocksWithTransparencyThreeColour) {
    // The inner lambda holds the colour by value because it is stored in a ModeCase and called
    // long after flat has returned.
    const auto flat = [](uint32_t colour) { return [colour](int, int) { return colour; }; };
    // Tolerance 0 is possible where the palette can hit the colour exactly. Channels of 0 and 255
    // survive the 565 widening, and when a flat block's endpoints are equal, black gets the
    // colours 1 and 0 and white 0xFFFF and 0xFFFE, so one index still gives the exact colour. The
    // grey ramp is exact as well: between 255 and 0 the decoder's thirds are (510 + 1) / 3 = 170
    // and (255 + 1) / 3 = 85.
    const ModeCase cases[] = {
        {"flat black", flat(Rgb(0, 0, 0)), 0},
        {"flat white", flat(Rgb(255, 255, 255)), 0},
        {"flat mid grey", flat(Rgb(128, 128, 128)), 1},
        {"flat red", flat(Rgb(255, 0, 0)), 0},
        {"flat green", flat(Rgb(0, 255, 0)), 0},
        {"flat blue", flat(Rgb(0, 0, 255)), 0},
        {"flat colour off the 565 grid", flat(Rgb(123, 45, 67)), 1},
        {"alpha 128 is opaque", flat(0x80336699), 1},
        {"grey ramp across", [](int x, int) { return Rgb(x * 85, x * 85, x * 85); }, 0},
        // Four levels on a line through colour space, two on the diagonal.
        {"colour ramp along the diagonal",
         [](int x, int y) {
             // x + y runs from 0 to 6, so t takes the levels 0 to 3, from (24, 200, 90) to (216,
             // 56, 138).
             const int t = (x + y) / 2;
             return Rgb(24 + 64 * t, 200 - 48 * t, 90 + 16 * t);
         },
         6},
        {"two colours in stripes",
         [](int, int y) { return y % 2 ? Rgb(200, 30, 40) : Rgb(10, 90, 220); }, 4},
        // Three levels by column: the endpoints and their midpoint.
        {"one transparent pixel in a ramp",
         [](int x, int y) {
             // Columns 0 to 3 give t = 0, 1, 1, 2. The transparent pixel has alpha 127, the
             // highest that still counts as transparent, and a green far from the ramp: had it
             // taken part in the fit, it would pull the endpoints away from the opaque pixels.
             const int t = (x + 1) / 2;
             return x == 1 && y == 2 ? 0x7F00FF00 : Rgb(40 + 80 * t, 40, 215 - 80 * t);
         },
         6},
        {"white with a transparent corner",
         [](int x, int y) { return x + y == 0 ? 0x00FFFFFF : Rgb(255, 255, 255); }, 0},
        {"black with a transparent corner",
         [](int x, int y) { return x + y == 6 ? 0x00000000 : Rgb(0, 0, 0); }, 0},
        {"grey with alpha 127 in a row",
         [](int, int y) { return y == 3 ? 0x7F808080 : Rgb(128, 128, 128); }, 2},
        {"two colours and holes",
         [](int x, int y) {
             // Holes lie on the diagonals where x + y is 0, 3 or 6; the remaining pixels have one
             // colour in the left half and another in the right.
             return (x + y) % 3 == 0 ? 0x10FF00FF : x < 2 ? Rgb(250, 200, 10) : Rgb(20, 60, 140);
         },
         4},
        {"every pixel transparent", [](int x, int y) { return 0x7FFFFFFFu - x - 4u * y; }, 0},
    };
    // The wholly transparent case takes at most 15 off 0x7FFFFFFF, so its alpha stays 127 while
    // the colours vary. It reaches the encoder's branch without opaque pixels, where there is no
    // mean to compute and the endpoints are the fixed pair 0 and 1.
    for (const ModeCase& c : cases) {
        Block pixels;
        bool anyTransparent = false;
        for (int p = 0; p < 16; ++p) {
            pixels[p] = c.pixel(p % 4, p / 4);
            anyTransparent = anyTransparent || IsTransparentPixel(pixels[p]);
        }
        uint8_t block[8];
        EncodeDxt1Block(pixels.data(), block);
        const uint16_t colour0 = ReadLittleUint16(block);
        const uint16_t colour1 = ReadLittleUint16(block + 2);
        // The raw endpoints are compared strictly because IsFourColourBlock alone would let equal
        // ones pass as three-colour mode, which the encoder promises not to write.
        if (anyTransparent) {
            EXPECT_LT(colour0, colour1) << c.what;
        } else {
            EXPECT_GT(colour0, colour1) << c.what;
        }
        EXPECT_EQ(IsFourColourBlock(block), !anyTransparent) << c.what;
        Block decoded;
        DecodeDxt1Block(block, decoded.data());
        for (int p = 0; p < 16; ++p) {
            // A transparent pixel must decode to 0 as a whole word, whatever colour it had under
            // its alpha. For an opaque one, alpha is checked apart from the colour, since
            // WorstChannel does not see it.
            if (IsTransparentPixel(pixels[p])) {
                EXPECT_EQ(decoded[p], TRANSPARENT_BLACK) << c.what << ", pixel " << p;
            } else {
                EXPECT_EQ(decoded[p] >> 24, 0xFFu) << c.what << ", pixel " << p;
                EXPECT_LE(WorstChannel(decoded[p], pixels[p]), c.tolerance)
                    << c.what << ", pixel " << p << std::hex << ": " << pixels[p]
                    << " came back as " << decoded[p];
            }
        }
    }
}

// Every flat colour of one channel, of grey and of a mixture, in four-colour
// mode within one step of itself, and with one transparent pixel in
// three-colour mode within two (the midpoint is the only colour between the
// endpoints there). A flat block is where an encoder is most tempted to give
// two equal colours, and where a fit of the endpoints alone falls short.
TEST(Dxt1EncodeTest, FlatBlocksOfEveryLevelKeepTheirModeAndColour) {
    // Runs 2 x 256 x 5 = 2560 blocks. Assertions that stop at the first failure are used here, as
    // one broken rule would otherwise be reported for thousands of pixels.
    for (const bool hole : {false, true}) {
        for (int v = 0; v < 256; ++v) {
            for (const uint32_t colour :
                 {Rgb(v, v, v), Rgb(v, 0, 0), Rgb(0, v, 0), Rgb(0, 0, v), Rgb(v, 255 - v, v / 2)}) {
                Block pixels;
                pixels.fill(colour);
                if (hole) {
                    // Pixel 5 is at column 1, row 1. One hole is enough to force three-colour
                    // mode, while the 15 others still want a single colour.
                    pixels[5] = 0x00000000;
                }
                uint8_t block[8];
                EncodeDxt1Block(pixels.data(), block);
                const uint16_t colour0 = ReadLittleUint16(block);
                const uint16_t colour1 = ReadLittleUint16(block + 2);
                ASSERT_TRUE(hole ? colour0 < colour1 : colour0 > colour1)
                    << std::hex << colour << (hole ? " with a hole" : "");
                Block decoded;
                DecodeDxt1Block(block, decoded.data());
                for (int p = 0; p < 16; ++p) {
                    if (hole && p == 5) {
                        ASSERT_EQ(decoded[p], TRANSPARENT_BLACK) << std::hex << colour;
                    } else {
                        ASSERT_LE(WorstChannel(decoded[p], colour), hole ? 2 : 1)
                            << std::hex << colour << (hole ? " with a hole" : "");
                    }
                }
            }
        }
    }
}

// The refinement starts from stb_dxt's endpoints and keeps a change only when
// it fits better, so no block may come out worse than stb_dxt's own.
TEST(Dxt1EncodeTest, NoBlockIsWorseThanStbDxtsOwn) {
    // This picture is opaque throughout, so the blocks all take the encoder's opaque path. That
    // path allows no refitting rounds: it keeps stb_dxt's endpoints unless they are equal, and
    // gains by choosing each index against the colours the decoder really produces.
    const Picture picture = PatternPicture(2);
    double ours = 0;
    double stb = 0;
    for (int n = 0; n < static_cast<int>(TILE_BLOCK_COUNT); ++n) {
        const Block pixels = BlockAt(picture, n);
        uint8_t block[8];
        EncodeDxt1Block(pixels.data(), block);
        Block decoded;
        DecodeDxt1Block(block, decoded.data());
        // Has to be computed before the decoded array is reused for stb_dxt's block below.
        const double error = SquaredError(pixels.data(), decoded.data(), 16);

        alignas(uint32_t) unsigned char rgba[64];
        for (int p = 0; p < 16; ++p) {
            // stb_dxt wants R, G, B, A bytes, whereas the pixel word has blue lowest; each cast
            // keeps just the low byte of the shifted word. The mode argument matches the
            // encoder's, so both sides start from the same fit.
            rgba[4 * p] = static_cast<unsigned char>(pixels[p] >> 16);
            rgba[4 * p + 1] = static_cast<unsigned char>(pixels[p] >> 8);
            rgba[4 * p + 2] = static_cast<unsigned char>(pixels[p]);
            rgba[4 * p + 3] = 0xFF;
        }
        unsigned char stbBlock[8];
        stb_compress_dxt_block(stbBlock, rgba, 0, STB_DXT_HIGHQUAL);
        DecodeDxt1Block(stbBlock, decoded.data());
        const double stbError = SquaredError(pixels.data(), decoded.data(), 16);
        ASSERT_LE(error, stbError) << "block " << n;
        ours += error;
        stb += stbError;
    }
    // The loop allows ties block by block; over the whole picture the better choice of indices has
    // to show as a real gain.
    EXPECT_LT(ours, stb);
}

TEST(Dxt1EncodeTest, TileImageHoldsTheBlocksInOrderAndCountsThem) {
    // Block n is flat in a colour of its own; every seventh block has a
    // transparent pixel in a place of its own.
    Picture picture(static_cast<size_t>(SIDE) * SIDE);
    int32_t withTransparency = 0;
    for (int n = 0; n < static_cast<int>(TILE_BLOCK_COUNT); ++n) {
        // Red encodes the block's column and green its row, in steps of 4 up to 252. Neighbouring
        // blocks therefore differ by more than the tolerance of 2, and a block written to the
        // wrong place is noticed.
        const uint32_t colour = Rgb(n % 64 * 4, n / 64 * 4, (n * 37) % 256);
        const int left = n % 64 * 4;
        const int top = n / 64 * 4;
        for (int p = 0; p < 16; ++p) {
            // The hole moves through the 16 places as n grows, so a mix-up of rows and columns
            // inside a block would show as well.
            const bool hole = n % 7 == 0 && p == n % 16;
            picture[static_cast<size_t>(top + p / 4) * SIDE + left + p % 4] =
                hole ? 0x00000000 : colour;
        }
        // The multiples of 7 from 0 to 4095 number 586, which leaves 3510 blocks in four-colour
        // mode.
        withTransparency += n % 7 == 0 ? 1 : 0;
    }
    Bytes image(TILE_IMAGE_BYTES);
    const TileEncoding encoding = EncodeTileImage(picture.data(), image.data());
    EXPECT_EQ(encoding.fourColourBlocks, 4096 - withTransparency);
    EXPECT_FALSE(encoding.allTransparent);
    // Counts the modes again from the encoded bytes, independently of the tally EncodeTileImage
    // kept from the source pixels.
    const BlockModeCounts counts = CountBlockModes(image.data());
    EXPECT_EQ(counts.fourColour, encoding.fourColourBlocks);
    EXPECT_EQ(counts.threeColour, withTransparency);
    EXPECT_EQ(ClassifyBlocks(image.data()), HAS_GE_BLOCK | HAS_LT_BLOCK);

    Picture decoded(picture.size());
    DecodeTileImage(image.data(), decoded.data());
    for (size_t i = 0; i < picture.size(); ++i) {
        if (IsTransparentPixel(picture[i])) {
            ASSERT_EQ(decoded[i], TRANSPARENT_BLACK) << "pixel " << i;
        } else {
            // Flat blocks: within one step in four-colour mode, two in three-colour mode.
            const size_t n = i / SIDE / 4 * 64 + i % SIDE / 4;
            // n is the block that holds pixel i: pixel 1029 is at row 4, column 5, so it belongs
            // to block 1 * 64 + 1 = 65. Blocks with a hole get the wider tolerance because
            // three-colour mode offers just the midpoint between its endpoints.
            ASSERT_LE(WorstChannel(decoded[i], picture[i]), n % 7 == 0 ? 2 : 1) << "pixel " << i;
        }
    }
}

TEST(Dxt1EncodeTest, TellsAWhollyOpaqueAndAWhollyTransparentTile) {
    const Picture opaque = PatternPicture(3);
    Bytes image(TILE_IMAGE_BYTES);
    TileEncoding encoding = EncodeTileImage(opaque.data(), image.data());
    EXPECT_EQ(encoding.fourColourBlocks, 4096);
    EXPECT_FALSE(encoding.allTransparent);
    EXPECT_EQ(ClassifyBlocks(image.data()), HAS_GE_BLOCK);

    // Transparent pixels of every colour, alpha up to 127.
    Picture clear(opaque.size());
    // Alpha cycles through 0..127, the whole transparent range, over colours that would be fitted
    // if the threshold were ignored.
    for (size_t i = 0; i < clear.size(); ++i) {
        clear[i] = (opaque[i] & 0x00FFFFFF) | static_cast<uint32_t>(i % 128) << 24;
    }
    encoding = EncodeTileImage(clear.data(), image.data());
    EXPECT_EQ(encoding.fourColourBlocks, 0);
    EXPECT_TRUE(encoding.allTransparent);
    EXPECT_EQ(ClassifyBlocks(image.data()), HAS_LT_BLOCK);
    Picture decoded(clear.size());
    DecodeTileImage(image.data(), decoded.data());
    EXPECT_TRUE(std::all_of(decoded.begin(), decoded.end(),
                            [](uint32_t pixel) { return pixel == TRANSPARENT_BLACK; }));

    // One opaque pixel is enough to make the tile not wholly transparent.
    clear[12345] |= OPAQUE;
    // Pixel 12345 is at row 48, column 57. The other 15 pixels of its block are still transparent,
    // so the block stays in three-colour mode and the count remains 0, while allTransparent has to
    // change.
    encoding = EncodeTileImage(clear.data(), image.data());
    EXPECT_EQ(encoding.fourColourBlocks, 0);
    EXPECT_FALSE(encoding.allTransparent);
}

// Single quotes make the shell take the path as one word, spaces included.
std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// Reports a failure with the command that caused it and also returns the outcome: a function with
// a return value cannot use ASSERT_*, so callers wrap the call in ASSERT_TRUE to stop before
// reading a file that was not written. Arguments reach the shell as they are, so paths must come
// through Quoted.
bool Convert(const std::string& arguments) {
    const int status = std::system(("convert " + arguments + " 2>&1").c_str());
    EXPECT_EQ(status, 0) << "convert " << arguments;
    return status == 0;
}

// A picture of SIDE x SIDE as ImageMagick's raw RGBA bytes, as 0xAARRGGBB.
Picture ReadRgba(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    Picture picture;
    // A picture must be exactly 256 * 256 * 4 = 262144 bytes. Otherwise the failure is recorded
    // and an empty picture returned, which callers test for before they index it.
    if (bytes.size() != static_cast<size_t>(SIDE) * SIDE * 4) {
        ADD_FAILURE() << path << " holds " << bytes.size() << " bytes";
        return picture;
    }
    for (size_t i = 0; i < bytes.size(); i += 4) {
        // The bytes are in the order R, G, B, A. Each is widened to uint32_t before its shift, as
        // a plain byte would be promoted to a signed int and an alpha of 128 or more would not fit
        // there after a shift by 24.
        picture.push_back(uint32_t{bytes[i + 3]} << 24 | uint32_t{bytes[i]} << 16 |
                          uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    }
    return picture;
}

Bytes ReadTile(const std::string& path) {
    Bytes image = ReadFileBytes(path);
    // A wrong size fails the test without ending it, so the resize that follows keeps
    // DecodeTileImage within the buffer when the file was too short.
    EXPECT_EQ(image.size(), TILE_IMAGE_BYTES) << path;
    image.resize(TILE_IMAGE_BYTES);
    return image;
}

// Peak signal-to-noise ratio over three channels per pixel: a mean squared error of 65.025 per
// channel gives 10 * log10(65025 / 65.025) = 30 dB. An error of 0 gives infinity.
double Psnr(double squaredError, size_t pixels) {
    return 10 * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(pixels) / squaredError);
}

// Comes already quoted, so callers add ImageMagick options after it, outside the quotes.
std::string EarthBmp() {
    return Quoted(std::string(VELMORA_SOURCE_DIR) + "/res/earth.bmp");
}

TEST(Dxt1EncodeTest, ImageMagickDecodesOurTileAsTheProgramDoes) {
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "no ImageMagick (convert) to call here";
    }
    tileset_test::TempDir dir;
    // Takes the 256 x 256 piece whose top left corner is at (400, 100). +repage drops the crop's
    // offset from the picture, and -depth 8 gives one byte per channel, the size ReadRgba insists
    // on.
    ASSERT_TRUE(Convert(
        EarthBmp() + " -crop 256x256+400+100 +repage -depth 8 RGBA:" + Quoted(dir / "earth.rgba")));
    Picture picture = ReadRgba(dir / "earth.rgba");
    ASSERT_FALSE(picture.empty());
    // A transparent disc and scattered transparent pixels: blocks of both modes.
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            const int dx = x - 100;
            const int dy = y - 150;
            // The disc of radius 50 contains wholly transparent blocks. The scattered pixels make
            // mixed ones: inside a block the 16 values of 7x + 13y differ from each other by 60 at
            // most and never by 0, so such a block gets no more than one hole from this rule, and
            // many blocks get none and stay opaque.
            if (dx * dx + dy * dy < 50 * 50 || (x * 7 + y * 13) % 61 == 0) {
                picture[static_cast<size_t>(y) * SIDE + x] &= 0x00FFFFFF;
            }
        }
    }
    Bytes image(TILE_IMAGE_BYTES);
    EncodeTileImage(picture.data(), image.data());
    const BlockModeCounts counts = CountBlockModes(image.data());
    // Without blocks of both modes the comparison below would leave one of the two palettes
    // untested.
    ASSERT_GT(counts.fourColour, 0);
    ASSERT_GT(counts.threeColour, 0);

    tileset_test::WriteBytes(dir / "tile.dds", image);
    ASSERT_TRUE(Convert(Quoted(dir / "tile.dds") + " -depth 8 RGBA:" + Quoted(dir / "tile.rgba")));
    const Picture theirs = ReadRgba(dir / "tile.rgba");
    ASSERT_EQ(theirs.size(), picture.size());
    Picture ours(picture.size());
    DecodeTileImage(image.data(), ours.data());
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            const size_t i = static_cast<size_t>(y) * SIDE + x;
            // The two decoders round the thirds and the midpoint differently.
            const uint8_t* block = image.data() + TILE_HEADER_BYTES + ((y / 4) * 64 + x / 4) * 8;
            // Finds the pixel's index in the block's bytes: pixel (5, 2) is in block 1 at column
            // 1, row 2, so bit = 2 * (2 * 4 + 1) = 18, which is byte 4 + 2, shifted by 2. As bit
            // is even, an index does not straddle two bytes.
            const int bit = 2 * ((y % 4) * 4 + x % 4);
            const int index = (block[4 + bit / 8] >> (bit % 8)) & 3;
            // Index 3 is a mixed colour in four-colour mode but transparent black in the other.
            // Endpoints and transparent black involve no rounding between colours, so there both
            // decoders must agree exactly.
            const bool interpolated = index == 2 || (index == 3 && IsFourColourBlock(block));
            ASSERT_EQ(theirs[i] >> 24, ours[i] >> 24) << x << "," << y;
            ASSERT_LE(WorstChannel(theirs[i], ours[i]), interpolated ? 1 : 0) << x << "," << y;
        }
    }
}

// Over real photographs (pieces of the Earth map, and ImageMagick's rose
// scaled to a tile), decoded by the program's decoder, the encoder beats
// ImageMagick's own DXT1 writer by at least half a decibel.
TEST(Dxt1EncodeTest, BeatsImageMagicksEncoderOnPhotographs) {
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "no ImageMagick (convert) to call here";
    }
    tileset_test::TempDir dir;
    // The last source is a picture built into ImageMagick; the exclamation mark forces the exact
    // size regardless of its proportions.
    const std::string sources[] = {
        EarthBmp() + " -crop 256x256+0+128 +repage",
        EarthBmp() + " -crop 256x256+384+128 +repage",
        EarthBmp() + " -crop 256x256+768+128 +repage",
        "rose: -resize 256x256!",
    };
    double ours = 0;
    double theirs = 0;
    size_t pixels = 0;
    for (const std::string& source : sources) {
        // The same source is converted twice, to raw pixels as the reference and to a DXT1 file.
        // Mipmaps are switched off so that the file holds one level and has the size ReadTile
        // expects.
        ASSERT_TRUE(Convert(source + " -depth 8 RGBA:" + Quoted(dir / "tile.rgba")));
        ASSERT_TRUE(Convert(source + " -define dds:compression=dxt1 -define dds:mipmaps=0 " +
                            Quoted(dir / "theirs.dds")));
        Picture picture = ReadRgba(dir / "tile.rgba");
        ASSERT_FALSE(picture.empty());
        Picture decoded(picture.size());
        const Bytes image = ReadTile(dir / "theirs.dds");
        DecodeTileImage(image.data(), decoded.data());
        const double theirError = SquaredError(picture.data(), decoded.data(), picture.size());

        Bytes ourImage(TILE_IMAGE_BYTES);
        EncodeTileImage(picture.data(), ourImage.data());
        DecodeTileImage(ourImage.data(), decoded.data());
        const double ourError = SquaredError(picture.data(), decoded.data(), picture.size());

        // Each picture has to be better on its own, so that a large gain on one cannot hide a loss
        // on another.
        EXPECT_LT(ourError, theirError) << source;
        ours += ourError;
        theirs += theirError;
        pixels += picture.size();
    }
    // The decibels come from the pooled errors, not from an average of each picture's decibels, so
    // the pictures with more error weigh more.
    const double ourPsnr = Psnr(ours, pixels);
    const double theirPsnr = Psnr(theirs, pixels);
    // Half a decibel corresponds to a total squared error about 11% lower, as 10^-0.05 is about
    // 0.89.
    EXPECT_GE(ourPsnr, theirPsnr + 0.5)
        << "ours " << ourPsnr << " dB, ImageMagick's " << theirPsnr << " dB";
}

} // namespace
