/*
 * Checks the viewer's text line by line and the checkerboard blend pixel by pixel, on tile images
 * built in memory. Slot and ImageWithModes make the inputs, and the tests compare whole lists or
 * pick lines by position, so a line added or moved in TileFactLines shifts the indices used here.
 * Paths are plain text to these tests: no file is opened.
 */
#include "texture/tile_facts.h"

#include "texture/texture_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace texture_test;
using Lines = std::vector<std::string>;

// The four characters read from the lowest byte up: 0x44 'D', 0x58 'X', 0x54 'T', 0x35 '5'.
constexpr uint32_t FOURCC_DXT5 = 0x35545844;

// Four-colour blocks (colour0 > colour1) everywhere but the first `three`
// blocks, which are three-colour; equal colours count as three-colour.
Bytes ImageWithModes(const HeaderFields& fields, size_t three) {
    const int indices[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    // 0xF800 is greater than 0x001F, which makes every block four-colour before the first ones are
    // overwritten.
    Bytes image = MakeTileImage(fields, MakeBlock(0xF800, 0x001F, indices));
    const Bytes equal = MakeBlock(0x1234, 0x1234, indices);
    for (size_t n = 0; n < three; ++n) {
        // Blocks follow the header back to back at 8 bytes each, so block n starts n * 8 bytes
        // after it. The caller must keep `three` within the image's block count.
        std::copy(equal.begin(), equal.end(), image.begin() + TILE_HEADER_BYTES + n * 8);
    }
    return image;
}

// The default path is not empty, so the slot counts as loaded and its File and Chunk lines appear.
TileSlot Slot(bool active, bool test, const std::string& path = "C:\\tiles\\Earth.dds",
              int32_t chunk = 5) {
    TileSlot slot;
    slot.path = path;
    slot.chunkIndex = chunk;
    slot.active = active;
    slot.test = test;
    return slot;
}

// The lines from the width on: what the header and the blocks say.
Lines ImageLines(const Lines& lines) {
    // Six lines come before the width for a loaded slot: number, longitude, latitude, state, file
    // and chunk. A list with no image lines gives an empty result instead of an iterator past the
    // end.
    return lines.size() > 6 ? Lines(lines.begin() + 6, lines.end()) : Lines{};
}

TEST(TileFactsTest, TitleNamesTheTileInFourDigits) {
    EXPECT_EQ(TileViewerTitle(0), "Tile 0000 - Velmora Tile Manager");
    EXPECT_EQ(TileViewerTitle(7), "Tile 0007 - Velmora Tile Manager");
    EXPECT_EQ(TileViewerTitle(1455), "Tile 1455 - Velmora Tile Manager");
}

TEST(TileFactsTest, AReadableTileListsEveryFact) {
    // 75 of the 4096 blocks are three-colour, which leaves the 4021 four-colour blocks expected
    // below.
    const Bytes image = ImageWithModes({}, 75);
    const Lines expected = {
        "Tile 0007",
        "Longitude 210.000\xB0 to 240.000\xB0",
        "Latitude 84.375\xB0 to 90.000\xB0",
        "State: active",
        "File: C:\\tiles\\Earth.dds",
        "Chunk: 5",
        "Width: 256",
        "Height: 256",
        "FourCC: DXT1",
        "Mipmaps: 1",
        "Four-colour blocks: 4021",
        "Three-colour blocks: 75",
    };
    EXPECT_EQ(TileFactLines(7, Slot(true, false), image.data()), expected);
}

TEST(TileFactsTest, BoundsFollowTheStatusLinesNumbers) {
    struct Case {
        int32_t tile;
        const char* longitude;
        const char* latitude;
    };
    // The first and last rows have cells 30 degrees wide. Tile 1000 lies in a row of narrower
    // cells whose bounds are not whole numbers, so it also checks the rounding to three decimals.
    const Case cases[] = {
        {0, "Longitude 0.000\xB0 to 30.000\xB0", "Latitude 84.375\xB0 to 90.000\xB0"},
        {728, "Longitude 330.000\xB0 to 360.000\xB0", "Latitude -90.000\xB0 to -84.375\xB0"},
        {1000, "Longitude 147.857\xB0 to 154.286\xB0", "Latitude -45.000\xB0 to -39.375\xB0"},
    };
    for (const Case& c : cases) {
        // The bounds depend on the tile number alone, so no image is needed.
        const Lines lines = TileFactLines(c.tile, Slot(false, false), nullptr);
        ASSERT_GE(lines.size(), 3u) << c.tile;
        EXPECT_EQ(lines[1], c.longitude);
        EXPECT_EQ(lines[2], c.latitude);
    }
}

TEST(TileFactsTest, StateNamesBothFlagsOrSaysLoaded) {
    struct Case {
        bool active, test;
        const char* line;
    };
    const Case cases[] = {
        {false, false, "State: loaded"},
        {true, false, "State: active"},
        {false, true, "State: test"},
        {true, true, "State: active, test"},
    };
    for (const Case& c : cases) {
        const Lines lines = TileFactLines(500, Slot(c.active, c.test), nullptr);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[3], c.line);
    }
}

TEST(TileFactsTest, FileAndChunkAreReportedAsTheSlotHoldsThem) {
    // A path longer than any line buffer, with characters a format would eat.
    const std::string path = "D:\\sets\\100% & more\\" + std::string(300, 'x') + ".dds";
    const Lines lines = TileFactLines(12, Slot(false, true, path, 1455), nullptr);
    const Lines expected = {"File: " + path, "Chunk: 1455"};
    // Without an image the list ends at the chunk, so the two lines from index 4 on are the file
    // and the chunk.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(Lines(lines.begin() + 4, lines.end()), expected);
}

