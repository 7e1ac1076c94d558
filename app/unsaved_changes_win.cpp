#include "app/unsaved_changes.h"

#include "app/main_menu.h"
#include "app/platform_dialogs.h"
#include "app/save_tile_set.h"
#include "registry/tile_registry.h"
#include "registry/tile_snapshot.h"

namespace {

constexpr const char* SAVE_CHANGES_TEXT = "Save changes to the tile set before closing?";
constexpr const char* NOTHING_TO_SAVE_TEXT =
    "Close without saving? No tile is active, so there is nothing to save.";

TileSnapshot SavedTiles;

// Set while the question or the save it leads to is open: a second close
// request arriving meanwhile must not ask again on top of it.
bool Asking = false;

// Asks about the changes; true when the window may close.
bool AgreeToClose(HWND window) {
    Asking = true;
    // A save would write an empty set, over the loaded one if it kept the
    // suggested name: with no active tile only closing or staying makes sense.
    if (Registry.activeCount == 0) {
        const int answer =
            ShowMessageBoxUtf8(window, NOTHING_TO_SAVE_TEXT, APP_TITLE, MB_YESNO | MB_ICONWARNING);
        Asking = false;
        return answer == IDYES;
    }
    const int answer =
        ShowMessageBoxUtf8(window, SAVE_CHANGES_TEXT, APP_TITLE, MB_YESNOCANCEL | MB_ICONWARNING);
    bool close = false;
    if (answer == IDYES) {
        // A cancelled save dialog or a failed save keeps the changes on screen.
        close = SaveTileSetCommand(window);
    } else {
        // Cancel, Esc, and a box that could not be shown all keep the window.
        close = answer == IDNO;
    }
    Asking = false;
    return close;
}

} // namespace

void RememberTilesAsSaved() {
    TakeTileSnapshot(SavedTiles, Registry);
}

bool TilesChanged() {
    return TilesDiffer(SavedTiles, Registry);
}

LRESULT OnCloseRequest(HWND window) {
    if (Asking) {
        return 0;
    }
    if (TilesChanged() && !AgreeToClose(window)) {
        return 0;
    }
    DestroyWindow(window);
    return 0;
}
