// The main menu's commands (WM_COMMAND): tile sets, single tile files, bulk
// operations on the registry, the navigator map, help and exit. Every command
// that changes what the window shows brings the title, the map view and the
// status line up to date itself.
#pragma once

#include "tileset/tile_export.h"
#include "tileset/tile_file_check.h"

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// The file-name buffer (UTF-16) shared by the main menu's dialogs; it keeps
// the last chosen path after the command.
extern wchar_t FileNameBuffer[1024];

// Runs the command whose id is the whole of wParam; ids the menu does not
// define open the help. Always 0.
LRESULT OnMainMenuCommand(HWND window, WPARAM wParam);

// What the commands do once a file is chosen; also for files opened with the
// program or dropped on it. Each brings the title, map and status line up to
// date and is false, showing nothing, when the file was not taken: a set
// that gives no tile, a title that names no tile, a map that cannot be read.
// title is the path's file title. Paths and titles are UTF-8.
//
// A set is first made whole (an interrupted save of another program finished
// or undone); when that cannot be done, or another program is writing the
// set, a box says so, nothing is loaded and the result is Told. A set whose
// texture file is a folder is loaded, and a box says that its tiles cannot
// be read.
enum class SetOpened { Loaded, NotTaken, Told };
SetOpened OpenTileSetFile(HWND window, const std::string& path, const std::string& texturePath,
                          const std::string& title);
bool OpenMapFile(HWND window, const std::string& path);

// A tile file: LoadTileFile in mode (normal: active, and an unnamed set is
// named after the file; test: under test). A title that names no tile is not
// taken, silently; a file that is no tile image is not taken either, and
// refusal receives why. Shows nothing itself.
TileFileLoad OpenTileFile(HWND window, const std::string& path, const std::string& title,
                          RegisterMode mode, std::string& refusal);

// OpenTileFile of a file chosen in a dialog (Load tile, the tile menu's Load
// and Test): a file refused as no tile image is named, with the reason, in an
// error box under TILE_LOAD_FAILED_TEXT.
void LoadChosenTileFile(HWND window, const std::string& path, const std::string& title,
                        RegisterMode mode);
constexpr const char* TILE_LOAD_FAILED_TEXT = "Failed to load tile";

// The sets that tiles were loaded from or saved to in this run, each once:
// Export leaves their description files alone while their tiles are in use.
// A set loaded or saved is noted there once, however often.
const std::vector<SetFilePair>& TileSetsOfThisRun();
void NoteTileSetOfThisRun(const std::string& description, const std::string& texture);
