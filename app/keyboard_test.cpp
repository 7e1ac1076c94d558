// The keyboard in the real window: the accelerator table and the menu texts
// that name its keys, what the keys do (Ctrl+S only while Save is enabled),
// the arrow keys moving the current tile with its frame and status line, the
// tile menu opened from the keyboard, and the mouse taking over again.
#include "app/window_test_support.h"

#include "grid/tile_navigation.h"
#include "tileset/tileset_test_support.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace window_test;

constexpr BYTE KEY_DOWN = 0x80;

POINT Centre(int32_t tile) {
    const MapRect r = TileMapRect(tile);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool Framed(const Picture& picture, int32_t tile) {
    const MapRect r = TileMapRect(tile);
    return picture.At(r.left + 1, (r.top + r.bottom) / 2) == HOVER &&
           picture.At(r.right - 1, (r.top + r.bottom) / 2) == HOVER;
}

class KeyboardTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ParkPointer();
    }

    void TearDown() override {
        ReleaseModifiers();
        MainWindowFixture::TearDown();
    }

    void Key(WPARAM key) {
        SendMessageW(window, WM_KEYDOWN, key, 1);
        PumpMessages();
    }

    // Passes a key with Ctrl held through the program's accelerator table, as
    // the message loop does. Posted keys carry no modifier state under Wine,
    // so the thread's key state is set by hand.
    void Accelerate(WPARAM key, bool control) {
        BYTE keys[256] = {};
        keys[VK_CONTROL] = control ? KEY_DOWN : 0;
        keys[VK_LCONTROL] = keys[VK_CONTROL];
        keys[key & 0xFF] = KEY_DOWN;
        SetKeyboardState(keys);
        HACCEL table =
            LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCELERATORS));
        ASSERT_NE(table, nullptr);
        MSG message{window, WM_KEYDOWN, key, 1, 0, {0, 0}};
        TranslateAcceleratorW(window, table, &message);
        ReleaseModifiers();
        PumpMessages();
    }

    static void ReleaseModifiers() {
        BYTE keys[256] = {};
        SetKeyboardState(keys);
    }

    // Where the pointer is, in client coordinates.
    POINT Pointer() const {
        POINT point{};
        GetCursorPos(&point);
        ScreenToClient(window, &point);
        return point;
    }
};

struct AcceleratorCase {
    WORD key;
    bool control;
    UINT id;
    const wchar_t* menuText; // the item's text as long as there is nothing to undo
    bool shift = false;
};

const AcceleratorCase AcceleratorCases[] = {
    {'O', true, IDM_LOAD_TILE_SET, L"&Load tile set ...\tCtrl+O"},
    {'T', true, IDM_LOAD_TILE, L"Load &tile ...\tCtrl+T"},
    {'S', true, IDM_SAVE_TILE_SET, L"&Save tile set ...\tCtrl+S"},
    {'G', true, IDM_MAP_GO_TO, L"&Go to ...\tCtrl+G"},
    {'Z', true, IDM_UNDO, L"&Undo\tCtrl+Z"},
    {'Y', true, IDM_REDO, L"&Redo\tCtrl+Y"},
    {'Z', true, IDM_REDO, L"&Redo\tCtrl+Y", true}, // the menu names Ctrl+Y
    {VK_F1, false, IDM_HELP_CONTENTS, L"Contents\tF1"},
};

TEST_F(KeyboardTest, AcceleratorTableHoldsTheKeysThatTheMenuNames) {
    HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCELERATORS));
    ASSERT_NE(table, nullptr);
    std::vector<ACCEL> entries(static_cast<size_t>(CopyAcceleratorTableW(table, nullptr, 0)));
    CopyAcceleratorTableW(table, entries.data(), static_cast<int>(entries.size()));
    ASSERT_EQ(entries.size(), std::size(AcceleratorCases));
    HMENU bar = GetMenu(window);
    for (size_t i = 0; i < entries.size(); ++i) {
        const AcceleratorCase& c = AcceleratorCases[i];
        SCOPED_TRACE(c.id);
        EXPECT_EQ(entries[i].key, c.key);
        EXPECT_EQ(entries[i].cmd, c.id);
        EXPECT_EQ(entries[i].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT),
                  FVIRTKEY | (c.control ? FCONTROL : 0) | (c.shift ? FSHIFT : 0));
        wchar_t text[128] = {};
        GetMenuStringW(bar, c.id, text, 128, MF_BYCOMMAND);
        EXPECT_EQ(std::wstring(text), c.menuText);
    }
}

// What the table sends the window, caught before the window sees it.
std::vector<WPARAM> CommandsSent;
WNDPROC WindowProcBefore = nullptr;

