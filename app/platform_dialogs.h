// The modal pieces of the user interface that tests cannot click through: the
// common file dialogs and message boxes. Production code calls them through
// these pointers, which start out as the real Win32 functions; window tests
// point them at scripted answers and record what the program asked.
#pragma once

#include <windows.h>

#include <commdlg.h>

// GetOpenFileNameA or GetSaveFileNameA: non-zero when the user chose a file.
using FileDialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEA dialog);

extern FileDialogFunction OpenFileDialog; // GetOpenFileNameA
extern FileDialogFunction SaveFileDialog; // GetSaveFileNameA

using MessageBoxFunction = int(WINAPI*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

extern MessageBoxFunction ShowMessageBox; // MessageBoxA

// Caption of every box the program shows.
constexpr const char* APP_TITLE = "Velmora Tile Manager";

// TrackPopupMenu: with TPM_RETURNCMD the id of the chosen item, 0 when dismissed.
using PopupMenuFunction = BOOL(WINAPI*)(HMENU menu, UINT flags, int x, int y, int reserved,
                                        HWND owner, const RECT* rect);

extern PopupMenuFunction TrackMenu; // TrackPopupMenu

// WinHelpA: opens a help file.
using WinHelpFunction = BOOL(WINAPI*)(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data);

extern WinHelpFunction OpenHelpFile; // WinHelpA
