/*
 * Tests how a DDS header is read and when its picture size is believed. ReadDdsHeader has to
 * report the fields as stored, while isTileDxt1 tells whether TilePictureSize uses them or falls
 * back to 256 x 256. Most cases are built from HeaderFields; one header comes from a file, and
 * FourCCText is tested on bare codes.
 */
#include "tileset/dds_header.h"

#include "texture/texture_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace texture_test;

// The first character sits in the lowest byte: 0x44 is D and 0x35 is 5.
constexpr uint32_t FOURCC_DXT5 = 0x35545844;

// A case names only the fields it changes; the rest keep the defaults, which make a valid 256 x
// 256 picture.
struct HeaderCase {
    const char* what;
    HeaderFields fields;
    bool isTileDxt1;
    int32_t shownWidth;
    int32_t shownHeight;
};

TEST(DdsHeaderTest, OnlyADxt1PictureOf4096BlocksIsTakenAtItsWord) {
    // DXT1 blocks cover 4 x 4 pixels, so 256 x 256 is 64 * 64 = 4096 blocks, 512 x 128 is 128 * 32
    // and 4 x 16384 is 1 * 4096. The mipmap count has no say in the verdict.
    const HeaderCase cases[] = {
        {"256 x 256 DXT1", {}, true, 256, 256},
        {"512 x 128", {.width = 512, .height = 128}, true, 512, 128},
        {"4 x 16384", {.width = 4, .height = 16384}, true, 4, 16384},
        {"mipmap count 0", {.mipMapCount = 0}, true, 256, 256},
        {"mipmap count 2^31", {.mipMapCount = 0x80000000u}, true, 256, 256},
        {"wrong magic", {.magic = 0x20534443}, false, 256, 256},
        {"header size 128", {.size = 128}, false, 256, 256},
        {"FourCC DXT5", {.fourCC = FOURCC_DXT5}, false, 256, 256},
        {"FourCC zero", {.fourCC = 0}, false, 256, 256},
        {"zero width", {.width = 0}, false, 256, 256},
        {"zero height", {.height = 0}, false, 256, 256},
        {"both zero", {.width = 0, .height = 0}, false, 256, 256},
        {"128 x 128: too few blocks", {.width = 128, .height = 128}, false, 256, 256},
        {"width not a multiple of 4", {.width = 258, .height = 254}, false, 256, 256},
        {"huge width and height", {.width = 0xFFFFFFFC, .height = 0xFFFFFFFC}, false, 256, 256},
        // 4096 blocks by (2^20 + 1) blocks: 2^32 + 4096, which 32 bits wrap round to 4096.
        {"block count that wraps in 32 bits", {.width = 16384, .height = 4194308}, false, 256, 256},
    };
    for (const HeaderCase& c : cases) {
        const Bytes image = MakeTileImage(c.fields, Bytes(8, 0));
        const DdsHeader header = ReadDdsHeader(image.data());
        EXPECT_EQ(header.isTileDxt1, c.isTileDxt1) << c.what;
        // Stored values are expected even from a refused header: a width of 0 is reported as 0,
        // though 256 is shown.
        EXPECT_EQ(header.width, c.fields.width) << c.what;
        EXPECT_EQ(header.height, c.fields.height) << c.what;
        EXPECT_EQ(header.mipMapCount, c.fields.mipMapCount) << c.what;
        const PictureSize size = TilePictureSize(header);
        EXPECT_EQ(size.width, c.shownWidth) << c.what;
        EXPECT_EQ(size.height, c.shownHeight) << c.what;
    }
}

TEST(DdsHeaderTest, ReadsImageMagicksHeader) {
    const Bytes image = ReadFileBytes(TestDataPath("wide.dds"));
    // Checked before the header is read, because ReadDdsHeader gets a pointer without a length.
    ASSERT_EQ(image.size(), TILE_IMAGE_BYTES);
    const DdsHeader header = ReadDdsHeader(image.data());
    EXPECT_TRUE(header.isTileDxt1);
    EXPECT_EQ(header.width, 512u);
    EXPECT_EQ(header.height, 128u);
    EXPECT_EQ(header.headerSize, 124u);
    EXPECT_EQ(FourCCText(header.fourCC), "DXT1");
}

// One unprintable byte turns the whole code into hex: in 0x31545880 only the lowest byte, 0x80, is
// not printable ASCII.
TEST(DdsHeaderTest, FourCCTextShowsUnprintableCodesInHex) {
    EXPECT_EQ(FourCCText(FOURCC_DXT1), "DXT1");
    EXPECT_EQ(FourCCText(FOURCC_DXT5), "DXT5");
    EXPECT_EQ(FourCCText(0), "0x00000000");
    EXPECT_EQ(FourCCText(0x31545880), "0x31545880");
}

} // namespace
