// The real main window under Wine: class, title, size, menu bar, status bar,
// pens, and the way it ends.
#include "app/window_test_support.h"

#include <string>
#include <vector>

namespace {

using namespace window_test;

// Adds nothing to MainWindowFixture but a suite name of its own; the window member that these
// tests use comes from the fixture.
class MainWindowTest : public MainWindowFixture {};

TEST_F(MainWindowTest, HasClassTitleAndStyle) {
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    EXPECT_STREQ(className, "TileManager");
    EXPECT_EQ(TextOf(window), "Velmora Tile Manager");
    // WS_OVERLAPPEDWINDOW is several bits in one. Comparing the masked style with the full mask
    // asks for all of them, while a plain non-zero test would pass with just one.
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    // Non-zero only if LoadIconW found the icon resource; a failed load would leave the class
    // without one and raise no other error.
    EXPECT_NE(GetClassLongPtrA(window, GCLP_HICON), 0);
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HBRBACKGROUND),
              reinterpret_cast<LONG_PTR>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetClassLongA(window, GCL_STYLE) & (CS_HREDRAW | CS_VREDRAW),
              static_cast<DWORD>(CS_HREDRAW | CS_VREDRAW));
}

TEST_F(MainWindowTest, ClientAreaHoldsTheMapAboveTheStatusBar) {
    HWND bar = GetDlgItem(window, IDC_STATUS);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, StatusBar);
    RECT client{};
    GetClientRect(window, &client);
    RECT barRect{};
    GetWindowRect(bar, &barRect);
    // GetWindowRect answers in screen coordinates. A RECT is laid out as two POINTs, so mapping 2
    // points from the null (screen) window turns both corners into client coordinates of the main
    // window.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&barRect), 2);
    const int barHeight = barRect.bottom - barRect.top;
    EXPECT_GT(barHeight, 0);
    // FitClientToMap scales the map by the window's DPI, so these plain sizes hold only at a DPI
    // where ScaleToDpi changes nothing. The client origin is 0,0, which makes client.right the
    // width itself.
    EXPECT_EQ(client.right, MAP_WIDTH);
    EXPECT_EQ(client.bottom, MAP_HEIGHT + barHeight);
    EXPECT_EQ(barRect.top, MAP_HEIGHT);
    EXPECT_EQ(barRect.left, 0);
    EXPECT_EQ(barRect.right, MAP_WIDTH);
}

TEST_F(MainWindowTest, StatusBarFollowsTheBottomEdgeWhenResized) {
    RECT win{};
    GetWindowRect(window, &win);
    // Frame and menu keep their size, so the client area grows by the same amounts as the window:
    // a width of 1024 becomes 1124. SetWindowPos sends WM_SIZE before it returns, and OnSize then
    // moves the bar.
    SetWindowPos(window, nullptr, 0, 0, win.right - win.left + 100, win.bottom - win.top + 60,
                 SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    RECT client{};
    GetClientRect(window, &client);
    RECT barRect{};
    GetWindowRect(StatusBar, &barRect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&barRect), 2);
    EXPECT_EQ(client.right, MAP_WIDTH + 100);
    EXPECT_EQ(barRect.bottom, client.bottom);
    EXPECT_EQ(barRect.right, client.right);
}

TEST_F(MainWindowTest, StatusBarStartsEmpty) {
    char className[64] = {};
    GetClassNameA(StatusBar, className, sizeof(className));
    EXPECT_STREQ(className, STATUSCLASSNAMEA);
    EXPECT_EQ(GetDlgCtrlID(StatusBar), IDC_STATUS);
    EXPECT_EQ(TextOf(StatusBar), "");
    EXPECT_TRUE(IsWindowVisible(StatusBar));
}

// One expected entry of a popup. With a null text only the separator flag is checked, and id and
// grayed are not looked at.
struct MenuItem {
    const char* text; // nullptr for a separator
    UINT id;
    bool grayed;
};

struct MenuPopup {
    const char* text;
    std::vector<MenuItem> items;
};

