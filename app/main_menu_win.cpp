#include "app/main_menu.h"

#include "app/blend.h"
#include "app/file_dialog.h"
#include "app/go_to.h"
#include "app/help.h"
#include "app/main_window.h"
#include "app/make_set.h"
#include "app/map_view.h"
#include "app/platform_dialogs.h"
#include "app/recent_sets.h"
#include "app/replaced_sets.h"
#include "app/save_tile_set.h"
#include "app/seam_check.h"
#include "app/settings.h"
#include "app/undo.h"
#include "app/unsaved_changes.h"
#include "fileio/file_io.h"
#include "map/map_bitmap.h"
#include "registry/tile_files.h"
#include "registry/tile_registry.h"
#include "res/resource.h"
#include "tileset/set_commit.h"
#include "tileset/tile_set_load.h"

#include <string>
#include <vector>

static_assert(sizeof(FileNameBuffer) / sizeof(FileNameBuffer[0]) == FILE_NAME_BUFFER_SIZE);

wchar_t FileNameBuffer[1024] = {};

namespace {

constexpr FileDialogSetup LOAD_TILE_SET_DIALOG = {"Load tile set", "Tile description", "*.bin",
                                                  OFN_EXPLORER | OFN_HIDEREADONLY, false};
constexpr FileDialogSetup LOAD_MAP_DIALOG = {"Load Navigator Map", "Navigator Map", "*.bmp",
                                             OPEN_EXISTING_FLAGS, false};
constexpr FileDialogSetup TEST_ALL_DIALOG = {"Test all tiles in a directory", "Tile file", "*.dds",
                                             OPEN_EXISTING_FLAGS, false};

std::vector<SetFilePair> SetsOfThisRun;

// The part of the file name "<set>_tile.bin" that names the set.
constexpr size_t TILE_SET_SUFFIX_LENGTH = 9; // "_tile.bin", in characters

bool Ask(HWND window, const FileDialogSetup& setup, const std::string& initialName,
         FileChoice& choice) {
    return AskFileName(window, setup, initialName, FileNameBuffer, choice);
}

// The set name that a description file's title gives: the title less
// "_tile.bin"; a shorter title gives its name without the extension. The nine
// are counted in characters, and a long name is cut where a whole character
// ends, so that the title never shows half of one.
std::string TileSetNameFromTitle(const std::string& title) {
    size_t end = title.size();
    size_t characters = 0;
    while (end > 0 && characters < TILE_SET_SUFFIX_LENGTH) {
        --end;
        if ((static_cast<unsigned char>(title[end]) & 0xC0) != 0x80) {
            ++characters; // not a UTF-8 continuation byte: a character starts here
        }
    }
    const std::string name = characters == TILE_SET_SUFFIX_LENGTH
                                 ? title.substr(0, end)
                                 : title.substr(0, title.rfind('.'));
    return CutTileSetName(name);
}

void LoadTileSetCommand(HWND window) {
    FileChoice choice;
    if (!Ask(window, LOAD_TILE_SET_DIALOG, "*_tile.bin", choice)) {
        return;
    }
    // Earth_tile.bin goes with Earth_tile.tex: the path up to the extension's dot.
    OpenTileSetFile(window, choice.path, choice.path.substr(0, choice.extensionOffset) + "tex",
                    choice.title());
}

void LoadTileCommand(HWND window) {
    FileChoice choice;
    if (Ask(window, LOAD_TILE_DIALOG, "*.dds", choice)) {
        LoadChosenTileFile(window, choice.path, choice.title(), RegisterMode::Normal);
    }
}

// Names the files that Test all left out, each with the reason, one a line;
// a long list ends in "and N more".
std::string NotLoadedFilesText(const std::vector<std::string>& refused) {
    constexpr size_t LISTED = 20;
    std::string text = refused.size() == 1 ? "This tile file was not loaded:\n"
                                           : "These tile files were not loaded:\n";
    for (size_t i = 0; i < refused.size() && i < LISTED; ++i) {
        text += "\n" + refused[i];
    }
    if (refused.size() > LISTED) {
        text += "\nand " + std::to_string(refused.size() - LISTED) + " more";
    }
    return text;
}

void TestAllCommand(HWND window) {
    FileChoice choice;
    if (!Ask(window, TEST_ALL_DIALOG, "*.dds", choice)) {
        return;
    }
    std::vector<bool> wasEmpty(TILE_COUNT);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        wasEmpty[tile] = !Registry.slots[tile].loaded();
    }
    std::vector<std::string> refused;
    TestAllTileFiles(Registry, choice.title(), choice.path, refused);
    // A slot filled again with the file it held before shows the file as it is now.
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (wasEmpty[tile] && Registry.slots[tile].loaded()) {
            ForgetTilePreview(tile);
        }
    }
    RefreshMapAndStatus(window);
    // One box for all of them: a folder may hold hundreds.
    if (!refused.empty()) {
        ShowMessageBoxUtf8(window, NotLoadedFilesText(refused), APP_TITLE, MB_ICONWARNING);
    }
}

