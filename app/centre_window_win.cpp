/*
 * Works in screen coordinates from both windows' outer rectangles, and changes position only, not
 * size, stacking order or activation.
 */
#include "app/centre_window.h"

void CentreOverOwner(HWND window) {
    HWND owner = GetWindow(window, GW_OWNER);
    RECT outer{};
    RECT own{};
    if (owner == nullptr || !GetWindowRect(owner, &outer) || !GetWindowRect(window, &own)) {
        return;
    }
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // Owner from 100 to 900, width 200: left is (1000 - 200) / 2 = 400.
    SetWindowPos(window, nullptr, (outer.left + outer.right - width) / 2,
                 (outer.top + outer.bottom - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
