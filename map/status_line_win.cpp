#include "map/status_line.h"

#include "fileio/utf8_win.h"
#include "grid/tile_grid.h"
#include "map/status_text.h"
#include "registry/tile_registry.h"
#include "res/resource.h"

int32_t CurrentTile = NO_TILE;

void UpdateStatusLine(HWND statusBar) {
    const std::string text =
        FormatStatusText(CurrentTile, Registry.loadedCount, Registry.activeCount);
    // The text is code page 1252 whatever the system's code page: the degree
    // sign stays U+00B0.
    SetWindowTextW(statusBar, WideFromCodePage1252(text).c_str());
    // Saving writes the active tiles; with none there is nothing to save.
    HMENU menu = GetMenu(GetParent(statusBar));
    if (menu != nullptr) {
        EnableMenuItem(menu, IDM_SAVE_TILE_SET,
                       MF_BYCOMMAND | (Registry.activeCount == 0 ? MF_GRAYED : MF_ENABLED));
        // The seam check reads the loaded tiles; with none there is nothing to check.
        EnableMenuItem(menu, IDM_CHECK_SEAMS,
                       MF_BYCOMMAND | (Registry.loadedCount == 0 ? MF_GRAYED : MF_ENABLED));
    }
}
