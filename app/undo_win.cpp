#include "app/undo.h"

#include "app/main_window.h"
#include "app/map_view.h"
#include "app/tile_viewer.h"
#include "fileio/utf8_win.h"
#include "registry/tile_history.h"
#include "registry/tile_registry.h"
#include "registry/tile_snapshot.h"
#include "res/resource.h"

#include <memory>

namespace {

TileHistory History;

// The slots and set name as the open step's command found them.
struct OpenStep {
    int depth = 0; // a command may run another as part of it: one step
    std::unique_ptr<TileSnapshot> before = std::make_unique<TileSnapshot>();
    std::string setName;
};

OpenStep Open;

void SetItem(HMENU menu, UINT id, const char* verb, const char* key, const TileStep* step) {
    const std::string text =
        std::string(verb) + (step != nullptr ? " " + step->name : "") + "\t" + key;
    ModifyMenuW(menu, id, MF_BYCOMMAND | MF_STRING | (step != nullptr ? MF_ENABLED : MF_GRAYED), id,
                WideFromUtf8(text).c_str());
}

void ShowUndoItems(HWND window) {
    HMENU menu = GetMenu(window);
    if (menu == nullptr) {
        return;
    }
    SetItem(menu, IDM_UNDO, "&Undo", "Ctrl+Z", StepToUndo(History));
    SetItem(menu, IDM_REDO, "&Redo", "Ctrl+Y", StepToRedo(History));
}

// The window shows the slots as they now are: outlines, textures (the
// previews of changed slots are made again at the next paint), counts,
// title, and the viewer.
void ShowChangedTiles(HWND window) {
    ShowTileSetTitle(window);
    RefreshMapAndStatus(window);
    RefreshTileViewer(window);
    ShowUndoItems(window);
}

} // namespace

void BeginTileStep() {
    if (Open.depth++ == 0) {
        TakeTileSnapshot(*Open.before, Registry);
        Open.setName = Registry.tileSetName;
    }
}

void EndTileStep(HWND window, const std::string& name) {
    if (Open.depth == 0 || --Open.depth > 0) {
        return;
    }
    if (RecordTileStep(History, *Open.before, Open.setName, Registry, name) && IsWindow(window)) {
        ShowUndoItems(window);
    }
}

std::string MenuCommandName(HWND window, UINT id) {
    if (id >= IDM_RECENT_SET_FIRST && id < IDM_RECENT_SET_FIRST + RECENT_SET_COUNT) {
        id = IDM_LOAD_TILE_SET;
    }
    wchar_t text[256] = {};
    GetMenuStringW(GetMenu(window), id, text, 256, MF_BYCOMMAND);
    return StepNameFromMenuText(Utf8FromWide(text));
}

void UndoTileCommand(HWND window) {
    if (Open.depth == 0 && !UndoTileStep(History, Registry).empty()) {
        ShowChangedTiles(window);
    }
}

void RedoTileCommand(HWND window) {
    if (Open.depth == 0 && !RedoTileStep(History, Registry).empty()) {
        ShowChangedTiles(window);
    }
}

std::vector<TileSlot*> SlotsKeptForUndo() {
    return SlotsInHistory(History);
}

void ForgetTileHistory(HWND window) {
    History = TileHistory{};
    Open.depth = 0;
    ShowUndoItems(window);
}
