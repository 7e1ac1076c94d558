// The main menu's commands (WM_COMMAND): tile sets, single tile files, bulk
// operations on the registry, the navigator map, help and exit. Every command
// that changes what the window shows brings the title, the map view and the
// status line up to date itself.
#pragma once

#include <windows.h>

#include <cstddef>

// The file-name buffer shared by the main menu's dialogs; it keeps the last
// chosen path after the command.
extern char FileNameBuffer[1024];

// Runs the command whose id is the whole of wParam; ids the menu does not
// define open the help. Always 0.
LRESULT OnMainMenuCommand(HWND window, WPARAM wParam);
