/*
 * Runs the tile menu's commands against the global Registry, each taking a tile index. An unusable
 * index is turned away first, then a file is asked for where the command needs one, and the
 * registry and export functions do the work. Load and Test hand the chosen file to
 * LoadChosenTileFile, so the slot that is filled follows from the file's name and may differ from
 * the index. Their true says that the index was valid, not that a tile was loaded: a cancelled
 * dialog gives true as well.
 */
#include "app/tile_commands.h"

#include "app/file_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/map_view.h"
#include "app/platform_dialogs.h"
#include "app/replaced_sets.h"
#include "app/undo.h"
#include "registry/tile_files.h"
#include "registry/tile_registry.h"
#include "tileset/tile_export.h"

namespace {

constexpr const char* EXPORT_FAILED_TEXT = "Failed to export tile";

constexpr FileDialogSetup TEST_TILE_DIALOG = {"Test tile", "Tile file", "*.dds",
                                              OPEN_EXISTING_FLAGS, false};
// The dialog asks before it returns an existing file.
constexpr FileDialogSetup EXPORT_TILE_DIALOG = {
    "Export tile", "Tile file", "*.dds", OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
    true};

// Proposes the name that belongs to the tile: for tile 5 that is Earth_9_0005.dds while the set is
// called Earth, and *_9_0005.dds while it has no name. False when no file was chosen.
bool AskTileFile(HWND window, const FileDialogSetup& setup, int32_t tile, FileChoice& choice) {
    wchar_t buffer[FILE_NAME_BUFFER_SIZE];
    return AskFileName(window, setup, TileFileName(Registry, tile), buffer, choice);
}

} // namespace

bool LoadTileIntoSlot(HWND window, int32_t tile) {
    if (!IsValidTile(tile)) {
        return false;
    }
    FileChoice choice;
    // The chosen file's name picks the slot; the tile only proposes the name.
    if (AskTileFile(window, LOAD_TILE_DIALOG, tile, choice)) {
        LoadChosenTileFile(window, choice.path, choice.title(), RegisterMode::Normal);
    }
    return true;
}

bool TestTileInSlot(HWND window, int32_t tile) {
    if (!IsValidTile(tile)) {
        return false;
    }
    TileSlot& slot = Registry.slots[tile];
    if (slot.loaded()) {
        slot.test = !slot.test;
        return true;
    }
    FileChoice choice;
    if (AskTileFile(window, TEST_TILE_DIALOG, tile, choice)) {
        LoadChosenTileFile(window, choice.path, choice.title(), RegisterMode::Test);
    }
    return true;
}

bool DeleteTileInSlot(HWND window, int32_t tile) {
    switch (RemoveTile(Registry, tile)) {
    case RemoveResult::InvalidIndex:
        return false;
    case RemoveResult::AlreadyEmpty:
        return true;
    case RemoveResult::Emptied:
        break;
    }
    // The title names the set, so it goes back to the plain one when the last tile is gone; with
    // two tiles loaded, the first delete leaves it alone.
    if (Registry.loadedCount == 0) {
        SetWindowTextUtf8(window, MAIN_WINDOW_TITLE);
    }
    RefreshMapAndStatus(window);
    return true;
}

bool ExportTile(HWND window, int32_t tile) {
    if (!IsValidTile(tile) || !Registry.slots[tile].loaded()) {
        return false;
    }
    TellReplacedSetFiles(window);
    FileChoice choice;
    if (!AskTileFile(window, EXPORT_TILE_DIALOG, tile, choice)) {
        return false;
    }
    // Files that Undo or Redo can bring back tiles from are as much in use.
    ExportGuard guard;
    for (const TileSlot* slot : SlotsKeptForUndo()) {
        guard.undoSlots.push_back(slot);
    }
    guard.sets = TileSetsOfThisRun();
    const ExportOutcome outcome = ExportTileImageGuarded(Registry, tile, choice.path, guard);
    if (outcome.result != ExportResult::Exported) {
        ShowMessageBoxUtf8(window, std::string(EXPORT_FAILED_TEXT) + "\n" + outcome.message,
                           APP_TITLE, MB_ICONERROR);
        return false;
    }
    return true;
}