void LoadMapCommand(HWND window) {
    FileChoice choice;
    if (!Ask(window, LOAD_MAP_DIALOG, "*.bmp", choice)) {
        return;
    }
    // One message for every reason a file fails; the previous map stays.
    if (!OpenMapFile(window, choice.path)) {
        ShowMessageBoxUtf8(nullptr, "Failed to read bitmap file for navigator map", APP_TITLE,
                           MB_ICONERROR);
    }
}

void GoToCommand(HWND window) {
    int32_t tile = NO_TILE;
    if (AskGoToTile(window, tile)) {
        GoToTile(window, tile);
    }
}

} // namespace

void NoteTileSetOfThisRun(const std::string& description, const std::string& texture) {
    for (const SetFilePair& set : SetsOfThisRun) {
        if (set.description == description && set.texture == texture) {
            return;
        }
    }
    SetsOfThisRun.push_back({description, texture});
}

const std::vector<SetFilePair>& TileSetsOfThisRun() {
    return SetsOfThisRun;
}

SetOpened OpenTileSetFile(HWND window, const std::string& path, const std::string& texturePath,
                          const std::string& title) {
    // A save that was cut off leaves files that must not be read as they are.
    std::string problem;
    if (!RecoverTileSet(path, problem)) {
        ShowMessageBoxUtf8(window, problem, APP_TITLE, MB_ICONERROR);
        return SetOpened::Told;
    }
    const bool wasEmpty = Registry.loadedCount == 0;
    if (LoadTileSet(Registry, path, texturePath) == 0) {
        return SetOpened::NotTaken;
    }
    // A set loaded into an empty registry is what is on disk: nothing to save.
    if (wasEmpty) {
        RememberTilesAsSaved();
    }
    // The same texture file may have been written again since it was shown.
    ForgetTilePreviews();
    NoteTileSetLoaded(texturePath);
    if (Registry.tileSetName.empty()) {
        Registry.tileSetName = TileSetNameFromTitle(title);
    }
    ShowTileSetTitle(window);
    RefreshMapAndStatus(window);
    NoteTileSetOfThisRun(path, texturePath);
    NoteRecentTileSet(window, path);
    // The tiles load as the set says; only reading them would show the fault.
    if (IsFolder(texturePath)) {
        ShowMessageBoxUtf8(window,
                           "The tile set was loaded, but its tiles cannot be read:\n" +
                               texturePath + " is a folder, not a texture file.",
                           APP_TITLE, MB_ICONWARNING);
    }
    return SetOpened::Loaded;
}

TileFileLoad OpenTileFile(HWND window, const std::string& path, const std::string& title,
                          RegisterMode mode, std::string& refusal) {
    const TileFileLoad result = LoadTileFile(Registry, title, path, mode, refusal);
    if (result != TileFileLoad::Registered) {
        return result;
    }
    // Loading a file again reads it again: it may have changed since.
    ForgetTilePreview(ParseTileFileTitle(title).value_or(NO_TILE));
    if (mode == RegisterMode::Normal) {
        AdoptTileSetName(Registry, title);
        ShowTileSetTitle(window);
    }
    RefreshMapAndStatus(window);
    return result;
}

