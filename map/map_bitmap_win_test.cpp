/*
 * Makes maps as real GDI bitmaps with MakeMapBitmap and LoadMapBitmapFile, reads them back as
 * colour values and compares them pixel by pixel with a computed picture. ReadMap fetches the
 * pixels; MapShows expects GRID wherever OnGrid places a line and the test's own picture
 * elsewhere. The tests share the global MapBitmap, so the fixture calls DeleteMapBitmap before and
 * after each one. Tests of failing loads compare both the handle and the pixels with those of the
 * map made before.
 */
#include "map/map_bitmap.h"

#include "grid/tile_grid.h"
#include "map/bmp_file.h"
#include "map/bmp_test_util.h"
#include "map/gdi_handles.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t GRID = 0xA00000; // RGB(160, 0, 0), COLORREF 0x0000A0

// The map as 0x00RRGGBB values, top row first.
std::vector<uint32_t> ReadMap(HBITMAP bitmap) {
    std::vector<uint32_t> pixels(static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT);
    BITMAPINFO info = TopDownPixelsInfo(MAP_WIDTH, MAP_HEIGHT);
    HDC screen = GetDC(nullptr);
    // GetDIBits returns the number of lines copied, 0 on failure. The vector starts as zeros, so
    // without the check on lines a failed read would pass for a black map.
    const int lines =
        GetDIBits(screen, bitmap, 0, MAP_HEIGHT, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(lines, MAP_HEIGHT);
    for (uint32_t& pixel : pixels) {
        // The top byte of a 32-bit pixel carries no colour and may hold anything; cleared, it lets
        // pixels compare equal to constants such as WHITE.
        pixel &= 0xFFFFFF;
    }
    return pixels;
}

// Rows lie one after another, so (85, 511) is element 511 * 1024 + 85 = 523349. Nothing checks the
// range: x and y must lie within the map.
uint32_t At(const std::vector<uint32_t>& map, int32_t x, int32_t y) {
    return map[static_cast<size_t>(y) * MAP_WIDTH + x];
}

// Where the grid lies: the horizontal lines at y = 16, 32, ..., 496 and, in
// each row of n tiles, the vertical lines at x = k * 1024 / n for k = 1..n-1.
bool OnGrid(int32_t x, int32_t y) {
    // y = 0 is a multiple of ROW_PIXELS too, but no line runs there: the top edge shows the
    // picture between the vertical lines.
    if (y > 0 && y % ROW_PIXELS == 0) {
        return true;
    }
    const int32_t n = TilesPerRow[y / ROW_PIXELS];
    for (int32_t k = 1; k < n; ++k) {
        // Multiplying before the truncating division keeps the error below one pixel: for 12
        // tiles, k = 11 gives 11264 / 12 = 938, while 11 * (1024 / 12) would give 935.
        if (k * MAP_WIDTH / n == x) {
            return true;
        }
    }
    return false;
}

// Compares the whole map with picture(x, y) off the grid and GRID on it;
// reports the first few differences.
::testing::AssertionResult MapShows(const std::vector<uint32_t>& map,
                                    uint32_t (*picture)(int32_t, int32_t, const void*),
                                    const void* context) {
    int wrong = 0;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (int32_t y = 0; y < MAP_HEIGHT; ++y) {
        for (int32_t x = 0; x < MAP_WIDTH; ++x) {
            const uint32_t expected = OnGrid(x, y) ? GRID : picture(x, y, context);
            // wrong grows only on a mismatch, because && skips its right side otherwise. All
            // differences are counted, but only the first five are written out.
            if (At(map, x, y) != expected && wrong++ < 5) {
                result << "(" << x << ", " << y << ") is " << std::hex << At(map, x, y)
                       << ", expected " << expected << std::dec << "; ";
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return result << wrong << " pixels differ";
}

// The one-pixel frame gives way to the grid, since MapShows asks OnGrid first: (0, 16) lies on the
// frame's left edge but is expected to be GRID.
uint32_t BlankPicture(int32_t x, int32_t y, const void*) {
    return (x == 0 || y == 0 || x == MAP_WIDTH - 1 || y == MAP_HEIGHT - 1) ? BLACK : WHITE;
}

// A picture with distinct colours in neighbouring pixels, so that a shifted or
// skewed copy shows.
uint32_t Picture24(int32_t x, int32_t y) {
    // Red and blue repeat every 256 columns, so green adds x >> 8 to tell the quarters of a row
    // apart: (0, 0) is 0x000000 and (256, 0) is 0x000100.
    return (static_cast<uint32_t>(x * 7 + y) & 0xFF) << 16 |
           (static_cast<uint32_t>(y * 5 + (x >> 8)) & 0xFF) << 8 |
           (static_cast<uint32_t>(x + 3 * y) & 0xFF);
}

// Gives a palette index, not a colour, kept to one byte by the mask: (100, 0) gives 300 & 0xFF =
// 44. TestPaletteColour turns it into the colour expected on the map.
uint32_t Picture8(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x * 3 + y * 11) & 0xFF;
}

// Gives each test a window and a pen to lend to the map functions, and a folder for its BMP files.
// The handles start as null because gtest runs TearDown even when an assertion in SetUp has
// failed.
class MapBitmapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "MapBitmapTestWindow";
        RegisterClassA(&windowClass); // fails harmlessly when already registered
        window = CreateWindowExA(0, "MapBitmapTestWindow", "map test", WS_OVERLAPPEDWINDOW, 0, 0,
                                 400, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // A COLORREF keeps red in its low byte, the reverse of the values ReadMap returns, so this
        // pen's pixels read back as GRID.
        gridPen = CreatePen(PS_SOLID, 1, 0x0000A0);
        DeleteMapBitmap();
    }

    void TearDown() override {
        DeleteMapBitmap();
        DeleteObject(gridPen);
        DestroyWindow(window);
    }

    HWND window = nullptr;
    HPEN gridPen = nullptr;
    ScratchFolder folder;
};

TEST_F(MapBitmapTest, BlankMapIsWhiteWithFrameAndGrid) {
    MakeMapBitmap(window, gridPen, 0);
    ASSERT_NE(MapBitmap, nullptr);
    BITMAP size{};
    GetObjectA(MapBitmap, sizeof size, &size);
    EXPECT_EQ(size.bmWidth, MAP_WIDTH);
    EXPECT_EQ(size.bmHeight, MAP_HEIGHT);

    const std::vector<uint32_t> map = ReadMap(MapBitmap);
    struct Pixel {
        int32_t x, y;
        uint32_t colour;
    };
    // Positions written out by hand, so that an error in OnGrid's formula can't hide one in the
    // map. Around the first line of row 0, 1024 / 12 = 85.33 puts GRID at x = 85 and the black
    // frame at 84 and 86.
    const Pixel pixels[] = {
        {500, 8, WHITE},
        {0, 8, BLACK},
        {1023, 8, BLACK},
        {0, 0, BLACK},
        {84, 0, BLACK},
        {0, 16, GRID},
        {1023, 16, GRID},
        {85, 0, GRID},
        {512, 8, GRID},
        {1023, 511, BLACK},
        {85, 511, GRID}, // row 31's line crosses the bottom
                         // frame
        {86, 0, BLACK},
        {420, 370, GRID},
        {438, 370, GRID},
        {437, 370, WHITE},
    };
    for (const Pixel& p : pixels) {
        EXPECT_EQ(At(map, p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
    }
    EXPECT_TRUE(MapShows(map, BlankPicture, nullptr));
}

// The resource and the file it is made from show the same picture.
TEST_F(MapBitmapTest, EarthMapKeepsItsEdgesAndHasTheSameGrid) {
    MapPixels earth;
    BmpError error = BmpError::None;
    ASSERT_TRUE(ReadBmpMap(VELMORA_SOURCE_DIR "/res/earth.bmp", earth, error));
    MakeMapBitmap(window, gridPen, IDB_EARTH);
    ASSERT_NE(MapBitmap, nullptr);
    // The lambda captures nothing, as it must to convert to MapShows's plain function pointer; the
    // file's pixels reach it through context instead.
    EXPECT_TRUE(MapShows(
        ReadMap(MapBitmap),
        [](int32_t x, int32_t y, const void* context) {
            return At(*static_cast<const MapPixels*>(context), x, y);
        },
        &earth));
}

TEST_F(MapBitmapTest, MissingResourceKeepsThePreviousMap) {
    MakeMapBitmap(window, gridPen, 0);
    const HBITMAP blank = MapBitmap;
    // The pixels are copied before the failing call. The handle alone would not reveal a map that
    // was painted over in place.
    const std::vector<uint32_t> before = ReadMap(blank);
    MakeMapBitmap(window, gridPen, 999);
    EXPECT_EQ(MapBitmap, blank);
    EXPECT_EQ(ReadMap(MapBitmap), before);
}

// Each 2x2 block has two white and two black pixels, a mean of 127.5 per channel. Halved to map
// size, the picture is therefore expected to be 0x80 throughout.
uint32_t Checker(int32_t x, int32_t y) {
    return (x + y) % 2 == 0 ? WHITE : BLACK;
}

struct FileCase {
    const char* name;
    BmpLayout layout;
    PixelFunction pixel; // as EncodeBmp takes it
    // Colour the map should show at (x, y) off the grid; null: what ReadBmpMap gives.
    std::function<uint32_t(int32_t, int32_t)> expected;
};

TEST_F(MapBitmapTest, FileBecomesTheMapScaledTo1024x512) {
    // The 2048x1024 blocks are of one colour each, so averaging them gives Picture24 exactly, and
    // each pixel of the 512x256 file covers 2x2 map pixels. At 1536x768 the ratio is 1.5, with no
    // such simple formula, so expected stays null.
    const FileCase cases[] = {
        {"24-bit 1024x512", {1024, 512, 24}, Picture24, Picture24},
        {"8-bit 1024x512",
         {1024, 512, 8},
         Picture8,
         [](int32_t x, int32_t y) {
             return TestPaletteColour(static_cast<int32_t>(Picture8(x, y)));
         }},
        {"24-bit 2048x1024 in 2x2 blocks",
         {2048, 1024, 24},
         [](int32_t x, int32_t y) { return Picture24(x / 2, y / 2); },
         Picture24},
        {"24-bit 512x256",
         {512, 256, 24},
         Picture24,
         [](int32_t x, int32_t y) { return Picture24(x / 2, y / 2); }},
        // Fine detail, as in a photo, averages to its mean brightness: a
        // black and white checkerboard becomes mid-grey, not dark.
        {"2048x1024 checkerboard",
         {2048, 1024, 24},
         Checker,
         [](int32_t, int32_t) { return 0x808080u; }},
        {"24-bit 1536x768", {1536, 768, 24}, Picture24, nullptr},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("map.bmp", EncodeBmp(c.layout, c.pixel));
        MapPixels read;
        BmpError error = BmpError::None;
        ASSERT_TRUE(ReadBmpMap(path, read, error));
        // With no formula, the case checks that the map agrees with ReadBmpMap's own result. The
        // lambda refers to read, which must outlive the comparison below.
        const std::function<uint32_t(int32_t, int32_t)> expected =
            c.expected ? c.expected : [&](int32_t x, int32_t y) { return At(read, x, y); };

        EXPECT_TRUE(LoadMapBitmapFile(window, gridPen, path));
        ASSERT_NE(MapBitmap, nullptr);
        BITMAP size{};
        GetObjectA(MapBitmap, sizeof size, &size);
        EXPECT_EQ(size.bmWidth, MAP_WIDTH);
        EXPECT_EQ(size.bmHeight, MAP_HEIGHT);
        EXPECT_TRUE(MapShows(
            ReadMap(MapBitmap),
            [](int32_t x, int32_t y, const void* context) {
                return (*static_cast<const std::function<uint32_t(int32_t, int32_t)>*>(context))(x,
                                                                                                 y);
            },
            &expected));
    }
}

TEST_F(MapBitmapTest, BadFileFailsAndKeepsThePreviousMap) {
    // The damaged files start as valid ones and differ in a single respect, here the bit count, so
    // that a rejection can be put down to that alone.
    std::vector<uint8_t> sixteenBits = EncodeBmp({8, 8, 24}, Picture24);
    PutU16(sixteenBits, AT_BIT_COUNT, 16);
    std::vector<uint8_t> shortPixels = EncodeBmp({1024, 512, 24}, Picture24);
    // One missing byte is the smallest shortage there can be.
    shortPixels.resize(shortPixels.size() - 1);
    // No bitmap can have 0 planes.
    std::vector<uint8_t> noPlanes = EncodeBmp({8, 8, 24}, Picture24);
    PutU16(noPlanes, AT_PLANES, 0);
    struct BadCase {
        const char* name;
        std::string path;
    };
    const BadCase cases[] = {
        {"missing file", folder.File("missing.bmp")},
        {"not a BMP", folder.Write("text.bmp", {'H', 'e', 'l', 'l', 'o', ',', ' ', 'm', 'a', 'p',
                                                '!', '!', '!', '!', '!'})},
        {"16 bits", folder.Write("sixteen.bmp", sixteenBits)},
        {"short pixel data", folder.Write("short.bmp", shortPixels)},
        {"0 planes", folder.Write("planes.bmp", noPlanes)},
    };
    // Runs over the blank map and the earth map. previous and before are taken once per map, so
    // damage done by one bad file also fails the cases after it.
    for (const int resourceId : {0, IDB_EARTH}) {
        MakeMapBitmap(window, gridPen, resourceId);
        const HBITMAP previous = MapBitmap;
        const std::vector<uint32_t> before = ReadMap(previous);
        for (const BadCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " over map " << resourceId);
            EXPECT_FALSE(LoadMapBitmapFile(window, gridPen, c.path));
            EXPECT_EQ(MapBitmap, previous);
            EXPECT_EQ(ReadMap(MapBitmap), before);
        }
    }
}

} // namespace
