// The File menu's recently used tile sets: up to RECENT_SET_COUNT items
// "&1 <path>" ... before Exit, after a separator of their own, newest first;
// none and no separator while the list is empty. Every set loaded or saved
// goes to the top; two spellings of one path (letter case, ".\" and "..\",
// "/") are one entry, shown as last loaded or saved. The list is kept in the
// settings and written whenever it changes. While an item is highlighted the
// status line shows its whole path. Paths are UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// At window creation: the list that the settings hold (empty while they are
// not in use), shown in the window's File menu.
void RestoreRecentTileSets(HWND window);

// A set was loaded or saved: path is its description file.
void NoteRecentTileSet(HWND window, const std::string& path);

// The File menu's item index (0 for "&1"): loads the set as Load tile set
// does. A set that is gone, or has become a folder, is named in the box that
// files opened with the program get and leaves the list; one that cannot be
// read now (another program holds it) is told of and stays.
void OpenRecentTileSet(HWND window, int index);

// WM_MENUSELECT: the whole path of a highlighted recent item on the status
// line; the status line as it was once the highlight moves on or the menu
// closes.
LRESULT OnRecentSetMenuSelect(WPARAM wParam, LPARAM lParam);

// The paths listed, newest first.
std::vector<std::string> RecentTileSets();
