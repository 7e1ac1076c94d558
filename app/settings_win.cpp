#include "app/settings.h"

#include "app/main_window.h"
#include "app/map_view.h"
#include "fileio/file_io.h"
#include "fileio/utf8_win.h"
#include "map/map_bitmap.h"
#include "res/resource.h"
#include "tileset/tile_set_names.h"

#include <optional>

bool SettingsInUse = false;

namespace {

constexpr const wchar_t* MAP_VALUE = L"Map";
constexpr const wchar_t* MAP_FILE_VALUE = L"Map file";
constexpr const wchar_t* TEXTURES_VALUE = L"Tile textures";
// Where the window's normal (neither minimised nor maximised) rectangle
// stands, in workspace coordinates: those of GetWindowPlacement and
// SetWindowPlacement, which start at the work area's corner, not the screen's.
constexpr const wchar_t* LEFT_VALUE = L"Window workspace left";
constexpr const wchar_t* TOP_VALUE = L"Window workspace top";
// The same in screen coordinates, as earlier versions wrote it; read while
// the workspace values are missing.
constexpr const wchar_t* SCREEN_LEFT_VALUE = L"Window left";
constexpr const wchar_t* SCREEN_TOP_VALUE = L"Window top";

// Longest string value read back, in UTF-16 units with its terminator: the
// longest path Windows has.
constexpr DWORD MAX_STRING_UNITS = 32768;

MapChoice CurrentMap = MapChoice::Blank;
std::string CurrentMapFile;

std::optional<DWORD> ReadDword(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    // RRF_RT_REG_DWORD refuses a value of another type or size.
    if (RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> ReadString(const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, name, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS ||
        size == 0 || size > MAX_STRING_UNITS * sizeof(wchar_t)) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, name, RRF_RT_REG_SZ, nullptr, text.data(),
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(wcsnlen(text.c_str(), text.size()));
    return Utf8FromWide(text);
}

bool WriteValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool written =
        RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

void WriteDword(const wchar_t* name, DWORD value) {
    WriteValue(name, REG_DWORD, &value, sizeof value);
}

void DeleteValue(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

bool WriteString(const wchar_t* name, const std::string& text) {
    const std::wstring wide = WideFromUtf8(text);
    return WriteValue(name, REG_SZ, wide.c_str(),
                      static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

std::wstring RecentValueName(size_t number) {
    return L"Recent " + std::to_wstring(number);
}

std::wstring FolderValueName(const char* dialogTitle) {
    return L"Folder: " + WideFromUtf8(dialogTitle);
}

void RestoreMap(HWND window) {
    const std::optional<DWORD> map = ReadDword(MAP_VALUE);
    if (map == static_cast<DWORD>(MapChoice::Earth)) {
        MakeMapBitmap(window, GridPen, IDB_EARTH);
        NoteMapChoice(MapChoice::Earth);
    } else if (map == static_cast<DWORD>(MapChoice::File)) {
        // A file that is gone or no longer a BMP leaves the blank map.
        const std::optional<std::string> file = ReadString(MAP_FILE_VALUE);
        if (file && !file->empty() && LoadMapBitmapFile(window, GridPen, *file)) {
            NoteMapChoice(MapChoice::File, *file);
        }
    }
}

// How far a monitor's work area starts from its corner (a taskbar on the
// left or at the top): screen coordinates = workspace coordinates + this.
POINT WorkspaceOffset(const RECT& rect) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) {
        return POINT{0, 0};
    }
    return POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

bool OnAScreen(const RECT& screenRect) {
    return MonitorFromRect(&screenRect, MONITOR_DEFAULTTONULL) != nullptr;
}

// The window keeps its size (the map's); only where it stands is restored,
// and only when some of it lies on a screen.
void RestorePlacement(HWND window, LONG left, LONG top) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) {
        return;
    }
    RECT& normal = placement.rcNormalPosition;
    OffsetRect(&normal, left - normal.left, top - normal.top);
    RECT onScreen = normal;
    const POINT offset = WorkspaceOffset(normal);
    OffsetRect(&onScreen, offset.x, offset.y);
    if (!OnAScreen(onScreen)) {
        return;
    }
    // Before the window shows, it stays hidden: the program shows it itself.
    placement.showCmd = IsWindowVisible(window) ? SW_SHOWNOACTIVATE : SW_HIDE;
    placement.flags = 0;
    SetWindowPlacement(window, &placement);
}

// A position that an earlier version wrote, in screen coordinates.
void RestoreScreenPosition(HWND window, LONG left, LONG top) {
    RECT rect{};
    GetWindowRect(window, &rect);
    OffsetRect(&rect, left - rect.left, top - rect.top);
    if (OnAScreen(rect)) {
        SetWindowPos(window, nullptr, rect.left, rect.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void RestorePosition(HWND window) {
    const std::optional<DWORD> left = ReadDword(LEFT_VALUE);
    const std::optional<DWORD> top = ReadDword(TOP_VALUE);
    if (left && top) {
        RestorePlacement(window, static_cast<LONG>(*left), static_cast<LONG>(*top));
        return;
    }
    const std::optional<DWORD> screenLeft = ReadDword(SCREEN_LEFT_VALUE);
    const std::optional<DWORD> screenTop = ReadDword(SCREEN_TOP_VALUE);
    if (screenLeft && screenTop) {
        RestoreScreenPosition(window, static_cast<LONG>(*screenLeft),
                              static_cast<LONG>(*screenTop));
    }
}

} // namespace

void NoteMapChoice(MapChoice choice, const std::string& file) {
    CurrentMap = choice;
    CurrentMapFile = choice == MapChoice::File ? file : "";
}

std::string RememberedFolder(const char* dialogTitle) {
    if (!SettingsInUse) {
        return "";
    }
    const std::optional<std::string> folder = ReadString(FolderValueName(dialogTitle).c_str());
    return folder && IsFolder(*folder) ? *folder : "";
}

void RememberFolderOf(const char* dialogTitle, const std::string& path) {
    if (!SettingsInUse) {
        return;
    }
    const std::string folder = path.substr(0, path.size() - FileTitleOf(path).size());
    if (!folder.empty()) {
        WriteString(FolderValueName(dialogTitle).c_str(), folder);
    }
}

std::vector<std::string> ReadRecentTileSets() {
    std::vector<std::string> paths;
    if (!SettingsInUse) {
        return paths;
    }
    for (size_t number = 1; number <= RECENT_SET_COUNT; ++number) {
        const std::optional<std::string> path = ReadString(RecentValueName(number).c_str());
        if (path && !path->empty()) {
            paths.push_back(*path);
        }
    }
    return paths;
}

bool WriteRecentTileSets(const std::vector<std::string>& paths) {
    if (!SettingsInUse) {
        return true;
    }
    bool written = true;
    for (size_t number = 1; number <= RECENT_SET_COUNT; ++number) {
        const std::wstring name = RecentValueName(number);
        if (number <= paths.size()) {
            written = WriteString(name.c_str(), paths[number - 1]) && written;
        } else {
            DeleteValue(name.c_str());
        }
    }
    return written;
}

void RestoreSettings(HWND window) {
    if (!SettingsInUse) {
        return;
    }
    RestoreMap(window);
    if (ReadDword(TEXTURES_VALUE) == 1u && !TileTexturesShown) {
        ToggleTileTextures(window);
    }
    RestorePosition(window);
}

void SaveSettings(HWND window) {
    if (!SettingsInUse) {
        return;
    }
    WriteDword(MAP_VALUE, static_cast<DWORD>(CurrentMap));
    WriteString(MAP_FILE_VALUE, CurrentMapFile);
    WriteDword(TEXTURES_VALUE, TileTexturesShown ? 1 : 0);
    // A minimised or maximised window is remembered where it stood before.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) {
        return;
    }
    WriteDword(LEFT_VALUE, static_cast<DWORD>(placement.rcNormalPosition.left));
    WriteDword(TOP_VALUE, static_cast<DWORD>(placement.rcNormalPosition.top));
    DeleteValue(SCREEN_LEFT_VALUE);
    DeleteValue(SCREEN_TOP_VALUE);
}
