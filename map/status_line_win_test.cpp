/*
 * Drives UpdateStatusLine through the globals CurrentTile and Registry, then reads the result back
 * from a real status bar and its parent's menu. One window serves all steps, which set the counts
 * directly without loading a tile.
 */
#include "map/status_line.h"

#include "registry/tile_registry.h"
#include "res/resource.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

#define DEG "\xB0"

// GetWindowTextA converts to the process's ANSI code page, so DEG matches only where that page has
// the degree sign at 0xB0, as 1252 does. An empty text and a failed call both give an empty
// string.
std::string WindowText(HWND window) {
    char text[512] = {};
    const int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

bool SaveItemGrayed(HWND window) {
    const UINT state = GetMenuState(GetMenu(window), IDM_SAVE_TILE_SET, MF_BYCOMMAND);
    // GetMenuState returns -1 for an item that isn't there. With all its bits set, that would
    // otherwise count as grayed.
    return state != static_cast<UINT>(-1) && (state & MF_GRAYED) != 0;
}

// A status bar on a window with the program's main menu, where "&Save tile
// set ..." starts grayed.
TEST(StatusLine, TextAndSaveItemFollowTileAndCounts) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "StatusLineTestWindow";
    RegisterClassA(&windowClass);
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAIN_MENU));
    ASSERT_NE(menu, nullptr);
    HWND window = CreateWindowExA(0, "StatusLineTestWindow", "status test", WS_OVERLAPPEDWINDOW, 0,
                                  0, 1040, 600, nullptr, menu, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The bar must be a child of the window with the menu, because UpdateStatusLine finds the menu
    // through GetParent.
    HWND statusBar = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", window, IDC_STATUS);
    ASSERT_NE(statusBar, nullptr);
    ASSERT_TRUE(SaveItemGrayed(window));

    struct Step {
        int32_t tile;
        int32_t loaded;
        int32_t active;
        const char* text;
        bool grayed;
    };
    // Run in order: the Save item follows activeCount in both directions.
    const Step steps[] = {
        {-1, 0, 0, "Tile NONE  |  Loaded: 0  |  Active: 0", true},
        {0, 12, 3,
         "Tile 0000  |  Extents: 0.000" DEG " < longitude < 30.000" DEG ", 84.375" DEG
         " < latitude < 90.000" DEG "  |  Loaded: 12  |  Active: 3",
         false},
        {7, 1, 0,
         "Tile 0007  |  Extents: 210.000" DEG " < longitude < 240.000" DEG ", 84.375" DEG
         " < latitude < 90.000" DEG "  |  Loaded: 1  |  Active: 0",
         true},
        {1000, 1456, 1456,
         "Tile 1000  |  Extents: 147.857" DEG " < longitude < 154.286" DEG ", -45.000" DEG
         " < latitude < -39.375" DEG "  |  Loaded: 1456  |  Active: 1456",
         false},
        {-1, 1456, 1456, "Tile NONE  |  Loaded: 1456  |  Active: 1456", false},
        {-1, 3, 0, "Tile NONE  |  Loaded: 3  |  Active: 0", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        CurrentTile = step.tile;
        Registry.loadedCount = step.loaded;
        Registry.activeCount = step.active;
        UpdateStatusLine(statusBar);
        EXPECT_EQ(WindowText(statusBar), std::string(step.text));
        EXPECT_EQ(SaveItemGrayed(window), step.grayed);
    }

    // The globals outlive the test, so they are put back for whatever runs next in this process.
    ResetRegistry(Registry);
    CurrentTile = NO_TILE;
    DestroyWindow(window);
}

} // namespace
