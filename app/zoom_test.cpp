// The map's zoom in the real window, through the messages a mouse and a
// keyboard send: the wheel about the point under the mouse, Ctrl with plus,
// minus and 0, dragging with the left button (and a click still opening the
// tile menu), the arrow keys scrolling the view, the tiles' own pixels at 16x,
// and what a drag step repaints.
#include "app/window_test_support.h"

#include "app/map_keyboard.h"
#include "grid/tile_navigation.h"
#include "texture/dxt1.h"
#include "tileset/tileset_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;

constexpr int32_t ROW_OF_64_TILE = 500; // row 12: 16 x 16 at 1x, 256 x 256 at 16x
constexpr BYTE KEY_DOWN = 0x80;

PixelView Shown() {
    return ToPixelView(ShownMapView(), 96);
}

// The tile the status line names, or NO_TILE for "Tile NONE".
int32_t StatusTile(const std::string& status) {
    int tile = NO_TILE;
    return std::sscanf(status.c_str(), "Tile %d", &tile) == 1 ? tile : NO_TILE;
}

// A 256 x 256 picture of random four-colour blocks: every pixel opaque, most
// differing from their neighbours.
Bytes RandomImage(uint32_t seed) {
    Bytes image = MakeImage(0xFFFF, 0, 0);
    std::mt19937 random(seed);
    for (size_t block = 0; block < TILE_BLOCK_COUNT; ++block) {
        const auto c0 = static_cast<uint16_t>(0x8000 | (random() & 0x7FFF));
        const auto c1 = static_cast<uint16_t>(random() % c0);
        SetBlock(image, block, c0, c1);
        uint8_t* indices = image.data() + TILE_HEADER_BYTES + block * DXT1_BLOCK_BYTES + 4;
        for (int i = 0; i < 4; ++i) {
            indices[i] = static_cast<uint8_t>(random());
        }
    }
    return image;
}

class ZoomTest : public MainWindowFixture {
  protected:
    void TearDown() override {
        BYTE keys[256] = {};
        SetKeyboardState(keys);
        MainWindowFixture::TearDown();
    }

