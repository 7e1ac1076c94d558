// Window tests drive the real main window in-process. The modal pieces (file
// dialogs, message boxes, the tile menu, the help viewer) go through the
// program's seams, which these fixtures point at scripted answers while they
// record what the program asked. Pixels are read from the window's own paint
// code, sent WM_PRINTCLIENT into a 32-bit bitmap.
#pragma once

#include "app/main_window.h"
#include "app/map_view.h"
#include "app/platform_dialogs.h"
#include "fileio/utf8_win.h"
#include "grid/tile_grid.h"
#include "map/gdi_handles.h"
#include "map/map_bitmap.h"
#include "map/status_line.h"
#include "registry/tile_registry.h"
#include "res/resource.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace window_test {

// What the program passed to a file dialog; texts as UTF-8.
struct DialogCall {
    bool save;
    DWORD structSize;
    HWND owner;
    HINSTANCE instance;
    std::string title;
    std::vector<std::string> filter; // the NUL-separated strings up to the empty one
    std::string initialName;
    DWORD maxFile;
    DWORD flags;
    bool hasCustomFilter;
    bool hasFileTitle;
    bool hasInitialDir;
    bool hasDefaultExtension;
    std::string defaultExtension;
};

// A scripted answer: the path chosen (UTF-8; offsets computed as the dialog
// does), or a cancel.
struct DialogAnswer {
    bool cancel;
    std::string path;
};

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

struct MenuItemSeen {
    std::string text;
    UINT id;
    bool grayed;
};

struct HelpCall {
    std::string file;
    UINT command;
};

// Everything the seams recorded, and the answers they will give, in order.
struct Script {
    std::deque<DialogAnswer> dialogAnswers;
    std::vector<DialogCall> dialogs;
    std::vector<MessageBoxCall> boxes;
    std::deque<int> boxReplies;   // of the boxes that ask, in order; IDOK once they run out
    std::deque<UINT> menuChoices; // 0 dismisses the menu
    std::vector<std::vector<MenuItemSeen>> menus;
    std::vector<POINT> menuPoints;
    std::vector<HelpCall> helps;
};

inline Script TheScript;

// UTF-8 of a wide string the program handed over; "" for null.
inline std::string Utf8Of(const wchar_t* text) {
    return text != nullptr ? Utf8FromWide(text) : std::string();
}

inline std::vector<std::string> FilterStrings(const wchar_t* filter) {
    std::vector<std::string> strings;
    while (filter != nullptr && *filter != L'\0') {
        const std::wstring_view one = filter;
        strings.push_back(Utf8FromWide(one));
        filter += one.size() + 1;
    }
    return strings;
}

inline BOOL AnswerDialog(LPOPENFILENAMEW dialog, bool save) {
    TheScript.dialogs.push_back(DialogCall{
        save, dialog->lStructSize, dialog->hwndOwner, dialog->hInstance, Utf8Of(dialog->lpstrTitle),
        FilterStrings(dialog->lpstrFilter), Utf8Of(dialog->lpstrFile), dialog->nMaxFile,
        dialog->Flags, dialog->lpstrCustomFilter != nullptr, dialog->lpstrFileTitle != nullptr,
        dialog->lpstrInitialDir != nullptr, dialog->lpstrDefExt != nullptr,
        Utf8Of(dialog->lpstrDefExt)});
    // A 64-bit system fails a dialog whose structure size is wrong.
    if (dialog->lStructSize != sizeof(OPENFILENAMEW) || TheScript.dialogAnswers.empty()) {
        return FALSE;
    }
    const DialogAnswer answer = TheScript.dialogAnswers.front();
    TheScript.dialogAnswers.pop_front();
    const std::wstring path = WideFromUtf8(answer.path);
    if (answer.cancel || path.size() + 1 > dialog->nMaxFile) {
        return FALSE;
    }
    std::memcpy(dialog->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    // The offsets count UTF-16 units, as the real dialog's do.
    const size_t nameStart = path.find_last_of(L"\\/");
    const size_t fileOffset = nameStart == std::wstring::npos ? 0 : nameStart + 1;
    const size_t dot = path.find_last_of(L'.');
    dialog->nFileOffset = static_cast<WORD>(fileOffset);
    dialog->nFileExtension =
        static_cast<WORD>(dot != std::wstring::npos && dot >= fileOffset ? dot + 1 : path.size());
    return TRUE;
}

inline BOOL WINAPI ScriptedOpen(LPOPENFILENAMEW dialog) {
    return AnswerDialog(dialog, false);
}
inline BOOL WINAPI ScriptedSave(LPOPENFILENAMEW dialog) {
    return AnswerDialog(dialog, true);
}

inline int WINAPI RecordedMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    TheScript.boxes.push_back(MessageBoxCall{owner, Utf8Of(text), Utf8Of(caption), type});
    if (TheScript.boxReplies.empty()) {
        return IDOK;
    }
    const int reply = TheScript.boxReplies.front();
    TheScript.boxReplies.pop_front();
    return reply;
}

