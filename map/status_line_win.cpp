#include "map/status_line.h"

#include "grid/tile_grid.h"
#include "map/status_text.h"
#include "registry/tile_registry.h"
#include "res/resource.h"

int32_t CurrentTile = NO_TILE;

void UpdateStatusLine(HWND statusBar) {
    const std::string text =
        FormatStatusText(CurrentTile, Registry.loadedCount, Registry.activeCount);
    SetWindowTextA(statusBar, text.c_str());
    // Saving writes the active tiles; with none there is nothing to save.
    HMENU menu = GetMenu(GetParent(statusBar));
    if (menu != nullptr) {
        EnableMenuItem(menu, IDM_SAVE_TILE_SET,
                       MF_BYCOMMAND | (Registry.activeCount == 0 ? MF_GRAYED : MF_ENABLED));
    }
}
