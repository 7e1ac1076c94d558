/*
 * Runs the main window from class registration to the exit code and shares its handles and pens
 * through globals. RunProgram registers the class, creates the window, restores settings, shows it
 * and loops until WM_QUIT. CreateWindowExW enters MainWindowProc before it returns, so OnCreate
 * has already filled the globals and reset the registry when the caller gets the handle. From then
 * on MainWindowProc hands messages to handlers here and in the map, menu and file code. OnDestroy
 * saves the settings, releases what OnCreate made and posts the quit that ends the loop.
 */
#include "app/main_window.h"

#include "app/main_menu.h"
#include "app/map_keyboard.h"
#include "app/map_view.h"
#include "app/open_files.h"
#include "app/platform_dialogs.h"
#include "app/recent_sets.h"
#include "app/replaced_sets.h"
#include "app/settings.h"
#include "app/undo.h"
#include "app/unsaved_changes.h"
#include "fileio/utf8_win.h"
#include "grid/tile_grid.h"
#include "map/map_bitmap.h"
#include "map/status_line.h"
#include "registry/tile_registry.h"
#include "res/resource.h"
#include "texture/tile_preview.h"
#include "tileset/tile_set_save.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>

HINSTANCE ProgramInstance = nullptr;
// MainWindow and StatusBar are set in OnCreate and null again after OnDestroy, so code that runs
// outside that span has to expect null.
HWND MainWindow = nullptr;
HWND StatusBar = nullptr;

HPEN HoverPen = nullptr;
HPEN GridPen = nullptr;
HPEN ActiveTilePen = nullptr;
HPEN InactiveTilePen = nullptr;
HPEN TestTilePen = nullptr;