// Items are compared by position, so adding, removing or moving a menu entry needs the same change
// in this table. The grayed flags describe a window just created: no tile is loaded and nothing
// can be undone or redone.
TEST_F(MainWindowTest, MenuBarHasItsPopupsItemsAndStates) {
    const std::vector<MenuPopup> expected = {
        {"&File",
         {{"&Load tile set ...\tCtrl+O", IDM_LOAD_TILE_SET, false},
          {"Load &tile ...\tCtrl+T", IDM_LOAD_TILE, false},
          {"&Make tile set from picture ...", IDM_MAKE_TILE_SET, false},
          {"&Save tile set ...\tCtrl+S", IDM_SAVE_TILE_SET, true},
          {nullptr, 0, false},
          {"E&xit", IDM_EXIT, false}}},
        {"&Action",
         {{"Activate all", IDM_ACTIVATE_ALL, false},
          {"Deactivate all", IDM_DEACTIVATE_ALL, false},
          {"Delete all", IDM_DELETE_ALL, false},
          {nullptr, 0, false},
          {"Test all ...", IDM_TEST_ALL, false},
          {nullptr, 0, false},
          {"&Undo\tCtrl+Z", IDM_UNDO, true},
          {"&Redo\tCtrl+Y", IDM_REDO, true}}},
        {"&Map",
         {{"Earth", IDM_MAP_EARTH, false},
          {"Load ...", IDM_MAP_LOAD, false},
          {"Clear", IDM_MAP_CLEAR, false},
          {nullptr, 0, false},
          {"Tile &textures", IDM_MAP_TILE_TEXTURES, false},
          {"Check &seams", IDM_CHECK_SEAMS, true},
          {"&Blend tiles that do not fit", IDM_BLEND_TILES, true},
          {"&Go to ...\tCtrl+G", IDM_MAP_GO_TO, false}}},
        {"&Help", {{"Contents\tF1", IDM_HELP_CONTENTS, false}}},
    };
    HMENU bar = GetMenu(window);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(expected.size()));
    for (size_t p = 0; p < expected.size(); ++p) {
        char text[128] = {};
        // The entries of the bar open popups and have no command id to look them up by, hence
        // MF_BYPOSITION.
        GetMenuStringA(bar, static_cast<UINT>(p), text, sizeof(text), MF_BYPOSITION);
        EXPECT_STREQ(text, expected[p].text);
        EXPECT_FALSE(GetMenuState(bar, static_cast<UINT>(p), MF_BYPOSITION) & MF_RIGHTJUSTIFY);
        HMENU popup = GetSubMenu(bar, static_cast<int>(p));
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(expected[p].items.size()));
        for (size_t i = 0; i < expected[p].items.size(); ++i) {
            const MenuItem& item = expected[p].items[i];
            // Names the popup and the index in a failure message, since the expectations below are
            // shared by all items.
            SCOPED_TRACE(std::string(expected[p].text) + " item " + std::to_string(i));
            const UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
            EXPECT_FALSE(state & MF_CHECKED);
            if (item.text == nullptr) {
                EXPECT_TRUE(state & MF_SEPARATOR);
                continue;
            }
            GetMenuStringA(popup, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
            // The text includes the tab and the shortcut after it, so a changed shortcut label
            // fails here too.
            EXPECT_STREQ(text, item.text);
            EXPECT_EQ(GetMenuItemID(popup, static_cast<int>(i)), item.id);
            EXPECT_EQ((state & MF_GRAYED) != 0, item.grayed);
        }
    }
}

TEST_F(MainWindowTest, ResourcesAreBritishEnglish) {
    const WORD british = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK);
    HMODULE module = GetModuleHandleA(nullptr);
    // RT_MENU takes its pointer type from the UNICODE setting; the number in MAKEINTRESOURCEA
    // suits FindResourceExA in either build.
    EXPECT_NE(FindResourceExA(module, MAKEINTRESOURCEA(4) /* RT_MENU */,
                              MAKEINTRESOURCEA(IDR_MAIN_MENU), british),
              nullptr);
    HRSRC group = FindResourceExA(module, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */,
                                  MAKEINTRESOURCEA(IDI_MAIN), british);
    ASSERT_NE(group, nullptr);
    // The icon group holds a 16-colour and a 256-colour image of 32 x 32.
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(bytes, nullptr);
    // An icon group starts with a 6-byte header of three WORDs: reserved, type and, at offset 4,
    // the number of images.
    const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
    ASSERT_EQ(count, 2);
    std::vector<WORD> bitCounts;
    for (WORD i = 0; i < count; ++i) {
        // Entries in a group resource are 14 bytes long, unlike the 16 of an .ico file. Entry 1
        // therefore starts at 6 + 14 = 20, and its bit count, at offset 6 within the entry, is at
        // byte 26.
        const BYTE* entry = bytes + 6 + 14 * i;
        EXPECT_EQ(entry[0], 32);
        EXPECT_EQ(entry[1], 32);
        bitCounts.push_back(*reinterpret_cast<const WORD*>(entry + 6));
    }
    // 4 bits give 16 colours and 8 bits give 256. The order counts as well: the 16-colour image
    // has to come first.
    EXPECT_EQ(bitCounts, (std::vector<WORD>{4, 8}));
}

