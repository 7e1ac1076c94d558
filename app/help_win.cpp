/*
 * Looks for a help file on disk and opens it, or shows a built-in text in a message box when none
 * is found. ShowHelp runs the search afresh on every call, so a file added while the program runs
 * is found the next time. The search hands back its result as a UTF-8 path, and an empty string
 * selects the built-in text.
 */
#include "app/help.h"

#include "app/platform_dialogs.h"
#include "fileio/file_io.h"
#include "fileio/utf8_win.h"

#include <string>

// The extern declaration in help.h gives this constant external linkage; a const at namespace
// scope would otherwise be local to this source. Adjacent literals join without a separator, so a
// piece that continues a sentence must end with its own space.
const char* const HELP_TEXT =
    "Velmora Tile Manager assembles the 1456 level-9 surface tiles of a planet "
    "into a tile set.\n"
    "\n"
    "File\n"
    "  Load tile set: loads <set>_tile.bin and the images of <set>_tile.tex.\n"
    "  Load tile: loads one tile file, <set>_9_<tile>.dds, for example "
    "Earth_9_0123.dds, into the tile its name gives.\n"
    "  Make tile set from picture: makes a tile set from a picture of the whole "
    "world (PNG, JPEG, BMP or TIFF, twice as wide as high, west edge at 180 "
    "degrees west) and loads it.\n"
    "  Save tile set: writes <set>_tile.bin and <set>_tile.tex. Only active tiles "
    "go into the texture file.\n"
    "  Exit: ends the program without saving.\n"
    "\n"
    "Action\n"
    "  Activate all, Deactivate all: every loaded tile becomes active or inactive.\n"
    "  Delete all: empties every tile; the set name stays.\n"
    "  Test all: marks every loaded tile as under test too (an active tile stays "
    "active) and fills each empty tile, under test, from the tile file of the "
    "chosen file's folder and set that names it.\n"
    "\n"
    "Map\n"
    "  Earth, Load (an 8- or 24-bit BMP file), Clear (a white map).\n"
    "\n"
    "Click a tile for its menu: Load or Test a tile file, Delete the tile, "
    "Activate or Deactivate it, Export its image to a tile file.\n"
    "\n"
    "Outlines: green = active, cyan = under test, red = loaded but neither. "
    "The tile under the mouse is framed in light red; the status bar names it "
    "with its bounds and counts the loaded and active tiles.";

namespace {

constexpr const char* HELP_FILE = "TileManager.hlp";

// The help file in the current folder, else beside the program; "" if neither.
std::string FindHelpFile() {
    if (IsRegularFile(HELP_FILE)) {
        return HELP_FILE;
    }
    // The program's own path may be longer than 260 characters.
    std::wstring module(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    // Zero means the call failed, and a result equal to the buffer size means the path was cut,
    // which could name a wrong folder.
    if (length == 0 || length >= module.size()) {
        return "";
    }
    // Drops the unused NULs, which would otherwise stay in the converted path.
    module.resize(length);
    std::string path = Utf8FromWide(module);
    // The separator is kept: "C:\Tools\a.exe" has its last one at 8, so 9 characters remain before
    // the name is added. Without a separator, npos + 1 wraps to 0 and the bare name is left.
    path = path.substr(0, path.find_last_of("\\/") + 1) + HELP_FILE;
    return IsRegularFile(path) ? path : "";
}

} // namespace

void ShowHelp(HWND window) {
    const std::string helpFile = FindHelpFile();
    if (!helpFile.empty()) {
        OpenHelpFile(window, WideFromUtf8(helpFile).c_str(), HELP_FINDER, 0);
        return;
    }
    ShowMessageBoxUtf8(window, HELP_TEXT, "Velmora Tile Manager Help", MB_OK | MB_ICONINFORMATION);
}
