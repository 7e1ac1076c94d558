// Help, Contents: the help file "TileManager.hlp" when it is present (in the
// current folder or beside the program), otherwise the program's own short
// help text in a message box.
#pragma once

#include <windows.h>

// The text shown when there is no help file.
extern const char* const HELP_TEXT;

void ShowHelp(HWND window);