TEST_F(MainWindowTest, PensAreMadeAtCreation) {
    struct PenCase {
        HPEN pen;
        UINT width;
        COLORREF colour;
    };
    // A COLORREF holds blue, green, red from the high byte down, so 0x8080FF is RGB(255, 128, 128)
    // and 0x0000A0 is RGB(160, 0, 0), as OnCreate passes them.
    const PenCase pens[] = {{HoverPen, 3, 0x8080FF},
                            {GridPen, 1, 0x0000A0},
                            {ActiveTilePen, 1, 0x00FF00},
                            {InactiveTilePen, 1, 0x0000FF},
                            {TestTilePen, 1, 0xFFFF00}};
    for (const PenCase& expected : pens) {
        LOGPEN pen{};
        // GetObjectA returns the number of bytes it filled in, and 0 for a null or deleted handle,
        // so this also proves that the pen exists.
        ASSERT_EQ(GetObjectA(expected.pen, sizeof(pen), &pen), static_cast<int>(sizeof(pen)));
        EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_SOLID));
        // LOGPEN keeps the width in a POINT of which only x is used.
        EXPECT_EQ(static_cast<UINT>(pen.lopnWidth.x), expected.width);
        EXPECT_EQ(pen.lopnColor, expected.colour);
    }
}

TEST_F(MainWindowTest, DestroyDeletesThePensAndEndsTheLoopWithZero) {
    // The handles are copied before the window goes, because OnDestroy sets the globals to null.
    // GetObjectType gives 0 for a null handle too, so asking the globals afterwards would prove
    // nothing about deletion.
    const HPEN pens[] = {HoverPen, GridPen, ActiveTilePen, InactiveTilePen, TestTilePen};
    DestroyWindow(window);
    for (HPEN pen : pens) {
        EXPECT_EQ(GetObjectType(pen), 0u);
    }
    MSG message{};
    // DestroyWindow has run OnDestroy by the time it returns, so the quit message is already
    // there. Removing it matters: left behind, it would end the next message loop on this thread
    // at once.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
}

// Does without the fixture, because the registry has to hold stale data before the window is
// created. OnCreate is what clears it.
TEST(MainWindowCreation, EmptiesTheRegistry) {
    Registry.slots[5].path = "stale.dds";
    Registry.loadedCount = 1;
    Registry.tileSetName = "Stale";
    RegisterMainWindowClass(GetModuleHandleA(nullptr));
    HWND window = CreateMainWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(Registry.slots[5].loaded());
    EXPECT_EQ(Registry.loadedCount, 0);
    EXPECT_EQ(Registry.tileSetName, "");
    // OnDestroy posts WM_QUIT here. If that were still pending when a later test enters
    // RunProgram, the loop there would end before its window was closed.
    DestroyWindow(window);
    PumpMessages();
}

// Closes the main window from inside RunProgram's own message loop. (Not found
// by class name: under one Wine server, other test programs' windows show too.)
void CALLBACK CloseMainWindow(HWND, UINT, UINT_PTR timer, DWORD) {
    // A timer without a window gets its id from the system, and that id arrives here as an
    // argument. Timers repeat, so without this the callback would run again every 200 ms.
    KillTimer(nullptr, timer);
    // Posted, not sent: the callback returns first and the loop then dispatches the close like a
    // user's.
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
}

TEST(RunProgram, ClosingTheWindowEndsWithExitCodeZero) {
    // Set before the call because RunProgram returns only after its loop has ended. If start-up
    // takes longer than 200 ms, the timer message simply waits until messages are fetched.
    SetTimer(nullptr, 0, 200, CloseMainWindow);
    EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), nullptr, SW_SHOWNORMAL), 0);
    // OnDestroy is what clears MainWindow, so null shows that the window was really destroyed and
    // the loop did not stop for another reason.
    EXPECT_EQ(MainWindow, nullptr); // destroyed
}

} // namespace
