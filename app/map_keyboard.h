// The map from the keyboard: the arrow keys move the current tile (the one
// the hover frame and the status line show), Enter, Shift+F10 and the menu key
// open the tile menu at the current tile's centre, and Ctrl with plus, minus
// or 0 zooms the map. The mouse takes over again as soon as it moves.
#pragma once

#include <windows.h>

LRESULT OnMapKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_CONTEXTMENU: Shift+F10 or the menu key (lParam -1), or a right click.
LRESULT OnMapContextMenu(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
