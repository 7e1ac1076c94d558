#include "app/recent_sets.h"

#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/open_files.h"
#include "app/settings.h"
#include "fileio/recent_files.h"
#include "fileio/system_path_win.h"
#include "fileio/utf8_win.h"
#include "res/resource.h"
#include "tileset/tile_set_names.h"

static_assert(RECENT_SET_COUNT == RECENT_FILE_COUNT);

namespace {

std::vector<RecentFile> RecentSets;

// The status line's own text while a recent item's path stands in its place.
bool ShowingPath = false;
std::wstring StatusBefore;

bool IsRecentIndex(int index) {
    return index >= 0 && static_cast<size_t>(index) < RecentSets.size();
}

bool IsRecentId(UINT id) {
    return id >= IDM_RECENT_SET_FIRST && id < IDM_RECENT_SET_FIRST + RECENT_SET_COUNT;
}

// One file, one key: the full path as the system resolves it (SystemPath),
// in capitals by the file system's own rules, as NTFS compares names.
std::string IdentityKey(const std::string& path) {
    std::wstring full = SystemPath(path);
    const int length = static_cast<int>(full.size());
    const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(), length,
                                   nullptr, 0, nullptr, nullptr, 0);
    if (size > 0) {
        std::wstring upper(static_cast<size_t>(size), L'\0');
        if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(), length,
                          upper.data(), size, nullptr, nullptr, 0) == size) {
            full = upper;
        }
    }
    return Utf8FromWide(full);
}

// Where the File menu (the popup that holds Exit) is, and Exit's position.
HMENU FileMenu(HWND window, int& exitPosition) {
    HMENU bar = GetMenu(window);
    const int popups = bar != nullptr ? GetMenuItemCount(bar) : 0;
    for (int p = 0; p < popups; ++p) {
        HMENU popup = GetSubMenu(bar, p);
        const int count = popup != nullptr ? GetMenuItemCount(popup) : 0;
        for (int i = 0; i < count; ++i) {
            if (GetMenuItemID(popup, i) == IDM_EXIT) {
                exitPosition = i;
                return popup;
            }
        }
    }
    return nullptr;
}

// Takes out the items shown before, with the separator after them, and puts
// in the list as it is now.
void ShowInFileMenu(HWND window) {
    int exitPosition = 0;
    HMENU menu = FileMenu(window, exitPosition);
    if (menu == nullptr) {
        return;
    }
    int first = 0;
    while (first < exitPosition && !IsRecentId(GetMenuItemID(menu, first))) {
        ++first;
    }
    if (first < exitPosition) {
        while (IsRecentId(GetMenuItemID(menu, first))) {
            DeleteMenu(menu, static_cast<UINT>(first), MF_BYPOSITION);
        }
        if (GetMenuState(menu, static_cast<UINT>(first), MF_BYPOSITION) & MF_SEPARATOR) {
            DeleteMenu(menu, static_cast<UINT>(first), MF_BYPOSITION);
        }
        FileMenu(window, exitPosition);
    }
    if (RecentSets.empty()) {
        return;
    }
    for (size_t i = 0; i < RecentSets.size(); ++i) {
        const std::wstring text = WideFromUtf8(RecentFileMenuText(i + 1, RecentSets[i].path));
        InsertMenuW(menu, static_cast<UINT>(exitPosition) + static_cast<UINT>(i),
                    MF_BYPOSITION | MF_STRING, IDM_RECENT_SET_FIRST + i, text.c_str());
    }
    InsertMenuW(menu, static_cast<UINT>(exitPosition) + static_cast<UINT>(RecentSets.size()),
                MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

void ListChanged(HWND window) {
    // A registry that refuses the list leaves it in this run's menu only.
    WriteRecentTileSets(RecentTileSets());
    ShowInFileMenu(window);
}

// Nothing there any more (the file or its folder gone) or a folder: the entry
// names no set. Anything else (another program holding the file, say) may
// pass, and is left to the load.
bool NamesNoSet(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
               error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

void RestoreRecentTileSets(HWND window) {
    RecentSets.clear();
    ShowingPath = false;
    // From the oldest up, so that of two values naming one file the newer stays.
    const std::vector<std::string> paths = ReadRecentTileSets();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        NoteRecentFile(RecentSets, *it, IdentityKey(*it));
    }
    ShowInFileMenu(window);
}

void NoteRecentTileSet(HWND window, const std::string& path) {
    if (NoteRecentFile(RecentSets, path, IdentityKey(path))) {
        ListChanged(window);
    }
}

void OpenRecentTileSet(HWND window, int index) {
    if (!IsRecentIndex(index)) {
        return;
    }
    const RecentFile entry = RecentSets[static_cast<size_t>(index)];
    if (NamesNoSet(entry.path)) {
        ForgetRecentFile(RecentSets, entry.key);
        ListChanged(window);
        TellFilesNotOpened(window, {entry.path});
        return;
    }
    // Loaded, it goes to the top there; a box of the load's own has said why not.
    if (OpenTileSetFile(window, entry.path, TexturePathFor(entry.path),
                        std::string(FileTitleOf(entry.path))) == SetOpened::NotTaken) {
        TellFilesNotOpened(window, {entry.path});
    }
}

LRESULT OnRecentSetMenuSelect(WPARAM wParam, LPARAM lParam) {
    const UINT item = LOWORD(wParam);
    const UINT flags = HIWORD(wParam);
    const bool closed = flags == 0xFFFF && lParam == 0;
    const int index = static_cast<int>(item) - IDM_RECENT_SET_FIRST;
    if (!closed && !(flags & MF_POPUP) && IsRecentIndex(index)) {
        if (!ShowingPath) {
            const int length = GetWindowTextLengthW(StatusBar);
            StatusBefore.assign(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
            const int copied = GetWindowTextW(StatusBar, StatusBefore.data(), length + 1);
            StatusBefore.resize(static_cast<size_t>(copied > 0 ? copied : 0));
            ShowingPath = true;
        }
        SetWindowTextW(StatusBar,
                       WideFromUtf8(RecentSets[static_cast<size_t>(index)].path).c_str());
    } else if (ShowingPath) {
        SetWindowTextW(StatusBar, StatusBefore.c_str());
        ShowingPath = false;
    }
    return 0;
}

std::vector<std::string> RecentTileSets() {
    std::vector<std::string> paths;
    for (const RecentFile& entry : RecentSets) {
        paths.push_back(entry.path);
    }
    return paths;
}