// The verdict line depends on the header as a whole, not on the size being 256 x 256: 512 x 128
// and 4 x 16384 also hold 65536 pixels, or 4096 blocks, and are accepted. 128 x 128 has just 1024
// blocks and is refused. An odd mipmap count is reported without a verdict, and 2^31 checks that
// the number is printed unsigned.
TEST(TileFactsTest, HeaderFieldsAreReportedAsTheyAreAndABadHeaderSaysHowItIsShown) {
    struct Case {
        const char* what;
        HeaderFields fields;
        Lines header; // width, height, FourCC, mipmaps and the verdict if any
    };
    const char* shown256 = "Header: not a DXT1 tile; shown as 256 \xD7 256";
    const Case cases[] = {
        {"512 x 128",
         {.width = 512, .height = 128},
         {"Width: 512", "Height: 128", "FourCC: DXT1", "Mipmaps: 1"}},
        {"4 x 16384",
         {.width = 4, .height = 16384},
         {"Width: 4", "Height: 16384", "FourCC: DXT1", "Mipmaps: 1"}},
        {"mipmap count 0",
         {.mipMapCount = 0},
         {"Width: 256", "Height: 256", "FourCC: DXT1", "Mipmaps: 0"}},
        {"mipmap count 2^31",
         {.mipMapCount = 0x80000000u},
         {"Width: 256", "Height: 256", "FourCC: DXT1", "Mipmaps: 2147483648"}},
        {"wrong magic",
         {.magic = 0x20534443},
         {"Width: 256", "Height: 256", "FourCC: DXT1", "Mipmaps: 1", shown256}},
        {"header size 128",
         {.size = 128},
         {"Width: 256", "Height: 256", "FourCC: DXT1", "Mipmaps: 1", shown256}},
        {"FourCC DXT5",
         {.fourCC = FOURCC_DXT5},
         {"Width: 256", "Height: 256", "FourCC: DXT5", "Mipmaps: 1", shown256}},
        {"unprintable FourCC",
         {.fourCC = 0},
         {"Width: 256", "Height: 256", "FourCC: 0x00000000", "Mipmaps: 1", shown256}},
        {"zero width and height",
         {.width = 0, .height = 0},
         {"Width: 0", "Height: 0", "FourCC: DXT1", "Mipmaps: 1", shown256}},
        {"huge width and height",
         {.width = 0xFFFFFFFC, .height = 0xFFFFFFFF},
         {"Width: 4294967292", "Height: 4294967295", "FourCC: DXT1", "Mipmaps: 1", shown256}},
        {"too few blocks",
         {.width = 128, .height = 128},
         {"Width: 128", "Height: 128", "FourCC: DXT1", "Mipmaps: 1", shown256}},
    };
    for (const Case& c : cases) {
        // With no three-colour blocks the last two lines are the same in every case, so the table
        // holds just the header's lines.
        const Bytes image = ImageWithModes(c.fields, 0);
        Lines expected = c.header;
        expected.push_back("Four-colour blocks: 4096");
        expected.push_back("Three-colour blocks: 0");
        EXPECT_EQ(ImageLines(TileFactLines(300, Slot(true, false), image.data())), expected)
            << c.what;
    }
}

// State, file and chunk come from the slot, so they stay when the image is gone, and chunk 0 is
// still written out.
TEST(TileFactsTest, AnUnreadableImageLeavesOutEverythingTheImageWouldTell) {
    const Lines lines = TileFactLines(1455, Slot(false, false, "C:\\gone.dds", 0), nullptr);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Tile 1455");
    EXPECT_EQ(lines[3], "State: loaded");
    EXPECT_EQ(lines[4], "File: C:\\gone.dds");
    EXPECT_EQ(lines[5], "Chunk: 0");
}

TEST(TileFactsTest, TransparentPixelsShowTheCheckerboardOpaqueOnesStay) {
    struct Case {
        int32_t x, y;
        uint32_t pixel;
        uint32_t shown;
    };
    // 24 x 16 picture; squares of 8 starting light at the top-left corner.
    const Case cases[] = {
        {0, 0, 0x00000000, CHECKER_LIGHT},  {7, 7, 0x00000000, CHECKER_LIGHT},
        {8, 0, 0x00000000, CHECKER_DARK},   {15, 7, 0x00000000, CHECKER_DARK},
        {0, 8, 0x00000000, CHECKER_DARK},   {8, 8, 0x00000000, CHECKER_LIGHT},
        {23, 15, 0x00123456, CHECKER_DARK}, {16, 0, 0xFF123456, 0xFF123456},
        {9, 1, 0xFF000000, 0xFF000000},     {1, 1, 0x80000000, 0xFF7F7F7F},
    };
    const int32_t width = 24;
    std::vector<uint32_t> pixels(width * 16, 0xFFABCDEF);
    for (const Case& c : cases) {
        // All cases go into one picture before a single blend, so they must name different pixels.
        pixels[c.y * width + c.x] = c.pixel;
    }
    ComposeOverCheckerboard(pixels, width);
    for (const Case& c : cases) {
        EXPECT_EQ(pixels[c.y * width + c.x], c.shown) << c.x << ", " << c.y;
    }
    // (2, 2) is in none of the cases: the opaque filler colour must come through unchanged.
    EXPECT_EQ(pixels[2 * width + 2], 0xFFABCDEFu);
}

} // namespace