    // One wheel message of delta at a client point, as the system sends it
    // (the point in screen coordinates).
    void Wheel(POINT point, int delta) {
        ClientToScreen(window, &point);
        SendMessageW(window, WM_MOUSEWHEEL,
                     MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(delta))),
                     MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
        PumpMessages();
    }

    void Down(POINT p) { SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(p.x, p.y)); }
    void DragTo(POINT p) { SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x, p.y)); }
    void Up(POINT p) {
        SendMessageW(window, WM_LBUTTONUP, 0, PointParam(p.x, p.y));
        PumpMessages();
    }
    // A drag in steps of at most 10 pixels, as a mouse sends it.
    void Drag(POINT from, POINT to) {
        Down(from);
        const int dx = static_cast<int>(to.x - from.x);
        const int dy = static_cast<int>(to.y - from.y);
        const int steps = std::max({1, std::abs(dx) / 10, std::abs(dy) / 10});
        for (int i = 1; i <= steps; ++i) {
            DragTo(
                POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
            PumpMessages();
        }
        Up(to);
    }

    // The tile the status line names with the mouse at a client point.
    int32_t TileUnder(POINT p) {
        MouseMove(p.x, p.y);
        return StatusTile(StatusText());
    }

    // A key as a keyboard sends it: WM_KEYDOWN, the WM_CHAR that the message
    // loop makes of it, WM_KEYUP; Ctrl held in the thread's key state, as
    // posted keys carry none under Wine.
    void Key(WORD key, bool control = false) {
        BYTE keys[256] = {};
        keys[VK_CONTROL] = control ? KEY_DOWN : 0;
        keys[VK_LCONTROL] = keys[VK_CONTROL];
        keys[key & 0xFF] = KEY_DOWN;
        SetKeyboardState(keys);
        const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
        PostMessageW(window, WM_KEYDOWN, key, static_cast<LPARAM>(1 | scan << 16));
        PumpMessages();
        keys[key & 0xFF] = 0;
        SetKeyboardState(keys);
        PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(1 | scan << 16 | 3u << 30));
        PumpMessages();
        keys[VK_CONTROL] = 0;
        keys[VK_LCONTROL] = 0;
        SetKeyboardState(keys);
    }

    void ZoomTo(int32_t zoom, POINT about) {
        while (ShownMapView().zoom < zoom) {
            Wheel(about, WHEEL_DELTA);
        }
    }

    // The area as painted, wider than Picture for 144 DPI.
    Picture PaintArea() { return Picture{PaintPixels(MAP_WIDTH, MAP_HEIGHT)}; }

    // The client area as it is on the screen.
    std::vector<uint32_t> ScreenPixels() {
        std::vector<uint32_t> pixels = DrawnPixels(MAP_WIDTH, MAP_HEIGHT, [this](HDC dc) {
            HDC screen = GetDC(window);
            BitBlt(dc, 0, 0, MAP_WIDTH, MAP_HEIGHT, screen, 0, 0, SRCCOPY);
            ReleaseDC(window, screen);
        });
        for (uint32_t& p : pixels) {
            p &= 0xFFFFFF;
        }
        return pixels;
    }

    std::vector<uint32_t> PaintedPixels() {
        std::vector<uint32_t> pixels = PaintPixels(MAP_WIDTH, MAP_HEIGHT);
        for (uint32_t& p : pixels) {
            p &= 0xFFFFFF;
        }
        return pixels;
    }

    // A tile file "Earth_9_<tile>.dds" in the scratch folder, loaded through
    // File, Load tile.
    std::string LoadImage(int32_t tile, const Bytes& image) {
        char name[32];
        std::snprintf(name, sizeof name, "Earth_9_%04d.dds", static_cast<int>(tile));
        const std::string path = dir / name;
        WriteBytes(path, image);
        TheScript.dialogAnswers.push_back({false, path});
        Command(IDM_LOAD_TILE);
        EXPECT_TRUE(Registry.slots[tile].loaded());
        return path;
    }

    // The tile under each of a few client points, as the status line names
    // it, is the tile that the geometry puts there for the view.
    void ExpectStatusAgreesWithGeometry(const PixelView& view) {
        const POINT points[] = {{1, 1}, {100, 300}, {511, 255}, {700, 40}, {1022, 510}};
        for (const POINT& p : points) {
            EXPECT_EQ(TileUnder(p), TileAtAreaPixel(view, p.x, p.y))
                << "at " << p.x << "," << p.y << " zoom " << view.zoom;
        }
    }

    TempDir dir;
};

TEST_F(ZoomTest, EveryStartShowsTheWholeMapAtOneTimes) {
    EXPECT_EQ(ShownMapView().zoom, 1);
    EXPECT_EQ(ShownMapView().topLeft.x, 0);
    EXPECT_EQ(ShownMapView().topLeft.y, 0);
}

// The wheel zooms about the point under the mouse: the map's place there
// stays there, so the status line keeps naming the same tile, at every step
// in and out; the other points name what the geometry says.
TEST_F(ZoomTest, WheelKeepsTheTileUnderTheMouseAndTheStatusLineFollows) {
    const POINT points[] = {{300, 200}, {5, 5}, {1020, 500}, {512, 256}};
    for (const POINT& p : points) {
        SCOPED_TRACE(::testing::Message() << "mouse at " << p.x << "," << p.y);
        const int32_t tile = TileUnder(p);
        ASSERT_TRUE(IsValidTile(tile));
        MapView expected;
        for (int32_t zoom = 2; zoom <= ZOOM_MAX; zoom *= 2) {
            Wheel(p, WHEEL_DELTA);
            expected = ZoomAbout(expected, zoom, p.x, p.y, MAP_WIDTH, MAP_HEIGHT);
            ASSERT_EQ(ShownMapView().zoom, zoom);
            EXPECT_EQ(TileUnder(p), tile) << zoom << "x";
            ExpectStatusAgreesWithGeometry(ToPixelView(expected, 96));
        }
        for (int32_t zoom = 8; zoom >= ZOOM_MIN; zoom /= 2) {
            Wheel(p, -WHEEL_DELTA);
            ASSERT_EQ(ShownMapView().zoom, zoom);
            EXPECT_EQ(TileUnder(p), tile) << zoom << "x on the way out";
        }
    }
}

