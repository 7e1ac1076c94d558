#include "app/map_keyboard.h"

#include "app/map_view.h"
#include "app/tile_menu.h"
#include "grid/tile_grid.h"
#include "grid/tile_navigation.h"
#include "map/status_line.h"

#include <windowsx.h>

namespace {

void MoveCurrentTile(HWND window, ArrowKey key) {
    SetCurrentTile(window, TileAfterArrow(CurrentTile, key));
}

// The tile menu of the current tile at its centre, where a click would open it.
void OpenMenuOfCurrentTile(HWND window) {
    POINT point{};
    if (CurrentTileMenuPoint(window, point)) {
        OpenTileMenu(window, CurrentTile, point);
    }
}

// A key pressed on a keyboard sends WM_CHAR after WM_KEYDOWN (the message
// loop's TranslateMessage posts it before the key down is handled). Enter's
// would reach the menu opened for the key down and choose from it at once.
void DropEnterCharacter(HWND window) {
    MSG message{};
    if (PeekMessageW(&message, window, WM_CHAR, WM_CHAR, PM_NOREMOVE) && message.wParam == '\r') {
        PeekMessageW(&message, window, WM_CHAR, WM_CHAR, PM_REMOVE);
    }
}

// Ctrl with plus, minus (on the main keys or the keypad) or 0: the zoom.
bool ZoomKey(HWND window, WPARAM key) {
    if (GetKeyState(VK_CONTROL) >= 0) {
        return false;
    }
    switch (key) {
    case VK_OEM_PLUS:
    case VK_ADD:
        ZoomMapBy(window, 1);
        return true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        ZoomMapBy(window, -1);
        return true;
    case '0':
    case VK_NUMPAD0:
        ZoomMapBy(window, 0);
        return true;
    default:
        return false;
    }
}

} // namespace

LRESULT OnMapKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (ZoomKey(window, wParam)) {
        return 0;
    }
    switch (wParam) {
    case VK_LEFT:
        MoveCurrentTile(window, ArrowKey::Left);
        return 0;
    case VK_RIGHT:
        MoveCurrentTile(window, ArrowKey::Right);
        return 0;
    case VK_UP:
        MoveCurrentTile(window, ArrowKey::Up);
        return 0;
    case VK_DOWN:
        MoveCurrentTile(window, ArrowKey::Down);
        return 0;
    case VK_RETURN:
        DropEnterCharacter(window);
        OpenMenuOfCurrentTile(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT OnMapContextMenu(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Shift+F10 and the menu key send (-1, -1); a right click its screen point,
    // which the system handles (the window menu over the caption).
    if (GET_X_LPARAM(lParam) != -1 || GET_Y_LPARAM(lParam) != -1) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    OpenMenuOfCurrentTile(window);
    return 0;
}