LRESULT CALLBACK RecordCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        CommandsSent.push_back(wParam);
        return 0;
    }
    return CallWindowProcW(WindowProcBefore, window, message, wParam, lParam);
}

struct KeyCase {
    const char* what;
    WORD key;
    bool control;
    bool activeTile; // enables Save tile set
    UINT id;         // the command the key gives, 0 for none
};

const KeyCase KeyCases[] = {
    {"Ctrl+O", 'O', true, false, IDM_LOAD_TILE_SET},
    {"Ctrl+T", 'T', true, false, IDM_LOAD_TILE},
    {"Ctrl+S while Save is grayed", 'S', true, false, 0},
    {"Ctrl+S while Save is enabled", 'S', true, true, IDM_SAVE_TILE_SET},
    {"Ctrl+G", 'G', true, false, IDM_MAP_GO_TO},
    {"F1", VK_F1, false, false, IDM_HELP_CONTENTS},
    {"O without Ctrl", 'O', false, false, 0},
    {"Ctrl+F1", VK_F1, true, false, 0},
};

TEST_F(KeyboardTest, AcceleratorsSendTheirMenuCommandsWhileTheItemIsEnabled) {
    WindowProcBefore = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordCommands)));
    for (const KeyCase& c : KeyCases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        if (c.activeTile) {
            tileset_test::Fill(Registry, 5, "C:\\tiles\\Earth_9_0005.dds", true, false);
        }
        UpdateStatusLine(StatusBar);
        ASSERT_EQ(SaveItemGrayed(), !c.activeTile);
        CommandsSent.clear();
        Accelerate(c.key, c.control);
        if (c.id == 0) {
            EXPECT_TRUE(CommandsSent.empty());
        } else {
            // The high word 1 marks a command that comes from an accelerator.
            EXPECT_EQ(CommandsSent, std::vector<WPARAM>{MAKEWPARAM(c.id, 1)});
        }
    }
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProcBefore));
}

// What the user sees: the key opens what its menu item opens.
TEST_F(KeyboardTest, AcceleratorsOpenWhatTheirMenuItemsOpen) {
    struct Case {
        const char* what;
        WORD key;
        bool control;
        bool activeTile;
        const char* dialog; // title of the file dialog asked for, "" for none
        size_t helps;
    };
    const Case cases[] = {
        {"Ctrl+O", 'O', true, false, "Load tile set", 0},
        {"Ctrl+T", 'T', true, false, "Load tile", 0},
        {"Ctrl+S while Save is enabled", 'S', true, true, "Save tile set", 0},
        {"F1", VK_F1, false, false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        if (c.activeTile) {
            tileset_test::Fill(Registry, 5, "C:\\tiles\\Earth_9_0005.dds", true, false);
        }
        UpdateStatusLine(StatusBar);
        TheScript = Script{}; // every dialog is cancelled
        Accelerate(c.key, c.control);
        EXPECT_EQ(TheScript.dialogs.size(), std::string(c.dialog).empty() ? 0u : 1u);
        if (!TheScript.dialogs.empty()) {
            EXPECT_EQ(TheScript.dialogs[0].title, c.dialog);
        }
        // The help file when there is one, else the program's own help box.
        size_t helps = TheScript.helps.size();
        for (const MessageBoxCall& box : TheScript.boxes) {
            helps += box.caption == "Velmora Tile Manager Help" ? 1 : 0;
        }
        EXPECT_EQ(helps, c.helps);
    }
}

TEST_F(KeyboardTest, ArrowKeysMoveTheFrameAndTheStatusLine) {
    struct Step {
        WPARAM key;
        int32_t tile;
        const char* status;
    };
    const Step steps[] = {
        {VK_LEFT, MAP_CENTRE_TILE,
         "Tile 1423  |  Extents: 180.000\xB0 < longitude < 185.625\xB0, -5.625\xB0 < latitude < "
         "0.000\xB0  |  Loaded: 1  |  Active: 1"},
        {VK_UP, 696,
         "Tile 0696  |  Extents: 180.000\xB0 < longitude < 185.625\xB0, 0.000\xB0 < latitude < "
         "5.625\xB0  |  Loaded: 1  |  Active: 1"},
        {VK_RIGHT, 697,
         "Tile 0697  |  Extents: 185.625\xB0 < longitude < 191.250\xB0, 0.000\xB0 < latitude < "
         "5.625\xB0  |  Loaded: 1  |  Active: 1"},
        {VK_DOWN, 1422,
         "Tile 1422  |  Extents: 185.625\xB0 < longitude < 191.250\xB0, -5.625\xB0 < latitude < "
         "0.000\xB0  |  Loaded: 1  |  Active: 1"},
    };
    tileset_test::Fill(Registry, 5, "C:\\tiles\\Earth_9_0005.dds", true, false);
    int32_t previous = NO_TILE;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tile);
        PumpMessages();
        ValidateRect(window, nullptr);
        SendMessageW(window, WM_KEYDOWN, step.key, 1);
        EXPECT_EQ(StatusText(), step.status);
        EXPECT_FALSE(SaveItemGrayed());
        const Picture picture = Paint();
        EXPECT_TRUE(Framed(picture, step.tile));
        // The window asks for both frames to be painted again on the screen.
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(window, update, FALSE);
        const MapRect r = TileMapRect(step.tile);
        EXPECT_TRUE(PtInRegion(update, r.left + 1, r.top + 1));
        if (previous != NO_TILE) {
            EXPECT_FALSE(Framed(picture, previous));
            const MapRect p = TileMapRect(previous);
            EXPECT_TRUE(PtInRegion(update, p.left + 1, p.top + 1));
        }
        DeleteObject(update);
        previous = step.tile;
    }
}

