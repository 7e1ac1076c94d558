#include "app/tile_viewer.h"

#include "app/main_window.h"
#include "app/map_view.h"
#include "app/replaced_sets.h"
#include "fileio/utf8_win.h"
#include "grid/tile_grid.h"
#include "grid/tile_navigation.h"
#include "map/gdi_handles.h"
#include "planet/tile_neighbourhood.h"
#include "registry/tile_registry.h"
#include "texture/tile_facts.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

HWND TileViewer = nullptr;

namespace {

constexpr const wchar_t* VIEWER_CLASS = L"VelmoraTileViewer";
constexpr const wchar_t* PICTURE_CLASS = L"VelmoraTilePicture";
// A fixed size that fits what it shows: no sizing border, no maximize box.
constexpr DWORD VIEWER_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr int MARGIN = 8;            // between the client edge and picture or facts
constexpr int GAP = 12;              // between picture and facts
constexpr int FACTS_MAX_WIDTH = 560; // a longer file name is shortened in the middle
constexpr int MIN_AREA_SIDE = 64;    // the picture area never shrinks below this
constexpr int WHEEL_STEP = 48;       // pixels scrolled per wheel notch

// What the viewer shows, replaced whole for every tile it is asked to show.
struct ViewerContent {
    int32_t tile = NO_TILE;
    std::vector<std::wstring> facts;
    // The whole picture: the tile among its neighbours' bands.
    PictureSize size{TILE_IMAGE_SIDE + 2 * NEIGHBOURHOOD_INSET,
                     TILE_IMAGE_SIDE + 2 * NEIGHBOURHOOD_INSET};
    PictureSize tileSize{TILE_IMAGE_SIDE, TILE_IMAGE_SIDE};
    bool readable = false; // else the message stands in the tile's place
    OwnedBitmap picture;   // null only when the system refused the bitmap
};

ViewerContent Shown;
HWND PictureArea = nullptr; // the viewer's one child: the picture, scrolled when it does not fit
POINT ScrollPosition{0, 0};

HFONT GuiFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// 0xRRGGBB of the window's background, which fills the gaps and corners.
uint32_t BackgroundPixel() {
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 |
           GetBValue(c);
}

// A 32-bit top-down DIB section holding the composed picture.
HBITMAP MakePictureBitmap(const Neighbourhood& picture) {
    BITMAPINFO info = TopDownPixelsInfo(picture.width, picture.height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
    }
    return bitmap;
}

// The facts are code page 1252 text (degree and multiplication signs) but for
// the file's path, which is UTF-8 as every path is. The 1252 lines are never
// well-formed UTF-8 (0xB0 and 0xD7 follow a digit or a space), so a line that
// is UTF-8 is read as UTF-8.
std::wstring WideFromFact(const std::string& line) {
    return IsUtf8(line) ? WideFromUtf8(line) : WideFromCodePage1252(line);
}

// Reads the slot's image and its neighbours' now: the viewer shows the files
// as they are when asked, and a file that went missing or was cut short since
// loading shows no picture.
void LoadContent(int32_t tile) {
    const TileSlot& slot = Registry.slots[static_cast<size_t>(tile)];
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    const bool readable = ReadTileImage(slot, image.data());
    Shown.tile = tile;
    Shown.readable = readable;
    Shown.facts.clear();
    for (const std::string& line : TileFactLines(tile, slot, readable ? image.data() : nullptr)) {
        Shown.facts.push_back(WideFromFact(line));
    }
    const Neighbourhood picture =
        ComposeNeighbourhood(Registry, tile, readable ? image.data() : nullptr, BackgroundPixel());
    Shown.size = {picture.width, picture.height};
    Shown.tileSize = picture.tile;
    Shown.picture.Reset(MakePictureBitmap(picture));
}

int LineHeight(HDC dc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

SIZE MeasureFacts() {
    WindowDc screen(nullptr);
    Selection font(screen.dc, GuiFont());
    SIZE extent{0, LineHeight(screen.dc) * static_cast<LONG>(Shown.facts.size())};
    for (const std::wstring& line : Shown.facts) {
        RECT r{0, 0, 0, 0};
        DrawTextW(screen.dc, line.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        extent.cx = std::max<LONG>(extent.cx, r.right);
    }
    extent.cx = std::min<LONG>(extent.cx, FACTS_MAX_WIDTH);
    return extent;
}

// Where picture and facts go in the client area, and whether the picture
// scrolls. The picture area never pushes the window out of the work area.
struct Layout {
    SIZE client;
    RECT area; // the picture area, scroll bars included
    bool hScroll;
    bool vScroll;
};

Layout PlanLayout(SIZE facts, SIZE maxClient) {
    const int maxW = std::max(MIN_AREA_SIDE, static_cast<int>(maxClient.cx) - 2 * MARGIN - GAP -
                                                 static_cast<int>(facts.cx));
    const int maxH = std::max(MIN_AREA_SIDE, static_cast<int>(maxClient.cy) - 2 * MARGIN);
    const int barW = GetSystemMetrics(SM_CXVSCROLL);
    const int barH = GetSystemMetrics(SM_CYHSCROLL);
    const int width = Shown.size.width;
    const int height = Shown.size.height;
    Layout layout{};
    layout.hScroll = width > maxW;
    layout.vScroll = height > maxH;
    // A scroll bar for one side takes room from the other.
    layout.vScroll = layout.vScroll || (layout.hScroll && height + barH > maxH);
    layout.hScroll = layout.hScroll || (layout.vScroll && width + barW > maxW);
    const int areaW = std::min(width + (layout.vScroll ? barW : 0), maxW);
    const int areaH = std::min(height + (layout.hScroll ? barH : 0), maxH);
    layout.area = RECT{MARGIN, MARGIN, MARGIN + areaW, MARGIN + areaH};
    const int factsLeft = MARGIN + areaW + GAP;
    layout.client = SIZE{factsLeft + facts.cx + MARGIN,
                         2 * MARGIN + std::max<LONG>(areaH, static_cast<LONG>(facts.cy))};
    return layout;
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcWork;
}

// The frame around the client area: what the style adds to each side.
RECT FrameOf() {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, VIEWER_STYLE, FALSE, 0);
    return frame;
}

void SetScrollBar(HWND area, int bar, int range, int page, int position) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = range - 1;
    info.nPage = static_cast<UINT>(std::max(page, 0));
    info.nPos = position;
    SetScrollInfo(area, bar, &info, TRUE);
}

// Sizes the viewer to its content, keeps it inside the owner's work area and
// scrolls the picture back to its top-left corner.
void ApplyLayout(HWND viewer, HWND owner) {
    const RECT work = WorkAreaOf(owner != nullptr ? owner : viewer);
    const RECT frame = FrameOf();
    const SIZE frameSize{frame.right - frame.left, frame.bottom - frame.top};
    const SIZE maxClient{(work.right - work.left) - frameSize.cx,
                         (work.bottom - work.top) - frameSize.cy};
    const Layout layout = PlanLayout(MeasureFacts(), maxClient);

    ShowScrollBar(PictureArea, SB_HORZ, layout.hScroll);
    ShowScrollBar(PictureArea, SB_VERT, layout.vScroll);
    SetWindowPos(PictureArea, nullptr, layout.area.left, layout.area.top,
                 layout.area.right - layout.area.left, layout.area.bottom - layout.area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT visible{};
    GetClientRect(PictureArea, &visible);
    ScrollPosition = POINT{0, 0};
    SetScrollBar(PictureArea, SB_HORZ, Shown.size.width, visible.right, 0);
    SetScrollBar(PictureArea, SB_VERT, Shown.size.height, visible.bottom, 0);

    RECT placed{};
    GetWindowRect(viewer, &placed);
    const int width = layout.client.cx + frameSize.cx;
    const int height = layout.client.cy + frameSize.cy;
    const int left = std::max(work.left, std::min(placed.left, work.right - width));
    const int top = std::max(work.top, std::min(placed.top, work.bottom - height));
    SetWindowPos(viewer, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The picture area's content with its top-left corner at (left, top): the
// visible part of the picture, and the message in the tile's place when its
// image cannot be read.
void PaintPicture(HDC dc, int left, int top, SIZE visible) {
    if (Shown.picture.bitmap != nullptr) {
        MemoryDc memory(dc);
        Selection select(memory.dc, Shown.picture.bitmap);
        const int width = std::min<int>(visible.cx, Shown.size.width - ScrollPosition.x);
        const int height = std::min<int>(visible.cy, Shown.size.height - ScrollPosition.y);
        BitBlt(dc, left, top, width, height, memory.dc, ScrollPosition.x, ScrollPosition.y,
               SRCCOPY);
    } else {
        RECT r{left, top, left + visible.cx, top + visible.cy};
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    }
    if (!Shown.readable) {
        RECT r{left + NEIGHBOURHOOD_INSET - ScrollPosition.x,
               top + NEIGHBOURHOOD_INSET - ScrollPosition.y, 0, 0};
        r.right = r.left + Shown.tileSize.width;
        r.bottom = r.top + Shown.tileSize.height;
        Selection font(dc, GuiFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, WideFromUtf8(TILE_IMAGE_UNREADABLE).c_str(), -1, &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

SIZE VisibleArea() {
    RECT r{};
    GetClientRect(PictureArea, &r);
    return SIZE{r.right, r.bottom};
}

void PaintFacts(HDC dc, HWND viewer) {
    RECT client{};
    GetClientRect(viewer, &client);
    RECT area{};
    GetWindowRect(PictureArea, &area);
    MapWindowPoints(nullptr, viewer, reinterpret_cast<POINT*>(&area), 2);
    Selection font(dc, GuiFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const int lineHeight = LineHeight(dc);
    RECT line{area.right + GAP, MARGIN, client.right - MARGIN, MARGIN + lineHeight};
    for (const std::wstring& text : Shown.facts) {
        DrawTextW(dc, text.c_str(), -1, &line,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
        OffsetRect(&line, 0, lineHeight);
    }
}

// The viewer's client area. A print also draws the picture area's content at
// its place, so that one WM_PRINTCLIENT captures all the user sees.
void PaintViewer(HWND viewer, HDC dc, bool withPicture) {
    RECT client{};
    GetClientRect(viewer, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    PaintFacts(dc, viewer);
    if (withPicture) {
        POINT origin{0, 0};
        MapWindowPoints(PictureArea, viewer, &origin, 1);
        PaintPicture(dc, origin.x, origin.y, VisibleArea());
    }
}

// Moves the picture to a new scroll position along one bar, kept in range.
void ScrollPictureTo(HWND area, int bar, int position) {
    const bool horizontal = bar == SB_HORZ;
    const SIZE visible = VisibleArea();
    const int limit = horizontal ? Shown.size.width - visible.cx : Shown.size.height - visible.cy;
    const int clamped = std::max(0, std::min(position, limit));
    LONG& current = horizontal ? ScrollPosition.x : ScrollPosition.y;
    if (clamped == current) {
        return;
    }
    current = clamped;
    SetScrollPos(area, bar, clamped, TRUE);
    InvalidateRect(area, nullptr, FALSE);
}

int ScrollTarget(HWND area, int bar, WORD request) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(area, bar, &info);
    const int page = static_cast<int>(info.nPage);
    switch (request) {
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return info.nMax;
    case SB_LINEUP:
        return info.nPos - 16;
    case SB_LINEDOWN:
        return info.nPos + 16;
    case SB_PAGEUP:
        return info.nPos - page;
    case SB_PAGEDOWN:
        return info.nPos + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return info.nTrackPos;
    default:
        return info.nPos;
    }
}

LRESULT OnPictureScroll(HWND area, int bar, WPARAM wParam) {
    ScrollPictureTo(area, bar, ScrollTarget(area, bar, LOWORD(wParam)));
    return 0;
}

LRESULT OnPicturePaint(HWND area) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(area, &paint);
    PaintPicture(dc, 0, 0, VisibleArea());
    EndPaint(area, &paint);
    return 0;
}

LRESULT CALLBACK PictureAreaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        return OnPicturePaint(area);
    case WM_PRINTCLIENT:
        PaintPicture(reinterpret_cast<HDC>(wParam), 0, 0, VisibleArea());
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers the area
    case WM_HSCROLL:
        return OnPictureScroll(area, SB_HORZ, wParam);
    case WM_VSCROLL:
        return OnPictureScroll(area, SB_VERT, wParam);
    default:
        return DefWindowProcW(area, message, wParam, lParam);
    }
}

LRESULT OnViewerCreate(HWND viewer) {
    TileViewer = viewer;
    PictureArea = CreateWindowExW(0, PICTURE_CLASS, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, viewer,
                                  nullptr, ProgramInstance, nullptr);
    return PictureArea != nullptr ? 0 : -1;
}

LRESULT OnViewerDestroy() {
    TileViewer = nullptr;
    PictureArea = nullptr;
    Shown.picture.Reset(nullptr);
    Shown.facts.clear();
    Shown.tile = NO_TILE;
    return 0;
}

LRESULT OnViewerPaint(HWND viewer) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(viewer, &paint);
    PaintViewer(viewer, dc, false);
    EndPaint(viewer, &paint);
    return 0;
}

// An arrow key shows the tile it leads to on the map, and the map's current
// tile follows, so that closing the viewer leaves the map where the user got
// to. An empty tile there has nothing to show: the viewer stays.
void StepToNeighbour(HWND viewer, ArrowKey key) {
    const int32_t next = TileAfterArrow(Shown.tile, key);
    if (next == Shown.tile || !IsValidTile(next) ||
        !Registry.slots[static_cast<size_t>(next)].loaded()) {
        return;
    }
    const HWND owner = GetWindow(viewer, GW_OWNER);
    ShowTileViewer(owner, next);
    if (owner != nullptr) {
        SetCurrentTile(owner, next);
    }
}

// The program's loop has no dialog manager, so Esc is the viewer's own key.
LRESULT OnViewerKeyDown(HWND viewer, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
    case VK_ESCAPE:
        SendMessageW(viewer, WM_CLOSE, 0, 0);
        return 0;
    case VK_LEFT:
        StepToNeighbour(viewer, ArrowKey::Left);
        return 0;
    case VK_RIGHT:
        StepToNeighbour(viewer, ArrowKey::Right);
        return 0;
    case VK_UP:
        StepToNeighbour(viewer, ArrowKey::Up);
        return 0;
    case VK_DOWN:
        StepToNeighbour(viewer, ArrowKey::Down);
        return 0;
    default:
        return DefWindowProcW(viewer, message, wParam, lParam);
    }
}

// The wheel reaches the window with the focus, the viewer, not its picture.
LRESULT OnViewerWheel(WPARAM wParam) {
    const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
    const bool horizontal = (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0;
    const int bar = horizontal ? SB_HORZ : SB_VERT;
    const LONG from = horizontal ? ScrollPosition.x : ScrollPosition.y;
    ScrollPictureTo(PictureArea, bar, from - notches * WHEEL_STEP);
    return 0;
}

LRESULT CALLBACK ViewerProc(HWND viewer, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnViewerCreate(viewer);
    case WM_DESTROY:
        return OnViewerDestroy();
    case WM_PAINT:
        return OnViewerPaint(viewer);
    case WM_PRINTCLIENT:
        PaintViewer(viewer, reinterpret_cast<HDC>(wParam), true);
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint fills the client area
    case WM_KEYDOWN:
        return OnViewerKeyDown(viewer, message, wParam, lParam);
    case WM_MOUSEWHEEL:
        return OnViewerWheel(wParam);
    default:
        return DefWindowProcW(viewer, message, wParam, lParam);
    }
}

void RegisterViewerClasses() {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSW viewerClass{};
    viewerClass.lpfnWndProc = ViewerProc;
    viewerClass.hInstance = ProgramInstance;
    viewerClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    viewerClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    viewerClass.lpszClassName = VIEWER_CLASS;
    WNDCLASSW pictureClass = viewerClass;
    pictureClass.lpfnWndProc = PictureAreaProc;
    pictureClass.lpszClassName = PICTURE_CLASS;
    registered = RegisterClassW(&viewerClass) != 0 && RegisterClassW(&pictureClass) != 0;
}

} // namespace

bool ShowTileViewer(HWND owner, int32_t tile) {
    if (!IsValidTile(tile) || !Registry.slots[tile].loaded()) {
        return false;
    }
    TellReplacedSetFiles(owner != nullptr ? owner : MainWindow);
    if (TileViewer == nullptr) {
        RegisterViewerClasses();
        CreateWindowExW(0, VIEWER_CLASS, L"", VIEWER_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, ProgramInstance, nullptr);
        if (TileViewer == nullptr) {
            return false;
        }
    }
    LoadContent(tile);
    SetWindowTextUtf8(TileViewer, TileViewerTitle(tile));
    ApplyLayout(TileViewer, owner);
    InvalidateRect(TileViewer, nullptr, FALSE);
    InvalidateRect(PictureArea, nullptr, FALSE);
    ShowWindow(TileViewer, SW_SHOWNORMAL);
    SetForegroundWindow(TileViewer);
    return true;
}

void RefreshTileViewer(HWND owner) {
    if (TileViewer == nullptr) {
        return;
    }
    const int32_t tile = Shown.tile;
    if (!IsValidTile(tile) || !Registry.slots[tile].loaded()) {
        DestroyWindow(TileViewer);
        return;
    }
    LoadContent(tile);
    SetWindowTextUtf8(TileViewer, TileViewerTitle(tile));
    ApplyLayout(TileViewer, owner);
    InvalidateRect(TileViewer, nullptr, FALSE);
    InvalidateRect(PictureArea, nullptr, FALSE);
}