namespace {

// The client area holds the whole map, scaled to the window's DPI, at its
// origin, the status bar below it.
void FitClientToMap(HWND window) {
    RECT win{};
    RECT bar{};
    RECT client{};
    GetWindowRect(window, &win);
    GetWindowRect(StatusBar, &bar);
    GetClientRect(window, &client);
    const int32_t dpi = MapDpi(window);
    // Outer width less client width is the frame, which stays while the client part is replaced:
    // an 816 wide window with an 800 wide client has 16 of frame, and a 1024 wide map makes it
    // 1040. GetClientRect puts left and top at 0, so right and bottom are sizes.
    const int width = (win.right - win.left) - client.right + ScaleToDpi(MAP_WIDTH, dpi);
    // The status bar is a child inside the client area, so its height is added to the map's;
    // otherwise it would cover the lowest map rows.
    const int height = (win.bottom - win.top) - client.bottom + ScaleToDpi(MAP_HEIGHT, dpi) +
                       (bar.bottom - bar.top);
    // SWP_NOMOVE makes the system ignore the position passed here. The size change sends WM_SIZE,
    // through which OnSize places the status bar.
    SetWindowPos(window, nullptr, win.left, win.top, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

LRESULT OnCreate(HWND window) {
    // Set first because CreateWindowExW has not returned yet, and code called from here on may
    // need the handle.
    MainWindow = window;
    ResetRegistry(Registry);

    HoverPen = CreatePen(PS_SOLID, 3, RGB(255, 128, 128));
    GridPen = CreatePen(PS_SOLID, 1, RGB(160, 0, 0));
    ActiveTilePen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    InactiveTilePen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    TestTilePen = CreatePen(PS_SOLID, 1, RGB(0, 255, 255));

    StatusBar = CreateStatusWindowW(WS_CHILD | WS_VISIBLE, L"", window, IDC_STATUS);
    // Needs the status bar to exist already, since its height is measured.
    FitClientToMap(window);
    DragAcceptFiles(window, TRUE);
    RememberTilesAsSaved();
    RestoreRecentTileSets(window);
    // Zero lets the creation go on; -1 would make CreateWindowExW return null.
    return 0;
}

// The status bar lays itself along the bottom edge whenever it is moved.
LRESULT OnSize() {
    SetWindowPos(StatusBar, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// Moved to a monitor of another DPI (or its DPI changed): the system's
// rectangle first, then the map's own size at the new scale.
LRESULT OnDpiChanged(HWND window, LPARAM lParam) {
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(window, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Measures the window after the move, so frame and status bar are taken as they are at the new
    // DPI.
    FitClientToMap(window);
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT OnDestroy(HWND window) {
    // Comes first, while the window, its status bar and the shared state still exist.
    SaveSettings(window);
    // Goes through the addresses, so that each global is cleared along with its pen and no deleted
    // handle stays reachable.
    for (HPEN* pen : {&HoverPen, &GridPen, &ActiveTilePen, &InactiveTilePen, &TestTilePen}) {
        DeleteObject(*pen);
        *pen = nullptr;
    }
    DeleteMapBitmap();
    ReleaseMapView();
    ForgetTileHistory(nullptr);
    ForgetReplacedSetNotices();
    StatusBar = nullptr;
    MainWindow = nullptr;
    // Makes GetMessageW return 0 in RunProgram; the 0 given here becomes the exit code.
    PostQuitMessage(0);
    return 0;
}

} // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case WM_SIZE:
        return OnSize();
    case WM_DPICHANGED:
        return OnDpiChanged(window, lParam);
    case WM_CLOSE:
        // DefWindowProcW would destroy the window on WM_CLOSE; returning this handler's result
        // instead leaves that decision to it.
        return OnCloseRequest(window);
    case WM_DESTROY:
        return OnDestroy(window);
    case WM_PAINT:
        return OnMapPaint(window);
    case WM_PRINTCLIENT:
        // The sender supplies the device context in wParam, so this paints without the BeginPaint
        // and EndPaint of a normal WM_PAINT.
        PaintMapView(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_MOUSEMOVE:
        return OnMapMouseMove(window, message, wParam, lParam);
    case WM_LBUTTONDOWN:
        return OnMapLeftButtonDown(window, lParam);
    case WM_LBUTTONUP:
        return OnMapLeftButtonUp(window, lParam);
    case WM_CAPTURECHANGED:
        return OnMapCaptureChanged(window);
    case WM_MOUSEWHEEL:
        return OnMapMouseWheel(window, wParam, lParam);
    case WM_KEYDOWN:
        return OnMapKeyDown(window, message, wParam, lParam);
    case WM_CONTEXTMENU:
        return OnMapContextMenu(window, message, wParam, lParam);
    case WM_MENUSELECT:
        return OnRecentSetMenuSelect(wParam, lParam);
    case WM_DROPFILES:
        return OnDropFiles(window, reinterpret_cast<HDROP>(wParam));
    case WM_CHECK_REPLACED_SETS:
        return OnCheckReplacedSets(window);
    // An accelerator for id 0x0066 arrives as 0x00010066 and is cut to 0x0066. A control's
    // notification has its window in lParam, so one with code 1 is not mistaken for an
    // accelerator.
    case WM_COMMAND:
        // An accelerator's command carries 1 in the high word; the menu's is
        // the whole of wParam.
        return OnMainMenuCommand(window,
                                 HIWORD(wParam) == 1 && lParam == 0 ? LOWORD(wParam) : wParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void RegisterMainWindowClass(HINSTANCE instance) {
    // A wide class: the window's texts (title, status bar) take any character.
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = MAKEINTRESOURCEW(IDR_MAIN_MENU);
    windowClass.lpszClassName = MAIN_WINDOW_CLASS;
    // The result is not looked at. Registering the same name twice in a process fails and the
    // first class stays in use; if there is no class at all, CreateMainWindow returns null.
    RegisterClassW(&windowClass);
}

HWND CreateMainWindow(HINSTANCE instance) {
    ProgramInstance = instance;
    // The default size lasts only until OnCreate fits the window to the map. Without WS_VISIBLE
    // the window stays hidden until ShowWindow, and the null menu handle selects the menu named in
    // the class.
    return CreateWindowExW(0, MAIN_WINDOW_CLASS, WideFromUtf8(MAIN_WINDOW_TITLE).c_str(),
                           WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

int RunProgram(HINSTANCE instance, HINSTANCE previousInstance, int showCommand) {
    ProgramInstance = instance;
    // Windows passes null here to every 32-bit or 64-bit program, so the class is registered on
    // each run.
    if (previousInstance == nullptr) {
        RegisterMainWindowClass(instance);
    }
    // Scratch copies of runs that crashed or were killed are no use to anyone.
    RemoveStaleScratchFiles();
    // Loads the status bar's window class. It has to come before CreateMainWindow, because
    // OnCreate makes the status bar.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    HWND window = CreateMainWindow(instance);
    if (window == nullptr) {
        ShowMessageBoxUtf8(nullptr, "The main window could not be created.", APP_TITLE,
                           MB_ICONERROR);
        return 1;
    }
    // Between creation and ShowWindow, so the window first appears with its settings already
    // applied.
    RestoreSettings(window);
    ShowWindow(window, showCommand);
    // Paints at once instead of waiting for the loop, so the map is visible before the command
    // line's files are opened.
    UpdateWindow(window);
    OpenCommandLineFiles(window);

    // Ctrl+O, Ctrl+T, Ctrl+S and F1 reach the main window from every window
    // of the program.
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    MSG message{};
    // GetMessageW returns 0 for WM_QUIT but -1 on an error, so a plain non-zero test would keep
    // looping on errors.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Messages can still arrive between the window's destruction and WM_QUIT, when the handle
        // is no longer valid. A missing accelerator table costs only the shortcuts.
        if (accelerators != nullptr && IsWindow(window) &&
            TranslateAcceleratorW(window, accelerators, &message)) {
            // The command has already been sent to the window; dispatching the key as well would
            // handle it a second time as WM_KEYDOWN.
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Slots may point into scratch copies of replaced texture files until now.
    RemoveScratchFiles();
    return static_cast<int>(message.wParam);
}

void ShowTileSetTitle(HWND window) {
    const std::string title = std::string(MAIN_WINDOW_TITLE) + " - " + Registry.tileSetName;
    SetWindowTextUtf8(window, title);
}

void SetWindowTextUtf8(HWND window, const std::string& text) {
    SetWindowTextW(window, WideFromUtf8(text).c_str());
}

void RefreshMapAndStatus(HWND window) {
    // Only marks the window as needing paint; WM_PAINT follows later, whereas the status line and
    // menu below change at once.
    InvalidateRect(window, nullptr, TRUE);
    UpdateStatusLine(StatusBar);
    // Blending reads the loaded tiles, as the seam check does.
    HMENU menu = GetMenu(window);
    if (menu != nullptr) {
        // MF_BYCOMMAND also searches the popups below the bar, so the bar's handle is enough. The
        // item is grayed at a count of 0 and enabled from 1 on.
        EnableMenuItem(menu, IDM_BLEND_TILES,
                       MF_BYCOMMAND | (Registry.loadedCount == 0 ? MF_GRAYED : MF_ENABLED));
    }
}