TEST_F(KeyboardTest, MouseTakesOverOnlyWhenItMoves) {
    Key(VK_RIGHT);
    ASSERT_EQ(CurrentTile, MAP_CENTRE_TILE);
    // What Windows sends when a menu closes or a window appears: the pointer
    // where it is.
    const POINT pointer = Pointer();
    SendMessageW(window, WM_MOUSEMOVE, 0, PointParam(pointer.x, pointer.y));
    EXPECT_EQ(CurrentTile, MAP_CENTRE_TILE);
    EXPECT_EQ(StatusText().substr(0, 11), "Tile 1423  ");
    EXPECT_TRUE(Framed(Paint(), MAP_CENTRE_TILE));

    MouseMove(Centre(500).x, Centre(500).y);
    EXPECT_EQ(CurrentTile, 500);
    EXPECT_EQ(StatusText().substr(0, 11), "Tile 0500  ");
    const Picture picture = Paint();
    EXPECT_TRUE(Framed(picture, 500));
    EXPECT_FALSE(Framed(picture, MAP_CENTRE_TILE));

    // The keys go on from the mouse's tile.
    Key(VK_RIGHT);
    EXPECT_EQ(CurrentTile, 501);
}

TEST_F(KeyboardTest, EnterAndTheMenuKeyOpenTheTileMenuAtTheTilesCentre) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        {"Enter", WM_KEYDOWN, VK_RETURN, 1},
        {"Shift+F10 or the menu key", WM_CONTEXTMENU, 0, -1},
    };
    tileset_test::Fill(Registry, 696, "C:\\tiles\\Earth_9_0696.dds", true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheScript = Script{};
        SetCurrentTile(window, NO_TILE);
        Key(VK_LEFT);
        Key(VK_UP);
        ASSERT_EQ(CurrentTile, 696);
        // Deactivate, chosen from the menu, acts on the keyboard's tile.
        TheScript.menuChoices.push_back(IDM_ACTIVATE_ALL);
        SendMessageW(window, c.message,
                     c.message == WM_CONTEXTMENU ? reinterpret_cast<WPARAM>(window) : c.wParam,
                     c.lParam);
        PumpMessages();
        ASSERT_EQ(TheScript.menus.size(), 1u);
        EXPECT_EQ(TheScript.menus[0][3].text, "Deactivate");
        POINT centre = Centre(696);
        ClientToScreen(window, &centre);
        EXPECT_EQ(TheScript.menuPoints[0].x, centre.x);
        EXPECT_EQ(TheScript.menuPoints[0].y, centre.y);
        EXPECT_FALSE(Registry.slots[696].active);
        EXPECT_EQ(StatusText().substr(StatusText().size() - 9), "Active: 0");
        Registry.slots[696].active = true;
        ++Registry.activeCount;
    }
}

TEST_F(KeyboardTest, TileMenuFromTheKeyboardNeedsATileAndLeavesClicksArmed) {
    // No current tile: Enter and the menu key show nothing.
    Key(VK_RETURN);
    SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1);
    // A right click is the system's, not the tile menu's.
    POINT screen = Centre(500);
    ClientToScreen(window, &screen);
    MouseMove(Centre(500).x, Centre(500).y);
    SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
                 PointParam(screen.x, screen.y));
    PumpMessages();
    EXPECT_TRUE(TheScript.menus.empty());

    // A menu from the keyboard dismissed with Escape: the next click on a
    // tile opens its menu at once.
    Key(VK_RETURN);
    ASSERT_EQ(TheScript.menus.size(), 1u);
    ChooseFromTileMenu(502, 0);
    EXPECT_EQ(TheScript.menus.size(), 2u);
}

} // namespace