// A wheel of finer steps adds its deltas up to whole notches, either way; any
// size of delta is taken, within 1x to 16x; a keyboard zoom drops a part of a
// notch.
TEST_F(ZoomTest, WheelDeltasOfAnySizeAddUpToWholeNotches) {
    struct Case {
        const char* what;
        std::vector<int> deltas;
        int32_t zoom;
    };
    const Case cases[] = {
        {"three thirds", {40, 40, 40}, 2},
        {"two thirds", {40, 40}, 1},
        {"back and on", {100, -30, 100}, 2},
        {"back to nothing", {100, -100, 100}, 1},
        {"two notches at once", {240}, 4},
        {"the largest delta", {32767}, 16},
        {"the smallest delta", {32767, -32768}, 1},
        {"out below 1x", {-120, -120}, 1},
        {"odd steps short of a notch", std::vector<int>(17, 7), 1},
        {"odd steps to a notch", std::vector<int>(18, 7), 2},
        {"in, then out in halves", {240, -60, -60}, 2},
    };
    const POINT p{400, 250};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key('0', true);
        ASSERT_EQ(ShownMapView().zoom, 1);
        for (const int delta : c.deltas) {
            Wheel(p, delta);
        }
        EXPECT_EQ(ShownMapView().zoom, c.zoom);
    }
}

// Ctrl with plus or minus, on the main keys or the keypad, steps the zoom
// keeping the current tile in view; Ctrl+0 goes back to 1x, and the map is
// then painted as before, pixel for pixel.
TEST_F(ZoomTest, CtrlPlusMinusAndZeroZoomAboutTheCurrentTile) {
    Command(IDM_MAP_EARTH);
    tileset_test::Fill(Registry, 1000, "C:\\tiles\\tile.dds", true, false);
    MouseMove(5, MAP_HEIGHT + 5);
    const std::vector<uint32_t> before = PaintedPixels();
    for (const int32_t start : {ROW_OF_64_TILE, 0, 1455, 1000}) {
        SCOPED_TRACE(start);
        SetCurrentTile(window, start);
        struct Step {
            WORD key;
            int32_t zoom;
        };
        const Step steps[] = {{VK_OEM_PLUS, 2},  {VK_ADD, 4},       {VK_OEM_PLUS, 8},
                              {VK_ADD, 16},      {VK_OEM_PLUS, 16}, {VK_SUBTRACT, 8},
                              {VK_OEM_MINUS, 4}, {VK_OEM_PLUS, 8}};
        for (const Step& step : steps) {
            Key(step.key, true);
            ASSERT_EQ(ShownMapView().zoom, step.zoom) << step.key;
            ASSERT_EQ(CurrentTile, start);
            const MapRect cell = CellInArea(Shown(), start);
            EXPECT_TRUE(cell.left < MAP_WIDTH && cell.right > 0 && cell.top < MAP_HEIGHT &&
                        cell.bottom > 0)
                << "tile out of view at " << step.zoom << "x";
        }
        Key(VK_OEM_PLUS); // without Ctrl: nothing
        EXPECT_EQ(ShownMapView().zoom, 8);
        Key('0', true);
        EXPECT_EQ(ShownMapView().zoom, 1);
    }
    Key(VK_NUMPAD0, true);
    MouseMove(5, MAP_HEIGHT + 5);
    EXPECT_EQ(PaintedPixels(), before);
}