inline BOOL WINAPI ScriptedMenu(HMENU menu, UINT, int x, int y, int, HWND, const RECT*) {
    std::vector<MenuItemSeen> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        items.push_back(
            MenuItemSeen{Utf8Of(text), GetMenuItemID(menu, i), (state & MF_GRAYED) != 0});
    }
    TheScript.menus.push_back(items);
    TheScript.menuPoints.push_back(POINT{x, y});
    if (TheScript.menuChoices.empty()) {
        return 0;
    }
    const UINT id = TheScript.menuChoices.front();
    TheScript.menuChoices.pop_front();
    return static_cast<BOOL>(id);
}

inline BOOL WINAPI RecordedHelp(HWND, LPCWSTR file, UINT command, ULONG_PTR) {
    TheScript.helps.push_back(HelpCall{Utf8Of(file), command});
    return TRUE;
}

// A drop as the shell makes it: a DROPFILES header, then the wide paths, each
// ending in a NUL, and one more NUL.
inline HDROP MakeDrop(const std::vector<std::wstring>& paths) {
    size_t chars = 1;
    for (const std::wstring& path : paths) {
        chars += path.size() + 1;
    }
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* at = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const std::wstring& path : paths) {
        std::memcpy(at, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        at += path.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

inline void PumpMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

inline std::wstring WideTextOf(HWND window) {
    wchar_t text[1024] = {};
    const int length = GetWindowTextW(window, text, 1024);
    return std::wstring(text, length > 0 ? static_cast<size_t>(length) : 0);
}

// A window's text as UTF-8.
inline std::string TextOf(HWND window) {
    return Utf8FromWide(WideTextOf(window));
}

// A window's text in code page 1252, as the core formats the status text; a
// character that the code page lacks (a degree sign that went wrong, say)
// gives a text that no expectation matches.
inline std::string Cp1252TextOf(HWND window) {
    const std::wstring wide = WideTextOf(window);
    if (wide.empty()) {
        return std::string();
    }
    const int length = static_cast<int>(wide.size());
    std::string text(wide.size() * 2, '\0');
    BOOL lacking = FALSE;
    const int bytes =
        WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide.data(), length, text.data(),
                            static_cast<int>(text.size()), nullptr, &lacking);
    if (bytes <= 0 || lacking) {
        return "<not code page 1252: " + Utf8FromWide(wide) + ">";
    }
    text.resize(static_cast<size_t>(bytes));
    return text;
}

inline LPARAM PointParam(int x, int y) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// A painted copy of the client's map area, as 0x00RRGGBB values.
struct Picture {
    std::vector<uint32_t> pixels; // MAP_WIDTH x MAP_HEIGHT, top-down
    COLORREF At(int x, int y) const {
        const uint32_t p = pixels[static_cast<size_t>(y) * MAP_WIDTH + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

// Colours the map view paints.
constexpr COLORREF WHITE = RGB(255, 255, 255);
constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF GRID = RGB(160, 0, 0);
constexpr COLORREF GREEN = RGB(0, 255, 0);  // active
constexpr COLORREF CYAN = RGB(0, 255, 255); // under test
constexpr COLORREF RED = RGB(255, 0, 0);    // loaded, neither
constexpr COLORREF HOVER = RGB(255, 128, 128);

// The colour of a tile's outline ring (the map's colour where there is none).
inline COLORREF OutlineAt(const Picture& picture, int32_t tile) {
    const MapRect r = TileMapRect(tile);
    return picture.At(r.left + 1, r.top + 1);
}

// The main window with every seam scripted; each test starts from a fresh
// window, an empty registry, no map and an armed tile menu.
class MainWindowFixture : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        RegisterMainWindowClass(GetModuleHandleW(nullptr));
    }

    void SetUp() override {
        TheScript = Script{};
        OpenFileDialog = ScriptedOpen;
        SaveFileDialog = ScriptedSave;
        ShowMessageBox = RecordedMessageBox;
        TrackMenu = ScriptedMenu;
        OpenHelpFile = RecordedHelp;
        CurrentTile = NO_TILE;
        PopupArmed = true;
        DeleteMapBitmap();
        // Keep the real pointer off the window, so that no stray mouse move
        // changes the tile under the mouse behind the test's back.
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
        window = CreateMainWindow(GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        // Again: Wine ignores the first move while the process has no window.
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
        PumpMessages();
    }

    void TearDown() override {
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
        PumpMessages();
        ResetRegistry(Registry);
    }

    // The client area as the window paints it.
    Picture Paint() { return Picture{PaintPixels(MAP_WIDTH, MAP_HEIGHT)}; }

    // The top left width x height pixels of the client area as the window
    // paints it, 0x00RRGGBB, top row first.
    std::vector<uint32_t> PaintPixels(int width, int height) {
        return DrawnPixels(width, height, [this](HDC dc) {
            SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        });
    }

    // The width x height pixels that draw puts into a 32-bit bitmap selected
    // into the dc it is given, 0x00RRGGBB (as far as the drawing goes), top row first.
    template <typename Draw> std::vector<uint32_t> DrawnPixels(int width, int height, Draw draw) {
        BITMAPINFO info = TopDownPixelsInfo(width, height);
        void* bits = nullptr;
        HDC screen = GetDC(window);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(window, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        draw(dc);
        GdiFlush();
        const auto* first = static_cast<const uint32_t*>(bits);
        std::vector<uint32_t> pixels(first, first + static_cast<size_t>(width) * height);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return pixels;
    }

    // The pointer off the map and no current tile. SetUp parks the pointer
    // before the process has a window, which Wine does not do in a
    // process's first test: the pointer stays over the map and its first
    // move names a tile.
    void ParkPointer() {
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
        PumpMessages();
        CurrentTile = NO_TILE;
        UpdateStatusLine(StatusBar);
    }

    void MouseMove(int x, int y) { SendMessageW(window, WM_MOUSEMOVE, 0, PointParam(x, y)); }
    void Click(int x, int y) { SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(x, y)); }
    // A main menu command, as the menu bar sends it.
    void Command(UINT id) {
        SendMessageW(window, WM_COMMAND, id, 0);
        PumpMessages();
    }
    // Clicks a tile's centre and chooses id from its tile menu (0 dismisses).
    void ChooseFromTileMenu(int32_t tile, UINT id) {
        const MapRect r = TileMapRect(tile);
        TheScript.menuChoices.push_back(id);
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PumpMessages();
    }

    std::string StatusText() const { return Cp1252TextOf(StatusBar); }
    std::string Title() const { return TextOf(window); }
    bool SaveItemGrayed() const {
        return (GetMenuState(GetMenu(window), IDM_SAVE_TILE_SET, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }

    HWND window = nullptr;
};

} // namespace window_test
