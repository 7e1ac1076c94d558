// The tile viewer in the real window, opened through the tile menu's "View ...":
// its title, where it stands, the pixels it paints (the decoded picture at
// full size over a checkerboard, framed by its neighbours' edges), how it
// closes, what it shows for tiles whose files are bad or went bad after
// loading, and the arrow keys that step to the neighbouring tiles.
#include "app/window_test_support.h"

#include "app/tile_viewer.h"
#include "grid/tile_navigation.h"
#include "grid/tile_neighbours.h"
#include "planet/tile_neighbourhood.h"
#include "texture/dxt1.h"
#include "texture/texture_test_support.h"
#include "texture/tile_facts.h"
#include "tileset/dds_header.h"
#include "tileset/tileset_test_support.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;

constexpr int32_t TILE_A = 500;
constexpr int32_t TILE_B = 502;
constexpr COLORREF CHECKER_WHITE = RGB(255, 255, 255);
constexpr COLORREF CHECKER_GREY = RGB(204, 204, 204);

using Header = texture_test::HeaderFields;
using texture_test::MakeTileImage;
using texture_test::PutUint32;

// Blocks that differ from their neighbours and from images of another seed, so
// a picture laid out wrong, shifted or taken from another tile shows; every
// third block is three-colour with transparent pixels.
Bytes PatternImage(const Header& header, uint16_t seed) {
    Bytes image = MakeTileImage(header, Bytes(DXT1_BLOCK_BYTES, 0));
    for (size_t n = 0; n < TILE_BLOCK_COUNT; ++n) {
        uint8_t* block = image.data() + TILE_HEADER_BYTES + n * DXT1_BLOCK_BYTES;
        const uint16_t low = static_cast<uint16_t>((n * 37 + seed * 101) & 0x7FF);
        const uint16_t high = static_cast<uint16_t>(0xF800 | ((n * 13 + seed) & 0x7FF));
        const bool threeColour = n % 3 == 0;
        const uint16_t c0 = threeColour ? low : high;
        const uint16_t c1 = threeColour ? high : low;
        block[0] = static_cast<uint8_t>(c0);
        block[1] = static_cast<uint8_t>(c0 >> 8);
        block[2] = static_cast<uint8_t>(c1);
        block[3] = static_cast<uint8_t>(c1 >> 8);
        const uint32_t indices = 0xE4E4E4E4u ^ static_cast<uint32_t>(n * 0x9E3779B1u + seed);
        PutUint32(image, TILE_HEADER_BYTES + n * DXT1_BLOCK_BYTES + 4, indices | 0xC0);
    }
    return image;
}