// A press, moves beyond the drag threshold and a release move the view by
// the mouse's way and open no menu; a press and release in place (or within
// the threshold) is a click and opens the tile menu of the tile pressed.
TEST_F(ZoomTest, DragMovesTheViewAndAClickStillOpensTheTileMenu) {
    const POINT centre{512, 256};
    ZoomTo(4, centre);
    struct Case {
        const char* what;
        POINT to;
        bool menu;
    };
    const Case cases[] = {
        {"click", centre, true},
        {"within the threshold", {centre.x + 1, centre.y - 1}, true},
        {"drag right", {centre.x + 200, centre.y}, false},
        {"drag up and left", {centre.x - 150, centre.y - 90}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t pressed = TileUnder(centre);
        const MapView before = ShownMapView();
        TheScript.menus.clear();
        Drag(centre, c.to);
        EXPECT_EQ(TheScript.menus.size(), c.menu ? 1u : 0u);
        EXPECT_EQ(GetCapture(), nullptr);
        if (c.menu) {
            EXPECT_EQ(ShownMapView().topLeft.x, before.topLeft.x);
        } else {
            // The map followed the mouse: the tile pressed is under the release.
            EXPECT_EQ(TileUnder(c.to), pressed);
        }
        PopupArmed = true;
    }
}

// Longitude wraps: dragging the map right past its left edge (180 degrees
// west) brings the row's last tiles in from the left, with no stop; latitude
// stops at the poles.
TEST_F(ZoomTest, DraggingAcrossOneEightyDegreesWrapsAndThePolesStop) {
    const int32_t row = 12;
    GoToTile(window, RowFirstTile[row]); // 16x, at the map's left edge
    const POINT middle{512, 256};
    const int32_t first = TileUnder(middle);
    ASSERT_EQ(first, RowFirstTile[row]);
    for (int i = 0; i < 6; ++i) {
        Drag(POINT{200, 256}, POINT{700, 256});
    }
    // Three thousand pixels to the right: the middle now shows tiles from the
    // other end of the row, counted back from its last.
    const int32_t wrapped = TileUnder(middle);
    EXPECT_EQ(TilePlaceOf(wrapped).row, row);
    EXPECT_EQ(TilePlaceOf(wrapped).column, TilesPerRow[row] - 12);
    ExpectStatusAgreesWithGeometry(Shown());

    // Up and up: the view stops with the north pole at its top edge.
    for (int i = 0; i < 20; ++i) {
        Drag(POINT{512, 20}, POINT{512, 500});
    }
    EXPECT_EQ(Shown().originY, 0);
    EXPECT_EQ(TilePlaceOf(TileUnder(POINT{512, 2})).row, 0);
}

// The mouse leaving the window during a drag, a second button, and the capture
// lost to another window: the drag ends where it is, the mouse is not kept
// captured and no menu opens.
TEST_F(ZoomTest, DragsThatLeaveTheWindowOrLoseTheCaptureEndCleanly) {
    const POINT centre{512, 256};
    ZoomTo(2, centre);
    TheScript.menus.clear();

    Down(centre);
    DragTo(POINT{-40, -30}); // outside: signed coordinates
    DragTo(POINT{-400, 2000});
    Up(POINT{-400, 2000});
    EXPECT_EQ(GetCapture(), nullptr);

    Down(centre);
    SendMessageW(window, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, PointParam(centre.x, centre.y));
    SendMessageW(window, WM_RBUTTONUP, MK_LBUTTON, PointParam(centre.x, centre.y));
    DragTo(POINT{centre.x + 50, centre.y});
    Up(POINT{centre.x + 50, centre.y});

    Down(centre);
    DragTo(POINT{centre.x + 30, centre.y});
    const MapView during = ShownMapView();
    ReleaseCapture(); // what switching to another window does
    PumpMessages();
    DragTo(POINT{centre.x + 90, centre.y});
    EXPECT_EQ(ShownMapView().topLeft.x, during.topLeft.x) << "a move after the loss still drags";
    Up(POINT{centre.x + 90, centre.y});
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(TheScript.menus.empty());
}

// A drag step asks to repaint only the strips it uncovers and the hover
// frame; the screen then shows what a whole repaint shows.
TEST_F(ZoomTest, DragStepRepaintsOnlyTheUncoveredStripAndTheFrame) {
    Command(IDM_MAP_EARTH);
    LoadImage(ROW_OF_64_TILE, RandomImage(3));
    Command(IDM_MAP_TILE_TEXTURES);
    GoToTile(window, ROW_OF_64_TILE);
    const POINT press{600, 300};
    MouseMove(press.x, press.y);
    Down(press);
    DragTo(POINT{press.x + 20, press.y}); // beyond the threshold
    UpdateWindow(window);
    // The last step comes with a part of the window still waiting to be
    // painted, as when a window above it has just gone.
    const struct {
        int dx, dy;
        bool pending;
    } steps[] = {{7, 3, false}, {-12, 0, false}, {0, -5, false}, {9, -4, true}};
    POINT at{press.x + 20, press.y};
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.dx << "," << step.dy);
        at = POINT{at.x + step.dx, at.y + step.dy};
        if (step.pending) {
            const RECT uncovered{300, 100, 700, 400};
            InvalidateRect(window, &uncovered, FALSE);
        }
        DragTo(at);
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(window, update, FALSE);
        // The strips uncovered, and the frame of the tile under the mouse.
        HRGN allowed = CreateRectRgn(0, 0, 0, 0);
        const RECT strips[] = {step.dx > 0 ? RECT{0, 0, step.dx, MAP_HEIGHT}
                                           : RECT{MAP_WIDTH + step.dx, 0, MAP_WIDTH, MAP_HEIGHT},
                               step.dy > 0 ? RECT{0, 0, MAP_WIDTH, step.dy}
                                           : RECT{0, MAP_HEIGHT + step.dy, MAP_WIDTH, MAP_HEIGHT}};
        for (const RECT& r : strips) {
            HRGN strip = CreateRectRgnIndirect(&r);
            CombineRgn(allowed, allowed, strip, RGN_OR);
            DeleteObject(strip);
        }
        const MapRect cell = CellInArea(Shown(), CurrentTile);
        HRGN frame = CreateRectRgn(cell.left - 2, cell.top - 2, cell.right + 3, cell.bottom + 3);
        HRGN inside = CreateRectRgn(cell.left + 4, cell.top + 4, cell.right - 3, cell.bottom - 3);
        CombineRgn(frame, frame, inside, RGN_DIFF);
        CombineRgn(allowed, allowed, frame, RGN_OR);
        CombineRgn(update, update, allowed, RGN_DIFF);
        RECT beyond{};
        EXPECT_EQ(GetRgnBox(update, &beyond), NULLREGION)
            << "repainted beyond: " << beyond.left << "," << beyond.top << " " << beyond.right
            << "," << beyond.bottom;
        DeleteObject(update);
        DeleteObject(allowed);
        DeleteObject(frame);
        DeleteObject(inside);
        UpdateWindow(window);
        EXPECT_EQ(ScreenPixels(), PaintedPixels());
    }
    Up(at);
    // And the picture moved step by step is the picture made afresh.
    const std::vector<uint32_t> moved = PaintedPixels();
    Command(IDM_MAP_TILE_TEXTURES);
    Command(IDM_MAP_TILE_TEXTURES);
    EXPECT_EQ(PaintedPixels(), moved);
}

