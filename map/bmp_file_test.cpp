#include "map/bmp_file.h"

#include "map/bmp_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

uint32_t Pattern24(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(x * 5 + y) & 0xFF) << 16 |
           (static_cast<uint32_t>(y * 3) & 0xFF) << 8 | (static_cast<uint32_t>(x ^ y) & 0xFF);
}

uint32_t Pattern8(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x + 3 * y) & 0xFF;
}

std::vector<uint8_t> Small8() {
    return EncodeBmp({4, 2, 8}, Pattern8);
}

std::vector<uint8_t> Small24() {
    return EncodeBmp({3, 2, 24}, Pattern24);
}

std::vector<uint8_t> With(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    PutU32(bytes, at, value);
    return bytes;
}

std::vector<uint8_t> WithU16(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    PutU16(bytes, at, value);
    return bytes;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

struct MalformedCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    BmpError error;
};

TEST(BmpFile, RefusesMalformedAndUnsupportedFiles) {
    const MalformedCase cases[] = {
        {"empty file", [] { return std::vector<uint8_t>(); }, BmpError::ShortFileHeader},
        {"13 bytes", [] { return Truncated(Small24(), 13); }, BmpError::ShortFileHeader},
        {"not BM",
         [] {
             auto b = Small24();
             b[1] = 'A';
             return b;
         },
         BmpError::NotBmp},
        {"offset 0", [] { return With(Small24(), AT_OFF_BITS, 0); }, BmpError::BadInfoBlock},
        {"offset inside the file header", [] { return With(Small24(), AT_OFF_BITS, 10); },
         BmpError::BadInfoBlock},
        {"info block of 39 bytes", [] { return With(Small24(), AT_OFF_BITS, 14 + 39); },
         BmpError::BadInfoBlock},
        {"offset beyond the file", [] { return With(Small24(), AT_OFF_BITS, 0xFFFFFFF0u); },
         BmpError::BadInfoBlock},
        {"header size 12", [] { return With(Small24(), AT_BI_SIZE, 12); }, BmpError::BadInfoBlock},
        {"header size beyond the block", [] { return With(Small24(), AT_BI_SIZE, 41); },
         BmpError::BadInfoBlock},
        {"8 bits, colour table one entry short",
         [] {
             return EncodeBmp({4, 2, 8, 40, 0, 255}, Pattern8);
         },
         BmpError::BadInfoBlock},
        {"8 bits, 17 colours used, 16 present",
         [] {
             return EncodeBmp({4, 2, 8, 40, 17, 16}, Pattern8);
         },
         BmpError::BadInfoBlock},
        {"colours used 2^32-1", [] { return With(Small8(), AT_CLR_USED, 0xFFFFFFFFu); },
         BmpError::BadInfoBlock},
        {"24 bits with colours used but no table", [] { return With(Small24(), AT_CLR_USED, 2); },
         BmpError::BadInfoBlock},
        {"1 bit", [] { return WithU16(Small24(), AT_BIT_COUNT, 1); }, BmpError::UnsupportedFormat},
        {"4 bits", [] { return WithU16(Small8(), AT_BIT_COUNT, 4); }, BmpError::UnsupportedFormat},
        {"16 bits", [] { return WithU16(Small24(), AT_BIT_COUNT, 16); },
         BmpError::UnsupportedFormat},
        {"32 bits", [] { return WithU16(Small24(), AT_BIT_COUNT, 32); },
         BmpError::UnsupportedFormat},
        {"RLE8", [] { return With(Small8(), AT_COMPRESSION, 1); }, BmpError::UnsupportedFormat},
        {"bit fields", [] { return With(Small24(), AT_COMPRESSION, 3); },
         BmpError::UnsupportedFormat},
        {"width 0", [] { return With(Small24(), AT_WIDTH, 0); }, BmpError::BadDimensions},
        {"width -3", [] { return With(Small24(), AT_WIDTH, static_cast<uint32_t>(-3)); },
         BmpError::BadDimensions},
        {"height 0", [] { return With(Small24(), AT_HEIGHT, 0); }, BmpError::BadDimensions},
        {"height -2 (top-down)",
         [] { return With(Small24(), AT_HEIGHT, static_cast<uint32_t>(-2)); },
         BmpError::BadDimensions},
        {"2^31-1 squared: product overflows 64 bits",
         [] { return With(With(Small24(), AT_WIDTH, 0x7FFFFFFF), AT_HEIGHT, 0x7FFFFFFF); },
         BmpError::BadDimensions},
        {"larger than the file holds",
         [] { return With(With(Small24(), AT_WIDTH, 100000), AT_HEIGHT, 100); },
         BmpError::ShortPixelData},
        {"pixel data one byte short",
         [] {
             auto b = Small24();
             b.pop_back();
             return b;
         },
         BmpError::ShortPixelData},
        {"8 bits, last row missing",
         [] {
             auto b = Small8();
             return Truncated(b, b.size() - 4);
         },
         BmpError::ShortPixelData},
    };
    TempFolder folder;
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpFile bmp = ReadBmpFile(folder.Write("bad.bmp", c.bytes()));
        EXPECT_FALSE(bmp.ok);
        EXPECT_EQ(bmp.error, c.error);
        EXPECT_TRUE(bmp.info.empty());
        EXPECT_TRUE(bmp.pixels.empty());
    }
}

