// What the program remembers between runs, in the registry under
// HKEY_CURRENT_USER, key "Software\Velmora\Tile Manager": the folder last used
// by each file dialog, the map (blank, Earth or a BMP file), Tile textures on
// or off, the window's position and the recently used tile sets. They are
// restored at start and written when the window closes (folders as they are
// chosen, the recent sets whenever their list changes). A value that is
// missing, of the wrong type or size, or stale (a BMP that is gone, a
// position off every screen) is passed over quietly: the program starts as
// it would without it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

constexpr const wchar_t* SETTINGS_KEY = L"Software\\Velmora\\Tile Manager";

// Off until the program proper starts: windows that tests make neither read
// nor write settings unless a test turns this on.
extern bool SettingsInUse;

// The map the window shows, as the settings remember it.
enum class MapChoice : DWORD { Blank = 0, Earth = 1, File = 2 };

// Called by the map commands: the map now shown.
void NoteMapChoice(MapChoice choice, const std::string& file = "");

// The folder (UTF-8) that the dialog of that title last chose a file in, when
// it still exists; empty otherwise.
std::string RememberedFolder(const char* dialogTitle);
// Remembers the folder of the path just chosen in the dialog of that title.
void RememberFolderOf(const char* dialogTitle, const std::string& path);

// The recently used tile sets, newest first: the values "Recent 1" to
// "Recent 8" that are strings of one to 32767 characters; the rest are passed
// over. Empty while the settings are not in use.
std::vector<std::string> ReadRecentTileSets();
// Writes them as "Recent 1" ... and removes the values after the last; false
// when the registry refused one.
bool WriteRecentTileSets(const std::vector<std::string>& paths);

// Restores the map, Tile textures and the window's position (before the
// window shows).
void RestoreSettings(HWND window);

// Writes the map, Tile textures and the window's position.
void SaveSettings(HWND window);
