// Opening files given to the program: named on its command line (open with)
// or dropped on its window. Each is opened by its kind, in the given order: a
// description file (.bin) as Load tile set does, a tile file (.dds) as Load
// tile does, a BMP file (.bmp) as Map, Load does. The files that cannot be
// opened (missing, unreadable, folders, devices, other kinds) are named
// together in one warning box afterwards, a tile file that is no tile image
// with the reason on its line; nothing else is asked or told, but for a set
// that another program is writing, or whose texture file is a folder, which a
// box of its own names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// paths are UTF-8.
void OpenFiles(HWND window, const std::vector<std::string>& paths);

// The warning box that names files that could not be opened, one a line
// after "This file could not be opened:" (or "These files ..."); with
// otherKind, a last line on the kinds the program opens. None for no paths.
void TellFilesNotOpened(HWND window, const std::vector<std::string>& paths, bool otherKind = false);

// The files a command line names after the program's own name, as full UTF-8
// paths: a relative name is taken from the current folder now, before any file
// dialog changes it.
std::vector<std::string> CommandLineFiles(const wchar_t* commandLine);

// OpenFiles of the program's own command line.
void OpenCommandLineFiles(HWND window);

// WM_DROPFILES: opens the dropped files and releases the drop.
LRESULT OnDropFiles(HWND window, HDROP drop);
