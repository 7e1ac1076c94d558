// The modal pieces of the user interface that tests cannot click through: the
// common file dialogs and message boxes. Production code calls them through
// these pointers, which start out as the real (wide) Win32 functions; window
// tests point them at scripted answers and record what the program asked.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <string_view>

// GetOpenFileNameW or GetSaveFileNameW: non-zero when the user chose a file.
using FileDialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEW dialog);

extern FileDialogFunction OpenFileDialog; // GetOpenFileNameW
extern FileDialogFunction SaveFileDialog; // GetSaveFileNameW

using MessageBoxFunction = int(WINAPI*)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

extern MessageBoxFunction ShowMessageBox; // MessageBoxW

// Caption of every box the program shows.
constexpr const char* APP_TITLE = "Velmora Tile Manager";

// ShowMessageBox with UTF-8 texts, as the program keeps them.
int ShowMessageBoxUtf8(HWND owner, std::string_view text, std::string_view caption, UINT type);

// TrackPopupMenu: with TPM_RETURNCMD the id of the chosen item, 0 when dismissed.
using PopupMenuFunction = BOOL(WINAPI*)(HMENU menu, UINT flags, int x, int y, int reserved,
                                        HWND owner, const RECT* rect);

extern PopupMenuFunction TrackMenu; // TrackPopupMenu

// WinHelpW: opens a help file.
using WinHelpFunction = BOOL(WINAPI*)(HWND owner, LPCWSTR helpFile, UINT command, ULONG_PTR data);

extern WinHelpFunction OpenHelpFile; // WinHelpW