// What the viewer should show at picture pixel (x, y): the decoded colour, or
// the checkerboard where the pixel is transparent.
struct ExpectedPicture {
    PictureSize size;
    std::vector<uint32_t> pixels;
    COLORREF At(int x, int y) const {
        const uint32_t p = pixels[static_cast<size_t>(y) * size.width + x];
        if ((p >> 24) == 0) {
            return ((x / 8 + y / 8) % 2 == 0) ? CHECKER_WHITE : CHECKER_GREY;
        }
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

ExpectedPicture Decoded(const Bytes& image) {
    ExpectedPicture picture{TilePictureSize(ReadDdsHeader(image.data())), {}};
    picture.pixels.resize(static_cast<size_t>(picture.size.width) * picture.size.height);
    DecodeTileImage(image.data(), picture.pixels.data());
    return picture;
}

// The viewer's client area as it paints itself.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    COLORREF At(int x, int y) const {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

Capture CaptureViewer() {
    Capture capture;
    RECT client{};
    GetClientRect(TileViewer, &client);
    capture.width = client.right;
    capture.height = client.bottom;
    BITMAPINFO info = TopDownPixelsInfo(capture.width, capture.height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageA(TileViewer, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    GdiFlush();
    const auto* first = static_cast<const uint32_t*>(bits);
    capture.pixels.assign(first, first + capture.width * capture.height);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return capture;
}

// The picture area: the viewer's one child window, placed in the viewer's
// client coordinates; its client rectangle is the part of the picture on view:
// the tile inset by the neighbours' bands.
struct PictureArea {
    HWND window;
    POINT origin;
    SIZE visible;
};

PictureArea FindPictureArea() {
    PictureArea area{GetWindow(TileViewer, GW_CHILD), {0, 0}, {0, 0}};
    RECT client{};
    GetClientRect(area.window, &client);
    MapWindowPoints(area.window, TileViewer, &area.origin, 1);
    area.visible = SIZE{client.right, client.bottom};
    return area;
}

// The picture area's size for a tile picture of that size.
SIZE FramedSize(int width, int height) {
    return SIZE{width + 2 * NEIGHBOURHOOD_INSET, height + 2 * NEIGHBOURHOOD_INSET};
}

// Compares the tile's part of the visible picture, scrolled to (sx, sy), with
// what it should show; names the first pixel that differs.
::testing::AssertionResult ShowsPicture(const Capture& capture, const PictureArea& area,
                                        const ExpectedPicture& expected, int sx = 0, int sy = 0) {
    int wrong = 0;
    int compared = 0;
    ::testing::Message first;
    for (int y = 0; y < area.visible.cy; ++y) {
        for (int x = 0; x < area.visible.cx; ++x) {
            const int tx = sx + x - NEIGHBOURHOOD_INSET;
            const int ty = sy + y - NEIGHBOURHOOD_INSET;
            if (tx < 0 || ty < 0 || tx >= expected.size.width || ty >= expected.size.height) {
                continue;
            }
            ++compared;
            const COLORREF seen = capture.At(area.origin.x + x, area.origin.y + y);
            const COLORREF want = expected.At(tx, ty);
            if (seen != want && wrong++ == 0) {
                first << "(" << tx << ", " << ty << "): " << std::hex << seen << " instead of "
                      << want;
            }
        }
    }
    if (compared == 0) {
        return ::testing::AssertionFailure() << "no pixel of the tile on view";
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " pixels differ, first " << first;
}

int CountColour(const Capture& capture, COLORREF colour) {
    int count = 0;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            count += capture.At(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

class TileViewerTest : public MainWindowFixture {
  protected:
    void TearDown() override {
        MainWindowFixture::TearDown();
        // The main window took its viewer with it.
        EXPECT_EQ(TileViewer, nullptr);
        EXPECT_TRUE(TheScript.boxes.empty());
    }

    // A single tile file in the tile's slot, active.
    std::string LoadTile(int32_t tile, const Bytes& image) {
        const std::string path = dir / ("Earth_9_" + std::to_string(tile) + ".dds");
        WriteBytes(path, image);
        Fill(Registry, tile, path, true, false);
        return path;
    }

    void View(int32_t tile) { ChooseFromTileMenu(tile, IDM_TILE_VIEW); }

    TempDir dir;
};

TEST_F(TileViewerTest, ViewOpensAVisibleWindowTitledWithTheTileOwnedByTheMainWindow) {
    LoadTile(TILE_A, PatternImage({}, 1));
    View(TILE_A);
    ASSERT_NE(TileViewer, nullptr);
    EXPECT_TRUE(IsWindow(TileViewer));
    EXPECT_TRUE(IsWindowVisible(TileViewer));
    EXPECT_EQ(TextOf(TileViewer), "Tile 0500 - Velmora Tile Manager");
    EXPECT_EQ(GetWindow(TileViewer, GW_OWNER), window);
    EXPECT_EQ(GetWindowLongPtrA(TileViewer, GWL_STYLE) & WS_CHILD, 0);
    // The main window's title and the registry stay as they were.
    EXPECT_EQ(Title(), "Velmora Tile Manager");
    EXPECT_EQ(Registry.loadedCount, 1);
}

TEST_F(TileViewerTest, PictureIsShownAtFullSizeBesideTheFactsOverACheckerboard) {
    struct Case {
        const char* what;
        Header header;
    };
    const Case cases[] = {
        {"256 x 256", {}},
        {"512 x 128", {.width = 512, .height = 128}},
        {"128 x 512", {.width = 128, .height = 512}},
    };
    uint16_t seed = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        const Bytes image = PatternImage(c.header, ++seed);
        LoadTile(TILE_A, image);
        View(TILE_A);
        ASSERT_NE(TileViewer, nullptr);
        const PictureArea area = FindPictureArea();
        const SIZE framed = FramedSize(c.header.width, c.header.height);
        EXPECT_EQ(area.visible.cx, framed.cx);
        EXPECT_EQ(area.visible.cy, framed.cy);
        const Capture capture = CaptureViewer();
        EXPECT_TRUE(ShowsPicture(capture, area, Decoded(image)));
        // Both squares of the checkerboard show through somewhere.
        EXPECT_GT(CountColour(capture, CHECKER_WHITE), 0);
        EXPECT_GT(CountColour(capture, CHECKER_GREY), 0);
        // The facts stand right of the picture: the client area reaches well
        // beyond it, and there is text (dark pixels) there.
        EXPECT_GT(capture.width, area.origin.x + area.visible.cx + 100);
        int dark = 0;
        for (int y = 0; y < capture.height; ++y) {
            for (int x = area.origin.x + area.visible.cx; x < capture.width; ++x) {
                dark += GetRValue(capture.At(x, y)) < 96 ? 1 : 0;
            }
        }
        EXPECT_GT(dark, 200);
    }
}

// The header's size is not trusted: the picture is 256 x 256 and nothing is
// read or drawn from the header's numbers.
TEST_F(TileViewerTest, TileWithABadHeaderOpensAt256By256) {
    struct Case {
        const char* what;
        Header header;
    };
    const Case cases[] = {
        {"wrong magic", {.magic = 0x20534443}},
        {"zero width and height", {.width = 0, .height = 0}},
        {"huge width and height", {.width = 0xFFFFFFFC, .height = 0xFFFFFFFC}},
        {"size too small", {.width = 128, .height = 128}},
        {"FourCC DXT5", {.fourCC = 0x35545844}},
        {"mipmap count 0", {.mipMapCount = 0}},
        {"mipmap count 2^31", {.mipMapCount = 0x80000000u}},
    };
    uint16_t seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        const Bytes image = PatternImage(c.header, ++seed);
        LoadTile(TILE_B, image);
        View(TILE_B);
        ASSERT_NE(TileViewer, nullptr);
        EXPECT_EQ(TextOf(TileViewer), "Tile 0502 - Velmora Tile Manager");
        const PictureArea area = FindPictureArea();
        EXPECT_EQ(area.visible.cx, FramedSize(256, 256).cx);
        EXPECT_EQ(area.visible.cy, FramedSize(256, 256).cy);
        EXPECT_TRUE(ShowsPicture(CaptureViewer(), area, Decoded(image)));
    }
}

// A picture taller or wider than the screen's work area scrolls inside a
// viewer that stays within the work area.
TEST_F(TileViewerTest, PictureLargerThanTheScreenScrollsInsideTheWorkArea) {
    struct Case {
        const char* what;
        Header header;
        int bar;
        UINT scrollMessage;
    };
    const Case cases[] = {
        {"4 x 16384", {.width = 4, .height = 16384}, SB_VERT, WM_VSCROLL},
        {"16384 x 4", {.width = 16384, .height = 4}, SB_HORZ, WM_HSCROLL},
    };
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        const Bytes image = PatternImage(c.header, 40);
        LoadTile(TILE_A, image);
        View(TILE_A);
        ASSERT_NE(TileViewer, nullptr);
        RECT placed{};
        GetWindowRect(TileViewer, &placed);
        EXPECT_TRUE(Inside(placed, work));

        PictureArea area = FindPictureArea();
        const bool vertical = c.bar == SB_VERT;
        const int framedLong = FramedSize(16384, 4).cx;
        EXPECT_LT(vertical ? area.visible.cy : area.visible.cx, framedLong);
        // The other side is shown whole, 4 pixels of it between the bands.
        EXPECT_EQ(vertical ? area.visible.cx : area.visible.cy, FramedSize(16384, 4).cy);
        SCROLLINFO info{sizeof(info), SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(area.window, c.bar, &info));
        EXPECT_EQ(info.nMax - info.nMin + 1, framedLong);
        EXPECT_EQ(static_cast<LONG>(info.nPage), vertical ? area.visible.cy : area.visible.cx);

        const ExpectedPicture expected = Decoded(image);
        EXPECT_TRUE(ShowsPicture(CaptureViewer(), area, expected));
        SendMessageA(area.window, c.scrollMessage, SB_BOTTOM, 0);
        area = FindPictureArea();
        const int sx = vertical ? 0 : framedLong - area.visible.cx;
        const int sy = vertical ? framedLong - area.visible.cy : 0;
        EXPECT_TRUE(ShowsPicture(CaptureViewer(), area, expected, sx, sy)) << "scrolled to the end";
    }
}

TEST_F(TileViewerTest, ViewOnAnotherTileShowsItInTheSameWindow) {
    const Bytes imageA = PatternImage({}, 7);
    const Bytes imageB = PatternImage({.width = 128, .height = 512}, 8);
    LoadTile(TILE_A, imageA);
    LoadTile(TILE_B, imageB);
    View(TILE_A);
    const HWND first = TileViewer;
    ASSERT_NE(first, nullptr);
    View(TILE_B);
    EXPECT_EQ(TileViewer, first);
    EXPECT_EQ(TextOf(TileViewer), "Tile 0502 - Velmora Tile Manager");
    const PictureArea area = FindPictureArea();
    EXPECT_EQ(area.visible.cx, FramedSize(128, 512).cx);
    EXPECT_EQ(area.visible.cy, FramedSize(128, 512).cy);
    EXPECT_TRUE(ShowsPicture(CaptureViewer(), area, Decoded(imageB)));
    EXPECT_EQ(GetForegroundWindow(), TileViewer);

    // And back: the window is still the one.
    View(TILE_A);
    EXPECT_EQ(TileViewer, first);
    EXPECT_EQ(TextOf(TileViewer), "Tile 0500 - Velmora Tile Manager");
    EXPECT_TRUE(ShowsPicture(CaptureViewer(), FindPictureArea(), Decoded(imageA)));
}

// A tile image of one flat RGB565 colour.
Bytes FlatImage(uint16_t colour) {
    const auto low = static_cast<uint8_t>(colour);
    const auto high = static_cast<uint8_t>(colour >> 8);
    return MakeTileImage({}, Bytes{low, high, low, high, 0, 0, 0, 0});
}

int32_t NeighbourOn(int32_t tile, TileSide side) {
    for (const TileNeighbour& n : TileNeighbours(tile)) {
        if (n.side == side) {
            return n.tile;
        }
    }
    return NO_TILE;
}

// Tile 12 (second row, 12 tiles) among flat neighbours: tile 0 red to the
// north, its east neighbour green, 24 blue and 25 yellow to the south (the row
// below has 24 tiles, so each lies under half of 12), its west neighbour not
// loaded. Every pixel of the frame around the tile is checked.
TEST_F(TileViewerTest, BandsShowTheNeighboursEdgesAroundTheTileAndTheCheckerboardWhereOneIsAbsent) {
    LoadTile(0, FlatImage(0xF800));
    LoadTile(NeighbourOn(12, TileSide::East), FlatImage(0x07E0));
    LoadTile(24, FlatImage(0x001F));
    LoadTile(25, FlatImage(0xFFE0));
    const Bytes image = PatternImage({}, 12);
    LoadTile(12, image);
    View(12);
    ASSERT_NE(TileViewer, nullptr);
    const PictureArea area = FindPictureArea();
    ASSERT_EQ(area.visible.cx, FramedSize(256, 256).cx);
    ASSERT_EQ(area.visible.cy, FramedSize(256, 256).cy);
    const Capture capture = CaptureViewer();
    EXPECT_TRUE(ShowsPicture(capture, area, Decoded(image)));

    const COLORREF background = GetSysColor(COLOR_BTNFACE);
    const int in = NEIGHBOURHOOD_INSET;
    const int beyond = in + 256 + NEIGHBOUR_GAP; // the east and south bands' first line
    const auto expected = [&](int x, int y) -> COLORREF {
        const bool besideX = x >= in && x < in + 256;
        const bool besideY = y >= in && y < in + 256;
        if (besideX && y < NEIGHBOUR_BAND) {
            return RGB(255, 0, 0);
        }
        if (besideX && y >= beyond) {
            return x - in < 128 ? RGB(0, 0, 255) : RGB(255, 255, 0);
        }
        if (besideY && x >= beyond) {
            return RGB(0, 255, 0);
        }
        if (besideY && x < NEIGHBOUR_BAND) {
            return ((x / 8 + y / 8) % 2 == 0) ? CHECKER_WHITE : CHECKER_GREY;
        }
        return background; // gaps and corners
    };
    int wrong = 0;
    for (int y = 0; y < area.visible.cy; ++y) {
        for (int x = 0; x < area.visible.cx; ++x) {
            if (x >= in && x < in + 256 && y >= in && y < in + 256) {
                continue; // the tile, compared above
            }
            const COLORREF seen = capture.At(area.origin.x + x, area.origin.y + y);
            if (seen != expected(x, y) && wrong++ == 0) {
                ADD_FAILURE() << "first at (" << x << ", " << y << "): " << std::hex << seen
                              << " instead of " << expected(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A key as the keyboard sends it: down and up, through the message loop.
void PressKey(HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    PumpMessages();
}

std::string TitleOf(int32_t tile) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", static_cast<int>(tile));
    return std::string("Tile ") + number + " - Velmora Tile Manager";
}

// From tile 500 each arrow key shows the tile the map's key would move to, in
// the same window, with its title and picture; the map's current tile (its
// hover frame and status line) follows.
TEST_F(TileViewerTest, ArrowKeysShowTheNeighbouringTileAndTheMapFollows) {
    struct Case {
        const char* what;
        WPARAM key;
        ArrowKey arrow;
    };
    const Case cases[] = {
        {"Left", VK_LEFT, ArrowKey::Left},
        {"Right", VK_RIGHT, ArrowKey::Right},
        {"Up", VK_UP, ArrowKey::Up},
        {"Down", VK_DOWN, ArrowKey::Down},
    };
    LoadTile(TILE_A, PatternImage({}, 30));
    std::vector<Bytes> images;
    for (const Case& c : cases) {
        images.push_back(PatternImage({}, static_cast<uint16_t>(31 + images.size())));
        LoadTile(TileAfterArrow(TILE_A, c.arrow), images.back());
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const int32_t next = TileAfterArrow(TILE_A, c.arrow);
        ASSERT_NE(next, TILE_A);
        View(TILE_A);
        const HWND viewer = TileViewer;
        ASSERT_NE(viewer, nullptr);
        PressKey(viewer, c.key);
        EXPECT_EQ(TileViewer, viewer);
        EXPECT_EQ(TextOf(viewer), TitleOf(next));
        EXPECT_TRUE(ShowsPicture(CaptureViewer(), FindPictureArea(), Decoded(images[i])));
        EXPECT_EQ(CurrentTile, next);
        EXPECT_EQ(StatusText().substr(0, 10), TitleOf(next).substr(0, 9) + " ");
    }
}

// Where the key leads nowhere (Up in the top row) or to an empty tile, the
// viewer and the map stay on the tile.
TEST_F(TileViewerTest, ArrowKeysTowardsNoTileOrAnEmptyOneLeaveTheViewerWhereItIs) {
    struct Case {
        const char* what;
        int32_t tile;
        WPARAM key;
    };
    const Case cases[] = {
        {"Up in the top row", 5, VK_UP},
        {"Down in the bottom row", 730, VK_DOWN}, // the south pole's row is numbered first
        {"towards an empty tile", TILE_A, VK_LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        const Bytes image = PatternImage({}, 40);
        LoadTile(c.tile, image);
        View(c.tile);
        ASSERT_NE(TileViewer, nullptr);
        PressKey(TileViewer, c.key);
        ASSERT_NE(TileViewer, nullptr);
        EXPECT_EQ(TextOf(TileViewer), TitleOf(c.tile));
        EXPECT_TRUE(ShowsPicture(CaptureViewer(), FindPictureArea(), Decoded(image)));
        EXPECT_EQ(CurrentTile, c.tile);
    }
}

TEST_F(TileViewerTest, EscOrTheCloseBoxClosesTheViewerAndViewOpensItAgain) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {
        {"Esc", WM_KEYDOWN, VK_ESCAPE},
        {"close box", WM_CLOSE, 0},
    };
    LoadTile(TILE_A, PatternImage({}, 9));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        View(TILE_A);
        const HWND viewer = TileViewer;
        ASSERT_NE(viewer, nullptr);
        // Other keys leave it open.
        SendMessageA(viewer, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_TRUE(IsWindow(viewer));
        SendMessageA(viewer, c.message, c.wParam, 0);
        PumpMessages();
        EXPECT_FALSE(IsWindow(viewer));
        EXPECT_EQ(TileViewer, nullptr);
        EXPECT_TRUE(IsWindow(window));
    }
}

TEST_F(TileViewerTest, ClosingTheMainWindowClosesTheViewer) {
    LoadTile(TILE_A, PatternImage({}, 10));
    View(TILE_A);
    const HWND viewer = TileViewer;
    ASSERT_NE(viewer, nullptr);
    DestroyWindow(window);
    PumpMessages();
    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_EQ(TileViewer, nullptr);
}

TEST_F(TileViewerTest, EmptySlotsAndBadIndicesOpenNothing) {
    for (const int32_t tile : {TILE_A, -1, TILE_COUNT}) {
        EXPECT_FALSE(ShowTileViewer(window, tile)) << tile;
        EXPECT_EQ(TileViewer, nullptr) << tile;
    }
}

// Files that went missing, were cut short or were replaced by a folder after
// loading: the viewer opens with the facts and the message where the tile's
// picture would be; no picture, neither this tile's nor the one shown before.
TEST_F(TileViewerTest, UnreadableImageShowsTheMessageInPlaceOfThePicture) {
    struct Case {
        const char* what;
        void (*spoil)(const std::string& path);
        int32_t chunk;
    };
    const Case cases[] = {
        {"missing file", [](const std::string& path) { std::filesystem::remove(path); }, 0},
        {"tile file cut short",
         [](const std::string& path) { std::filesystem::resize_file(path, TILE_IMAGE_BYTES - 1); },
         0},
        {"tile file replaced by a folder",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         0},
        {"texture file cut short before the chunk",
         [](const std::string& path) {
             std::filesystem::resize_file(path, 2 * TILE_IMAGE_BYTES + 100);
         },
         2},
    };
    const Bytes good = PatternImage({}, 11);
    const ExpectedPicture goodPicture = Decoded(good);
    LoadTile(TILE_A, good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "Earth.dds";
        WriteBytes(path, Concat({good, good, good}));
        Fill(Registry, TILE_B, path, false, true, c.chunk);
        View(TILE_A);
        c.spoil(path);
        View(TILE_B);
        ASSERT_NE(TileViewer, nullptr);
        EXPECT_TRUE(IsWindowVisible(TileViewer));
        EXPECT_EQ(TextOf(TileViewer), "Tile 0502 - Velmora Tile Manager");

        const PictureArea area = FindPictureArea();
        EXPECT_EQ(area.visible.cx, FramedSize(256, 256).cx);
        EXPECT_EQ(area.visible.cy, FramedSize(256, 256).cy);
        const Capture capture = CaptureViewer();
        EXPECT_FALSE(ShowsPicture(capture, area, goodPicture));
        // The tile's place is the window's background with the message's text
        // in its middle, and no checkerboard: the bands around it keep theirs.
        const COLORREF background = GetSysColor(COLOR_BTNFACE);
        const POINT tile{area.origin.x + NEIGHBOURHOOD_INSET, area.origin.y + NEIGHBOURHOOD_INSET};
        int grey = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                grey += capture.At(tile.x + x, tile.y + y) == CHECKER_GREY ? 1 : 0;
            }
        }
        EXPECT_EQ(grey, 0);
        EXPECT_EQ(capture.At(tile.x, tile.y), background);
        EXPECT_EQ(capture.At(tile.x + 255, tile.y + 255), background);
        int text = 0;
        for (int x = 0; x < 256; ++x) {
            text += capture.At(tile.x + x, tile.y + 128) != background ? 1 : 0;
        }
        EXPECT_GT(text, 10);

        ResetRegistry(Registry);
        std::filesystem::remove_all(path);
        Fill(Registry, TILE_A, dir / ("Earth_9_" + std::to_string(TILE_A) + ".dds"), true, false);
    }
}

} // namespace
