// Opening files given to the program: named on its command line (open with)
// or dropped on its window. Each is opened by its kind, in the given order: a
// description file (.bin) as Load tile set does, a tile file (.dds) as Load
// tile does, a BMP file (.bmp) as Map, Load does. The files that cannot be
// opened are named together in one box afterwards.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

void OpenFiles(HWND window, const std::vector<std::string>& paths);

// The files named on the program's command line, after the program's own name.
void OpenCommandLineFiles(HWND window);

// WM_DROPFILES.
LRESULT OnDropFiles(HWND window, HDROP drop);
