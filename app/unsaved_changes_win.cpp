#include "app/unsaved_changes.h"

void RememberTilesAsSaved() {}

bool TilesChanged() {
    return false;
}

LRESULT OnCloseRequest(HWND window) {
    DestroyWindow(window);
    return 0;
}