void LoadChosenTileFile(HWND window, const std::string& path, const std::string& title,
                        RegisterMode mode) {
    std::string refusal;
    if (OpenTileFile(window, path, title, mode, refusal) == TileFileLoad::NotATileImage) {
        ShowMessageBoxUtf8(window, std::string(TILE_LOAD_FAILED_TEXT) + "\n" + refusal, APP_TITLE,
                           MB_ICONERROR);
    }
}

bool OpenMapFile(HWND window, const std::string& path) {
    if (!LoadMapBitmapFile(window, GridPen, path)) {
        return false;
    }
    NoteMapChoice(MapChoice::File, path);
    InvalidateRect(window, nullptr, TRUE);
    return true;
}

namespace {

LRESULT RunMainMenuCommand(HWND window, WPARAM wParam) {
    switch (wParam) {
    case IDM_LOAD_TILE_SET:
        LoadTileSetCommand(window);
        break;
    case IDM_SAVE_TILE_SET:
        SaveTileSetCommand(window);
        break;
    case IDM_LOAD_TILE:
        LoadTileCommand(window);
        break;
    case IDM_MAKE_TILE_SET:
        MakeTileSetCommand(window);
        break;
    case IDM_ACTIVATE_ALL:
        ActivateAll(Registry);
        RefreshMapAndStatus(window);
        break;
    case IDM_DEACTIVATE_ALL:
        DeactivateAll(Registry);
        RefreshMapAndStatus(window);
        break;
    case IDM_DELETE_ALL:
        DeleteAll(Registry);
        RefreshMapAndStatus(window);
        break;
    case IDM_TEST_ALL:
        TestAllCommand(window);
        break;
    case IDM_MAP_EARTH:
        MakeMapBitmap(window, GridPen, IDB_EARTH);
        NoteMapChoice(MapChoice::Earth);
        InvalidateRect(window, nullptr, TRUE);
        break;
    case IDM_MAP_LOAD:
        LoadMapCommand(window);
        break;
    case IDM_MAP_CLEAR:
        MakeMapBitmap(window, GridPen, 0);
        NoteMapChoice(MapChoice::Blank);
        InvalidateRect(window, nullptr, TRUE);
        break;
    case IDM_MAP_TILE_TEXTURES:
        ToggleTileTextures(window);
        break;
    case IDM_CHECK_SEAMS:
        CheckSeamsCommand(window);
        break;
    case IDM_BLEND_TILES:
        BlendUnfitTilesCommand(window);
        break;
    case IDM_MAP_GO_TO:
        GoToCommand(window);
        break;
    case IDM_EXIT:
        // As the close box does: unsaved changes are asked about first.
        SendMessageW(window, WM_CLOSE, 0, 0);
        break;
    default:
        if (wParam >= IDM_RECENT_SET_FIRST && wParam < IDM_RECENT_SET_FIRST + RECENT_SET_COUNT) {
            OpenRecentTileSet(window, static_cast<int>(wParam - IDM_RECENT_SET_FIRST));
        } else {
            ShowHelp(window);
        }
        break;
    }
    return 0;
}

} // namespace

LRESULT OnMainMenuCommand(HWND window, WPARAM wParam) {
    if (wParam == IDM_UNDO) {
        UndoTileCommand(window);
        return 0;
    }
    if (wParam == IDM_REDO) {
        RedoTileCommand(window);
        return 0;
    }
    // A save re-points slots to the files it wrote: the same images, no step.
    if (wParam == IDM_SAVE_TILE_SET) {
        return RunMainMenuCommand(window, wParam);
    }
    // Taken before the command runs: Exit destroys the window and its menu.
    const std::string name = MenuCommandName(window, static_cast<UINT>(wParam));
    BeginTileStep();
    const LRESULT result = RunMainMenuCommand(window, wParam);
    EndTileStep(window, name);
    return result;
}
