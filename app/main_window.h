// The program's one top-level window: class registration, creation, the
// message loop and the window state that the map view, the status line and the
// commands share. Created once; everything here lives until the program ends.
#pragma once

#include <windows.h>

#include <string>

// Window class name and the title (UTF-8) shown while no tile set is named.
constexpr const wchar_t* MAIN_WINDOW_CLASS = L"TileManager";
constexpr const char* MAIN_WINDOW_TITLE = "Velmora Tile Manager";

extern HINSTANCE ProgramInstance;
extern HWND MainWindow;
extern HWND StatusBar;

// Drawing tools, made in WM_CREATE and deleted in WM_DESTROY.
extern HPEN HoverPen;        // 3 px light red: frame of the tile under the mouse
extern HPEN GridPen;         // 1 px dark red: grid lines drawn into the map
extern HPEN ActiveTilePen;   // green outline: active tile
extern HPEN InactiveTilePen; // red outline: loaded, neither active nor under test
extern HPEN TestTilePen;     // cyan outline: under test, not active

// Registers the "TileManager" class (menu 102, icon 107, white background).
void RegisterMainWindowClass(HINSTANCE instance);

// Creates the main window (WM_CREATE sizes it to a 1024 x 512 map above the
// status bar); null when the system refuses.
HWND CreateMainWindow(HINSTANCE instance);

// A window's text from UTF-8.
void SetWindowTextUtf8(HWND window, const std::string& text);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whole program run as WinMain does it: register, create, show, loop. Returns
// the exit code: 0 after Exit or close, 1 when the window cannot be created.
int RunProgram(HINSTANCE instance, HINSTANCE previousInstance, int showCommand);

// Sets the title to "Velmora Tile Manager - <tile set name>", in whatever
// characters the name has.
void ShowTileSetTitle(HWND window);

// After a command changed the registry: repaint the whole map (with background
// erase), then rebuild the status line and the menu items that follow the
// counts (Save, Check seams, Blend tiles that do not fit).
void RefreshMapAndStatus(HWND window);