TEST(BmpFile, RefusesWhatIsNoFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder.File("folder.bmp"));
    for (const std::string& path : {folder.File("folder.bmp"), folder.File("missing.bmp")}) {
        SCOPED_TRACE(path);
        const BmpFile bmp = ReadBmpFile(path);
        EXPECT_FALSE(bmp.ok);
        EXPECT_EQ(bmp.error, BmpError::CannotOpen);
    }
}

struct GoodCase {
    BmpLayout layout;
    size_t infoBytes;
    size_t pixelBytes;
};

TEST(BmpFile, ReadsHeaderTableAndPaddedRows) {
    const GoodCase cases[] = {
        {{1024, 512, 8}, 40 + 1024, 1024 * 512},
        // Rows of 3069 bytes padded to 3072.
        {{1023, 511, 24}, 40, 1569792},
        {{1, 1, 24}, 40, 4},
        // A short colour table is fine when biClrUsed says so; larger headers too.
        {{5, 3, 8, 40, 16, 16}, 40 + 64, 8 * 3},
        {{2, 2, 8, 124, 0, 256}, 124 + 1024, 8},
    };
    TempFolder folder;
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout.width << "x" << c.layout.height << "x"
                                        << c.layout.bitCount << " header " << c.layout.headerSize);
        std::vector<uint8_t> bytes =
            EncodeBmp(c.layout, c.layout.bitCount == 8 ? PixelFunction(Pattern8) : Pattern24);
        // Bytes after the pixel data are no concern of the reader.
        const size_t fileEnd = bytes.size();
        bytes.insert(bytes.end(), {1, 2, 3});
        const BmpFile bmp = ReadBmpFile(folder.Write("good.bmp", bytes));
        ASSERT_TRUE(bmp.ok);
        EXPECT_EQ(bmp.error, BmpError::None);
        EXPECT_EQ(bmp.width, c.layout.width);
        EXPECT_EQ(bmp.height, c.layout.height);
        EXPECT_EQ(bmp.bitCount, c.layout.bitCount);
        ASSERT_EQ(bmp.info.size(), c.infoBytes);
        ASSERT_EQ(bmp.pixels.size(), c.pixelBytes);
        EXPECT_EQ(std::memcmp(bmp.info.data(), bytes.data() + 14, c.infoBytes), 0);
        EXPECT_EQ(
            std::memcmp(bmp.pixels.data(), bytes.data() + fileEnd - c.pixelBytes, c.pixelBytes), 0);
    }
}

// The built-in Earth map resource: an 8-bit 1024 x 512 uncompressed bottom-up
// BMP with a full colour table, 180 degrees west at its left edge, north up.
TEST(BmpFile, EarthResourceIsAn8BitMapOfTheRightShape) {
    const BmpFile bmp = ReadBmpFile(VELMORA_SOURCE_DIR "/res/earth.bmp");
    ASSERT_TRUE(bmp.ok) << static_cast<int>(bmp.error);
    EXPECT_EQ(bmp.width, 1024);
    EXPECT_EQ(bmp.height, 512);
    EXPECT_EQ(bmp.bitCount, 8);
    ASSERT_EQ(bmp.info.size(), 40u + 1024u);
    EXPECT_EQ(bmp.info[0], 40); // biSize: a plain BITMAPINFOHEADER
    EXPECT_EQ(bmp.info[16], 0); // BI_RGB
    EXPECT_EQ(bmp.pixels.size(), 1024u * 512u);

    // Red, green, blue of the map pixel (x, y), y from the top.
    const auto colour = [&](int x, int y) {
        const uint8_t index = bmp.pixels[static_cast<size_t>(511 - y) * 1024 + x];
        const uint8_t* entry = bmp.info.data() + 40 + 4 * index;
        return std::vector<int>{entry[2], entry[1], entry[0]};
    };
    // Central Africa (20 E, 0 N) is land, the Pacific at the same latitude
    // (160 W) is sea: the map is not rolled by half a turn.
    const std::vector<int> congo = colour(569, 256);
    const std::vector<int> pacific = colour(57, 256);
    EXPECT_GT(congo[1], congo[2]);
    EXPECT_GT(pacific[2], pacific[0] + 20);
    // The Sahara (10 E, 23 N) is sand; were the map upside down this would be
    // the South Atlantic.
    const std::vector<int> sahara = colour(540, 190);
    EXPECT_GT(sahara[0], sahara[2] + 20);
}

} // namespace
