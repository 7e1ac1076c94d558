#include "app/map_keyboard.h"

#include "app/map_view.h"
#include "grid/tile_grid.h"
#include "grid/tile_navigation.h"
#include "map/status_line.h"
#include "texture/tile_preview.h"

#include <windowsx.h>

namespace {

void MoveCurrentTile(HWND window, ArrowKey key) {
    SetCurrentTile(window, TileAfterArrow(CurrentTile, key));
}

// The tile menu of the current tile at its centre, where a click would open it
// (client pixels: the cell as drawn at the window's DPI).
void OpenMenuOfCurrentTile(HWND window) {
    if (!IsValidTile(CurrentTile)) {
        return;
    }
    const MapRect r = ScaledTileRect(CurrentTile, MapDpi(window));
    OpenTileMenu(window, CurrentTile, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

} // namespace

LRESULT OnMapKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
