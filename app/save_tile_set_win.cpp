#include "app/save_tile_set.h"

#include "app/file_dialog.h"
#include "app/main_menu.h"
#include "app/platform_dialogs.h"
#include "app/recent_sets.h"
#include "app/replaced_sets.h"
#include "app/undo.h"
#include "app/unsaved_changes.h"
#include "grid/tile_grid.h"
#include "registry/tile_registry.h"
#include "tileset/replaced_files.h"
#include "tileset/set_commit.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

SaveFileOps SaveTileSetFileOps;

namespace {

constexpr const char* SAVE_FAILED_TEXT = "Failed to save tile set";

// Names the active tiles that a save could not read, numbered as the status
// line numbers them; a long list ends in "and N more".
std::string LeftOutTilesText(const std::vector<int32_t>& tiles) {
    constexpr size_t LISTED = 20;
    const size_t count = tiles.size();
    std::string text = std::to_string(count) +
                       (count == 1 ? " active tile could not be read and was left out of the "
                                     "saved tile set: "
                                   : " active tiles could not be read and were left out of the "
                                     "saved tile set: ");
    return text + TileNumberList(tiles, LISTED) + ".";
}

// The save's warning: first the tiles left out because another program
// replaced their set under the window, file by file, then any others.
std::string SaveWarningText(const std::vector<int32_t>& leftOut,
                            const std::vector<ReplacedFile>& replaced) {
    std::string text;
    std::vector<int32_t> others = leftOut;
    for (const ReplacedFile& file : replaced) {
        const std::string paragraph = ReplacedFileLeftOutText(file, leftOut);
        text += (text.empty() || paragraph.empty() ? "" : "\n\n") + paragraph;
        std::erase_if(others, [&file](int32_t tile) {
            return std::binary_search(file.tiles.begin(), file.tiles.end(), tile);
        });
    }
    if (!others.empty()) {
        text += (text.empty() ? "" : "\n\n") + LeftOutTilesText(others);
    }
    return text;
}

// Why a save found no tile to write, when another program replaced the set.
std::string EmptySaveReasons(const std::vector<ReplacedFile>& replaced) {
    std::string text;
    for (const ReplacedFile& file : replaced) {
        text += "\n\n" + ReplacedFileText(file);
    }
    return text;
}

} // namespace

bool SaveTileSetCommand(HWND window) {
    // Earth_tile.bin gives the base path Earth_tile. (with its dot).
    std::string basePath;
    if (!AskTileSetName(window, Registry.tileSetName + "_tile.bin", FileNameBuffer, basePath)) {
        return false;
    }
    SaveOptions options;
    options.ops = SaveTileSetFileOps;
    // Undo may bring back slots that read the files this save replaces.
    options.keep = SlotsKeptForUndo();
    // Read before the save re-points their slots: the tiles it will leave out
    // because another program replaced their set.
    const std::vector<ReplacedFile> replaced = FindReplacedFiles(Registry, true);
    const SaveResult result = SaveTileSetWith(Registry, basePath, options);
    if (result.status == SaveStatus::Busy && !result.message.empty()) {
        // Not a failure of this save: the set is another program's for now.
        ShowMessageBoxUtf8(window, result.message, APP_TITLE, MB_ICONERROR);
        return false;
    }
    if (result.status != SaveStatus::Saved) {
        // The message names the file and the system's cause (a full disk, say).
        std::string text = result.message.empty()
                               ? std::string(SAVE_FAILED_TEXT)
                               : std::string(SAVE_FAILED_TEXT) + "\n" + result.message;
        if (result.status == SaveStatus::Empty && !replaced.empty()) {
            text += EmptySaveReasons(replaced);
            NoteReplacedFilesTold(window, replaced);
        }
        ShowMessageBoxUtf8(window, text, APP_TITLE, MB_ICONERROR);
        return false;
    }
    RememberTilesAsSaved();
    const SetFileNames names = SetFileNamesFor(basePath);
    NoteTileSetOfThisRun(names.description, names.texture);
    NoteRecentTileSet(window, names.description);
    NoteReplacedFilesTold(window, replaced);
    if (!result.leftOut.empty()) {
        ShowMessageBoxUtf8(window, SaveWarningText(result.leftOut, replaced), APP_TITLE,
                           MB_ICONWARNING);
    }
    return true;
}
