#include "map/bmp_file.h"

#include "fileio/file_io.h"
#include "grid/tile_grid.h"
#include "map/bmp_test_util.h"
#include "map/heap_meter_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t MIB = size_t{1} << 20;
constexpr size_t MAP_BYTES = size_t{MAP_WIDTH} * MAP_HEIGHT * sizeof(uint32_t);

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

// A header of a 24-bit picture whose pixel data would begin at offBits, with
// no pixels after it.
std::vector<uint8_t> Header24(int32_t width, int32_t height, uint32_t offBits) {
    std::vector<uint8_t> bytes = EncodeBmp({1, 1, 24}, Pattern24);
    bytes.resize(54);
    PutU32(bytes, AT_WIDTH, static_cast<uint32_t>(width));
    PutU32(bytes, AT_HEIGHT, static_cast<uint32_t>(height));
    PutU32(bytes, AT_OFF_BITS, offBits);
    return bytes;
}

// Reads path and expects the refusal error; returns the most heap it held.
size_t ExpectRefused(const std::string& path, BmpError expected) {
    MapPixels map = {1, 2, 3};
    BmpError error = BmpError::None;
    bool ok = true;
    const size_t peak = PeakHeapBytes([&] { ok = ReadBmpMap(path, map, error); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(map, (MapPixels{1, 2, 3})) << "a refused file changed the map";
    return peak;
}

struct MalformedCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    BmpError error;
};

// Every refusal costs a few small reads: less than 1 MiB of heap at any time.
TEST(BmpFile, RefusesMalformedAndUnsupportedFilesCheaply) {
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
        {"offset 2^32-1", [] { return With(Small24(), AT_OFF_BITS, 0xFFFFFFFFu); },
         BmpError::BadInfoBlock},
        {"header size 12", [] { return With(Small24(), AT_BI_SIZE, 12); }, BmpError::BadInfoBlock},
        {"header size beyond the block", [] { return With(Small24(), AT_BI_SIZE, 41); },
         BmpError::BadInfoBlock},
        {"header size 2^32-1", [] { return With(Small24(), AT_BI_SIZE, 0xFFFFFFFFu); },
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
        {"colours used 2^31", [] { return With(Small8(), AT_CLR_USED, 0x80000000u); },
         BmpError::BadInfoBlock},
        {"colours used 257", [] { return With(Small8(), AT_CLR_USED, 257); },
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
        {"0 planes", [] { return WithU16(Small24(), AT_PLANES, 0); }, BmpError::UnsupportedFormat},
        {"2 planes", [] { return WithU16(Small24(), AT_PLANES, 2); }, BmpError::UnsupportedFormat},
        {"width 0", [] { return With(Small24(), AT_WIDTH, 0); }, BmpError::BadDimensions},
        {"width -3", [] { return With(Small24(), AT_WIDTH, static_cast<uint32_t>(-3)); },
         BmpError::BadDimensions},
        {"height 0", [] { return With(Small24(), AT_HEIGHT, 0); }, BmpError::BadDimensions},
        {"height -2 (top-down)",
         [] { return With(Small24(), AT_HEIGHT, static_cast<uint32_t>(-2)); },
         BmpError::BadDimensions},
        {"2^31-1 squared: product overflows 64 bits",
         [] { return Header24(0x7FFFFFFF, 0x7FFFFFFF, 54); }, BmpError::BadDimensions},
        {"width 65537", [] { return Header24(65537, 1, 54); }, BmpError::BadDimensions},
        {"height 65537", [] { return Header24(1, 65537, 54); }, BmpError::BadDimensions},
        {"3 * width wraps 32 bits to 2", [] { return Header24(0x55555556, 1, 54); },
         BmpError::BadDimensions},
        // 196608 * 21846 bytes is 2^32 + 131072: a 32-bit size would ask for
        // the 131072 bytes that are there.
        {"pixel bytes wrap 32 bits to what the file holds",
         [] {
             auto b = Header24(65536, 21846, 54);
             b.resize(54 + 131072);
             return b;
         },
         BmpError::ShortPixelData},
        {"65536 x 65536, 12 GiB of pixels called for", [] { return Header24(65536, 65536, 54); },
         BmpError::ShortPixelData},
        {"width 100000, over the cap",
         [] { return With(With(Small24(), AT_WIDTH, 100000), AT_HEIGHT, 100); },
         BmpError::BadDimensions},
        {"larger than the file holds, inside the caps",
         [] { return With(With(Small24(), AT_WIDTH, 60000), AT_HEIGHT, 100); },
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
    ScratchFolder folder;
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("bad.bmp", c.bytes());
        EXPECT_LT(ExpectRefused(path, c.error), MIB);
    }
}

// 3 GiB files that hold next to nothing (sparse): the headers point at their
// ends or call for more than they hold. Refusing them reads a few bytes.
TEST(BmpFile, RefusesHugeSparseFilesCheaply) {
    constexpr uint64_t SIZE = uint64_t{3} << 30;
    constexpr uint32_t NEAR_END = static_cast<uint32_t>(SIZE - 64);
    struct SparseCase {
        const char* name;
        std::vector<uint8_t> start; // the first bytes; the rest are zeros
        BmpError error;
    };
    std::vector<uint8_t> bmOnly(54, 0);
    bmOnly[0] = 'B';
    bmOnly[1] = 'M';
    PutU32(bmOnly, AT_OFF_BITS, NEAR_END);
    const SparseCase cases[] = {
        {"BM and an offset near the end, header of zeros", bmOnly, BmpError::BadInfoBlock},
        // An info block of 3 GiB: the header says 4 x 6 pixels, but 64 bytes
        // cannot hold their 72.
        {"plausible header, 3 GiB info block, pixels short", Header24(4, 6, NEAR_END),
         BmpError::ShortPixelData},
        {"header size of 3 GiB, pixels short",
         With(Header24(4, 6, NEAR_END), AT_BI_SIZE, NEAR_END - 14), BmpError::ShortPixelData},
        {"8 bits, colour table beyond a 3 GiB info block",
         With(WithU16(Header24(4, 2, NEAR_END), AT_BIT_COUNT, 8), AT_BI_SIZE, NEAR_END - 14 - 1023),
         BmpError::BadInfoBlock},
        {"40000 x 30000 pixels (3.6 GB) called for, 3 GiB there", Header24(40000, 30000, 54),
         BmpError::ShortPixelData},
    };
    ScratchFolder folder;
    for (const SparseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("huge.bmp", c.start);
        std::filesystem::resize_file(path, SIZE);
        EXPECT_LT(ExpectRefused(path, c.error), MIB);
    }
}

TEST(BmpFile, RefusesWhatIsNoFile) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.File("folder.bmp"));
    for (const std::string& path : {folder.File("folder.bmp"), folder.File("missing.bmp")}) {
        SCOPED_TRACE(path);
        ExpectRefused(path, BmpError::CannotOpen);
    }
}

// The exact area average of a picture over map pixel (tx, ty), computed
// directly in floating point: the picture spans the map, each picture pixel
// counts with the area it shares with the map pixel.
struct Reference {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> colours; // 0x00RRGGBB, top row first

    double Mean(int32_t tx, int32_t ty, int component) const {
        const double sx = static_cast<double>(width) / MAP_WIDTH;
        const double sy = static_cast<double>(height) / MAP_HEIGHT;
        const double left = tx * sx, right = (tx + 1) * sx;
        const double top = ty * sy, bottom = (ty + 1) * sy;
        double sum = 0;
        for (int32_t y = static_cast<int32_t>(top); y < height && y < bottom; ++y) {
            const double dy = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
            for (int32_t x = static_cast<int32_t>(left); x < width && x < right; ++x) {
                const double dx = std::min<double>(x + 1, right) - std::max<double>(x, left);
                const uint32_t value = colours[static_cast<size_t>(y) * width + x];
                sum += dx * dy * static_cast<double>(value >> (8 * component) & 0xFF);
            }
        }
        return sum / (sx * sy);
    }
};

struct ScaleCase {
    const char* name;
    BmpLayout layout;
    PixelFunction pixel;                             // as EncodeBmp takes it
    std::function<uint32_t(int32_t, int32_t)> exact; // the map, when known exactly; else null
};

uint32_t Checker(int32_t x, int32_t y) {
    return (x + y) % 2 == 0 ? 0xFFFFFF : 0x000000;
}

// Every map pixel is the area-weighted mean of the picture pixels it covers,
// rounded to nearest: exactly where the mean is a whole number or a known
// half, within rounding of a floating-point reference elsewhere.
TEST(BmpFile, ScalesByAreaAveraging) {
    const auto palette = [](int32_t i) { return TestPaletteColour(i); };
    const ScaleCase cases[] = {
        {"24-bit 1024x512 is unchanged", {1024, 512, 24}, Pattern24, Pattern24},
        {"8-bit 1024x512 is unchanged",
         {1024, 512, 8},
         Pattern8,
         [&](int32_t x, int32_t y) { return palette(static_cast<int32_t>(Pattern8(x, y))); }},
        // Each map pixel covers two white and two black pixels: 127.5 rounds up.
        {"2048x1024 checkerboard becomes grey 128",
         {2048, 1024, 24},
         Checker,
         [](int32_t, int32_t) { return 0x808080u; }},
        {"8-bit 2048x1024 checkerboard through the table",
         {2048, 1024, 8},
         [](int32_t x, int32_t y) { return static_cast<uint32_t>((x + y) % 2 == 0 ? 0 : 2); },
         [&](int32_t, int32_t) {
             const uint32_t a = palette(0), b = palette(2);
             uint32_t mean = 0;
             for (int c = 0; c < 24; c += 8) {
                 mean |= (((a >> c & 0xFF) + (b >> c & 0xFF) + 1) / 2) << c;
             }
             return mean;
         }},
        {"512x256 doubles every pixel",
         {512, 256, 24},
         Pattern24,
         [](int32_t x, int32_t y) { return Pattern24(x / 2, y / 2); }},
        {"1x1 fills the map",
         {1, 1, 24},
         [](int32_t, int32_t) { return 0x3C7FE1u; },
         [](int32_t, int32_t) { return 0x3C7FE1u; }},
        {"1536x768: pixels straddle map pixels", {1536, 768, 24}, Pattern24, nullptr},
        {"1023x511: slightly enlarged, rows padded", {1023, 511, 24}, Pattern24, nullptr},
        {"3001x7: shrunk across, enlarged down", {3001, 7, 24}, Pattern24, nullptr},
        {"5x3, 8 bits, 16 colours",
         {5, 3, 8, 40, 16, 16},
         [](int32_t x, int32_t y) { return static_cast<uint32_t>(x + 5 * y) & 15; },
         nullptr},
        {"2x2, 8 bits, 124-byte header", {2, 2, 8, 124, 0, 256}, Pattern8, nullptr},
    };
    ScratchFolder folder;
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = EncodeBmp(c.layout, c.pixel);
        // Bytes after the pixel data are no concern of the reader.
        bytes.insert(bytes.end(), {1, 2, 3});
        MapPixels map;
        BmpError error = BmpError::CannotOpen;
        ASSERT_TRUE(ReadBmpMap(folder.Write("picture.bmp", bytes), map, error));
        EXPECT_EQ(error, BmpError::None);
        ASSERT_EQ(map.size(), size_t{MAP_WIDTH} * MAP_HEIGHT);

        Reference reference{c.layout.width, c.layout.height, {}};
        for (int32_t y = 0; y < c.layout.height; ++y) {
            for (int32_t x = 0; x < c.layout.width; ++x) {
                const uint32_t value = c.pixel(x, y);
                reference.colours.push_back(
                    c.layout.bitCount == 8 ? palette(static_cast<int32_t>(value)) : value);
            }
        }
        int wrong = 0;
        for (int32_t ty = 0; ty < MAP_HEIGHT; ++ty) {
            for (int32_t tx = 0; tx < MAP_WIDTH; ++tx) {
                const uint32_t got = map[static_cast<size_t>(ty) * MAP_WIDTH + tx];
                if (c.exact) {
                    if (got != c.exact(tx, ty) && wrong++ < 5) {
                        ADD_FAILURE() << "(" << tx << ", " << ty << ") is " << std::hex << got
                                      << ", expected " << c.exact(tx, ty);
                    }
                    continue;
                }
                for (int component = 0; component < 3; ++component) {
                    const double mean = reference.Mean(tx, ty, component);
                    const int value = static_cast<int>(got >> (8 * component) & 0xFF);
                    if (std::abs(value - mean) > 0.5 + 1e-9 && wrong++ < 5) {
                        ADD_FAILURE() << "(" << tx << ", " << ty << ") component " << component
                                      << " is " << value << ", the mean is " << mean;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(map[0] >> 24, 0u) << "the top byte is not 0";
    }
}

// Large and extremely wide pictures load with bounded memory: the map plus
// less than 16 MiB.
TEST(BmpFile, LoadsLargePicturesInBoundedMemory) {
    struct MemoryCase {
        BmpLayout layout;
        uint32_t topLeft; // map pixels
        uint32_t bottomRight;
    };
    const auto stripes = [](int32_t x, int32_t y) {
        return static_cast<uint32_t>(y % 2 == 0 ? 0xFF00FF : 0x00FF00) ^
               static_cast<uint32_t>(x % 2 == 0 ? 0 : 0x0000FF);
    };
    // Stripes: red and green alternate by row, blue by column, so each
    // component averages to 127.5 over any even number of rows or columns.
    // Two rows enlarged to 512 keep their red and green.
    const MemoryCase cases[] = {
        {{4096, 2048, 24}, 0x808080, 0x808080},
        {{65536, 2, 24}, 0xFF0080, 0x00FF80},
        {{65536, 2, 8}, TestPaletteColour(0), TestPaletteColour(0)},
    };
    ScratchFolder folder;
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.layout.width << "x" << c.layout.height << "x" << c.layout.bitCount);
        const std::string path = folder.Write(
            "large.bmp",
            EncodeBmp(c.layout, c.layout.bitCount == 8
                                    ? PixelFunction([](int32_t, int32_t) { return 0u; })
                                    : PixelFunction(stripes)));
        MapPixels map;
        BmpError error = BmpError::CannotOpen;
        bool ok = false;
        const size_t peak = PeakHeapBytes([&] { ok = ReadBmpMap(path, map, error); });
        ASSERT_TRUE(ok);
        EXPECT_EQ(map[0], c.topLeft);
        EXPECT_EQ(map.back(), c.bottomRight);
        EXPECT_GE(peak, MAP_BYTES); // the meter sees the map itself
        EXPECT_LT(peak, MAP_BYTES + 16 * MIB);
    }
}

// A picture built into the program is decoded from memory with the same checks
// and scaling as a file: both ways agree on every file, taken or refused.
TEST(BmpFile, DecodesFromMemoryAsFromAFile) {
    const auto pictureWithTail = [] {
        auto b = EncodeBmp({1536, 768, 24}, Pattern24);
        b.insert(b.end(), {7, 7, 7});
        return b;
    };
    const MalformedCase cases[] = {
        {"8 bits, 4 x 2", Small8, BmpError::None},
        {"24 bits, 3 x 2", Small24, BmpError::None},
        {"8 bits, 16 colours, 5 x 3",
         [] {
             return EncodeBmp({5, 3, 8, 40, 16, 16}, [](int32_t x, int32_t y) {
                 return static_cast<uint32_t>(x + y) & 15;
             });
         },
         BmpError::None},
        {"24 bits, 1536 x 768, bytes after the pixels", pictureWithTail, BmpError::None},
        {"8 bits, 2048 x 1024, several chunks",
         [] {
             return EncodeBmp({2048, 1024, 8}, Pattern8);
         },
         BmpError::None},
        {"empty", [] { return std::vector<uint8_t>(); }, BmpError::ShortFileHeader},
        {"13 bytes", [] { return Truncated(Small24(), 13); }, BmpError::ShortFileHeader},
        {"not BM", [] { return WithU16(Small24(), 0, 'B' | 'X' << 8); }, BmpError::NotBmp},
        {"offset beyond the end", [] { return With(Small24(), AT_OFF_BITS, 0xFFFFFFF0u); },
         BmpError::BadInfoBlock},
        {"colour table one entry short",
         [] {
             return EncodeBmp({4, 2, 8, 40, 0, 255}, Pattern8);
         },
         BmpError::BadInfoBlock},
        {"RLE8", [] { return With(Small8(), AT_COMPRESSION, 1); }, BmpError::UnsupportedFormat},
        {"height -2", [] { return With(Small24(), AT_HEIGHT, static_cast<uint32_t>(-2)); },
         BmpError::BadDimensions},
        {"last pixel byte missing",
         [&] { return Truncated(pictureWithTail(), 54 + 1536 * 3 * 768 - 1); },
         BmpError::ShortPixelData},
    };
    ScratchFolder folder;
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.bytes();
        MapPixels fromFile = {1, 2, 3};
        MapPixels fromMemory = {1, 2, 3};
        BmpError fileError = BmpError::CannotOpen;
        BmpError memoryError = BmpError::CannotOpen;
        const bool fileOk = ReadBmpMap(folder.Write("same.bmp", bytes), fromFile, fileError);
        const bool memoryOk = DecodeBmpMap(bytes.data(), bytes.size(), fromMemory, memoryError);
        EXPECT_EQ(fileOk, c.error == BmpError::None);
        EXPECT_EQ(memoryOk, fileOk);
        EXPECT_EQ(fileError, c.error);
        EXPECT_EQ(memoryError, fileError);
        EXPECT_TRUE(fromMemory == fromFile) << "the maps differ";
        EXPECT_EQ(fromMemory.size(), fileOk ? size_t{MAP_WIDTH} * MAP_HEIGHT : 3u);
    }

    // No bytes at all is a short header; a null pointer with a size is nothing to read.
    MapPixels map = {1, 2, 3};
    BmpError error = BmpError::None;
    EXPECT_FALSE(DecodeBmpMap(nullptr, 0, map, error));
    EXPECT_EQ(error, BmpError::ShortFileHeader);
    EXPECT_FALSE(DecodeBmpMap(nullptr, 100, map, error));
    EXPECT_EQ(error, BmpError::CannotOpen);
    EXPECT_EQ(map, (MapPixels{1, 2, 3}));
}

// The built-in Earth map resource: an 8-bit 1024 x 512 uncompressed bottom-up
// BMP with a full colour table, 180 degrees west at its left edge, north up.
TEST(BmpFile, EarthResourceIsAMapOfTheRightShape) {
    const std::string path = VELMORA_SOURCE_DIR "/res/earth.bmp";
    const std::vector<uint8_t> head = [&] {
        std::vector<uint8_t> bytes(54);
        const FileHandle file = OpenRegularFile(path);
        EXPECT_TRUE(file && ReadExact(file.get(), bytes.data(), bytes.size()));
        return bytes;
    }();
    EXPECT_EQ(head[AT_WIDTH] | head[AT_WIDTH + 1] << 8, 1024);
    EXPECT_EQ(head[AT_HEIGHT] | head[AT_HEIGHT + 1] << 8, 512);
    EXPECT_EQ(head[AT_BIT_COUNT], 8);
    EXPECT_EQ(head[AT_BI_SIZE], 40); // a plain BITMAPINFOHEADER
    EXPECT_EQ(head[AT_COMPRESSION], 0);

    MapPixels map;
    BmpError error = BmpError::CannotOpen;
    ASSERT_TRUE(ReadBmpMap(path, map, error)) << static_cast<int>(error);
    // Red, green, blue of the map pixel (x, y), y from the top.
    const auto colour = [&](int x, int y) {
        const uint32_t value = map[static_cast<size_t>(y) * MAP_WIDTH + x];
        return std::vector<int>{static_cast<int>(value >> 16), static_cast<int>(value >> 8 & 0xFF),
                                static_cast<int>(value & 0xFF)};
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