// At 16x a tile of the rows of 64 fills its 256-pixel cell with its image's
// own pixels; loading another file into the slot shows the new one at once.
TEST_F(ZoomTest, SixteenTimesShowsTheTilesOwnPixels) {
    Command(IDM_MAP_TILE_TEXTURES);
    for (const uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        const Bytes image = RandomImage(seed);
        LoadImage(ROW_OF_64_TILE, image); // the same name both times
        GoToTile(window, ROW_OF_64_TILE);
        MouseMove(5, MAP_HEIGHT + 5); // no hover frame
        ASSERT_EQ(ShownMapView().zoom, 16);
        std::vector<uint32_t> decoded(256 * 256);
        DecodeTileImage(image.data(), decoded.data());
        const Picture picture = PaintArea();
        const MapRect cell = CellInArea(Shown(), ROW_OF_64_TILE);
        ASSERT_EQ(cell.right - cell.left, 256);
        int differing = 0;
        // Inside the grid line and the outline ring.
        for (int y = std::max(cell.top + 2, 0); y < std::min(cell.bottom - 1, MAP_HEIGHT); ++y) {
            for (int x = std::max(cell.left + 2, 0); x < std::min(cell.right - 1, MAP_WIDTH); ++x) {
                const uint32_t p =
                    decoded[static_cast<size_t>(y - cell.top) * 256 + (x - cell.left)];
                differing += picture.At(x, y) != RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// A tile whose image cannot be read shows the red hatch at every zoom.
TEST_F(ZoomTest, UnreadableTilesShowTheHatchAtEveryZoom) {
    const std::string path = dir / "broken.dds";
    WriteBytes(path, Bytes{'D', 'D', 'S'});
    tileset_test::Fill(Registry, ROW_OF_64_TILE, path, true, false);
    Command(IDM_MAP_TILE_TEXTURES);
    GoToTile(window, ROW_OF_64_TILE);
    for (int32_t zoom = 16; zoom >= 1; zoom /= 2) {
        SCOPED_TRACE(zoom);
        MouseMove(5, MAP_HEIGHT + 5);
        const Picture picture = PaintArea();
        const MapRect cell =
            zoom > 1 ? CellInArea(Shown(), ROW_OF_64_TILE) : TileMapRect(ROW_OF_64_TILE);
        int hatch = 0;
        int white = 0;
        for (int y = std::max(cell.top + 2, 0); y < std::min(cell.bottom - 1, MAP_HEIGHT); ++y) {
            for (int x = std::max(cell.left + 2, 0); x < std::min(cell.right - 1, MAP_WIDTH); ++x) {
                hatch += picture.At(x, y) == RED;
                white += picture.At(x, y) == WHITE;
            }
        }
        EXPECT_GT(hatch, 0);
        EXPECT_GT(white, 0) << "the map shows between the hatch lines";
        Key(VK_SUBTRACT, true);
    }
}

// Go to shows the tile at 16x in the middle of the area (as far as the poles
// allow) and makes it the current tile.
TEST_F(ZoomTest, GoToCentresTheTileAtSixteenTimes) {
    for (const int32_t tile : {ROW_OF_64_TILE, 0, 1455, 727, 100}) {
        SCOPED_TRACE(tile);
        GoToTile(window, tile);
        EXPECT_EQ(ShownMapView().zoom, 16);
        EXPECT_EQ(CurrentTile, tile);
        EXPECT_EQ(TileAtAreaPixel(Shown(), 512,
                                  TilePlaceOf(tile).row < 2    ? 40
                                  : TilePlaceOf(tile).row > 29 ? 470
                                                               : 256),
                  tile);
    }
}

// The arrow keys move the current tile by the map's rules and scroll the
// view so that the tile stays in it, round the whole row across 180 degrees.
TEST_F(ZoomTest, ArrowKeysScrollTheViewAlongWithTheCurrentTile) {
    GoToTile(window, RowFirstTile[12]);
    for (int i = 0; i < TilesPerRow[12] + 3; ++i) {
        const int32_t expected = TileAfterArrow(CurrentTile, ArrowKey::Right);
        Key(VK_RIGHT);
        ASSERT_EQ(CurrentTile, expected);
        const MapRect cell = CellInArea(Shown(), CurrentTile);
        ASSERT_TRUE(cell.left >= 0 && cell.right <= MAP_WIDTH && cell.top >= 0 &&
                    cell.bottom <= MAP_HEIGHT)
            << "tile " << CurrentTile << " at " << cell.left << "," << cell.top;
    }
    for (int i = 0; i < 40; ++i) {
        Key(VK_DOWN);
        const MapRect cell = CellInArea(Shown(), CurrentTile);
        ASSERT_TRUE(cell.top < MAP_HEIGHT && cell.bottom > 0 && cell.left < MAP_WIDTH &&
                    cell.right > 0)
            << "tile " << CurrentTile;
    }
}

// Enter from a keyboard: the key's WM_CHAR, which the message loop posts
// before the key down is handled, must not be left for the menu the key
// opens, which would take it as a choice.
bool CharacterWaiting = false;
BOOL WINAPI MenuSeeingTheQueue(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                               const RECT* rect) {
    MSG message{};
    CharacterWaiting = PeekMessageW(&message, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE) != 0;
    return ScriptedMenu(menu, flags, x, y, reserved, owner, rect);
}

TEST_F(ZoomTest, KeysAsAKeyboardSendsThemAtEveryZoom) {
    TrackMenu = MenuSeeingTheQueue;
    for (const int32_t zoom : {1, 4, 16}) {
        SCOPED_TRACE(zoom);
        Key('0', true);
        SetCurrentTile(window, ROW_OF_64_TILE);
        while (ShownMapView().zoom < zoom) {
            Key(VK_ADD, true);
        }
        const int32_t right = TileAfterArrow(ROW_OF_64_TILE, ArrowKey::Right);
        Key(VK_RIGHT);
        EXPECT_EQ(CurrentTile, right);
        Key(VK_LEFT);
        EXPECT_EQ(CurrentTile, ROW_OF_64_TILE);
        for (const WORD key : {WORD{VK_RETURN}, WORD{VK_APPS}}) {
            TheScript.menus.clear();
            CharacterWaiting = false;
            if (key == VK_APPS) {
                SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1);
                PumpMessages();
            } else {
                Key(key);
            }
            ASSERT_EQ(TheScript.menus.size(), 1u) << key;
            EXPECT_FALSE(CharacterWaiting) << key;
            // At the tile's centre as drawn, inside the area.
            POINT at = TheScript.menuPoints.back();
            ScreenToClient(window, &at);
            EXPECT_EQ(TileAtAreaPixel(Shown(), at.x, at.y), ROW_OF_64_TILE);
        }
    }
}

// The state outline and the seam check's orange outline lie on the inner
// edge of the zoomed cell, one and two pixels wide, under the hover frame.
TEST_F(ZoomTest, OutlinesAndSeamMarksFollowTheZoom) {
    constexpr COLORREF ORANGE = RGB(255, 128, 0);
    tileset_test::Fill(Registry, ROW_OF_64_TILE, "C:\\tiles\\tile.dds", false, true);
    tileset_test::Fill(Registry, ROW_OF_64_TILE + 1, "C:\\tiles\\tile.dds", true, false);
    ShowSeamMarks(window, {ROW_OF_64_TILE}, Registry);
    GoToTile(window, ROW_OF_64_TILE);
    for (int32_t zoom = 16; zoom >= 2; zoom /= 2) {
        SCOPED_TRACE(zoom);
        MouseMove(5, MAP_HEIGHT + 5);
        const Picture picture = PaintArea();
        const PixelView view = Shown();
        const MapRect marked = CellInArea(view, ROW_OF_64_TILE);
        const MapRect active = CellInArea(view, ROW_OF_64_TILE + 1);
        const int y = (marked.top + marked.bottom) / 2;
        ASSERT_TRUE(marked.left > 0 && active.right < MAP_WIDTH && y > 0 && y < MAP_HEIGHT);
        EXPECT_EQ(picture.At(marked.left, y), GRID);
        EXPECT_EQ(picture.At(marked.left + 1, y), ORANGE);
        EXPECT_EQ(picture.At(marked.left + 2, y), ORANGE);
        EXPECT_EQ(picture.At(marked.left + 3, y), WHITE);
        EXPECT_EQ(picture.At(active.left, y), GRID);
        EXPECT_EQ(picture.At(active.left + 1, y), GREEN);
        EXPECT_EQ(picture.At(active.left + 2, y), WHITE);
        EXPECT_EQ(picture.At(active.right - 1, y), GREEN);
        Key(VK_SUBTRACT, true);
    }
}

// A zoom while the tile menu is open changes nothing of what the menu acts
// on: the command goes to the tile clicked.
TEST_F(ZoomTest, ZoomingWhileTheTileMenuIsOpenKeepsItsTile) {
    tileset_test::Fill(Registry, ROW_OF_64_TILE, "C:\\tiles\\tile.dds", true, false);
    GoToTile(window, ROW_OF_64_TILE);
    Key(VK_SUBTRACT, true); // 8x
    const MapRect cell = CellInArea(Shown(), ROW_OF_64_TILE);
    const POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    static HWND Owner = nullptr;
    Owner = window;
    TrackMenu = [](HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                   const RECT* rect) -> BOOL {
        POINT corner{0, 0};
        ClientToScreen(Owner, &corner);
        for (const int delta : {-WHEEL_DELTA, -WHEEL_DELTA, -WHEEL_DELTA}) {
            SendMessageW(
                Owner, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)),
                MAKELPARAM(static_cast<WORD>(corner.x + 3), static_cast<WORD>(corner.y + 3)));
        }
        return ScriptedMenu(menu, flags, x, y, reserved, owner, rect);
    };
    TheScript.menuChoices.push_back(IDM_TILE_DELETE);
    Down(centre);
    Up(centre);
    EXPECT_EQ(ShownMapView().zoom, 1);
    EXPECT_FALSE(Registry.slots[ROW_OF_64_TILE].loaded());
    EXPECT_EQ(Registry.loadedCount, 0);
}

// How long a wheel step and a drag step take with 1456 textured tiles, for
// the record (the figures go to the test's output, not into a verdict).
TEST_F(ZoomTest, TimesOfAWheelStepAndADragStepWithEveryTileTextured) {
    const std::string path = dir / "every.dds";
    WriteBytes(path, RandomImage(7));
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        tileset_test::Fill(Registry, tile, path, true, false);
    }
    Command(IDM_MAP_TILE_TEXTURES);
    UpdateWindow(window);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const POINT p{512, 256};
    std::string record;
    for (int32_t zoom = 2; zoom <= ZOOM_MAX; zoom *= 2) {
        const auto start = Clock::now();
        Wheel(p, WHEEL_DELTA);
        UpdateWindow(window);
        record +=
            " wheel to " + std::to_string(zoom) + "x " + std::to_string(ms(Clock::now() - start));
    }
    Down(p);
    DragTo(POINT{p.x + 10, p.y});
    UpdateWindow(window);
    double worst = 0;
    double total = 0;
    const int steps = 50;
    for (int i = 1; i <= steps; ++i) {
        const auto start = Clock::now();
        DragTo(POINT{p.x + 10 + 8 * i, p.y + (i % 5)});
        UpdateWindow(window);
        const double step = ms(Clock::now() - start);
        worst = std::max(worst, step);
        total += step;
    }
    Up(POINT{p.x + 10 + 8 * steps, p.y});
    record +=
        " drag step mean " + std::to_string(total / steps) + " worst " + std::to_string(worst);
    RecordProperty("milliseconds", record);
    std::printf("[ timing ]%s\n", record.c_str());
}

} // namespace
