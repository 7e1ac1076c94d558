#include "app/map_view.h"

#include "app/main_window.h"
#include "app/map_picture.h"
#include "app/replaced_sets.h"
#include "app/tile_menu.h"
#include "app/zoomed_map.h"
#include "grid/tile_grid.h"
#include "map/gdi_handles.h"
#include "map/map_bitmap.h"
#include "map/map_zoom.h"
#include "map/status_line.h"
#include "registry/tile_registry.h"
#include "registry/tile_snapshot.h"
#include "res/resource.h"
#include "texture/tile_preview.h"

#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

bool PopupArmed = true;
bool TileTexturesShown = false;

namespace {

// While the keyboard has chosen the current tile: where the pointer was then,
// in client coordinates. Windows also sends WM_MOUSEMOVE when the pointer has
// not moved (a menu closing, a window appearing); only a move away from here
// hands the current tile back to the mouse.
bool KeyboardHasTile = false;
POINT PointerAtKeyboard{};

// How far the 3-pixel hover pen reaches beyond the rectangle it frames, with a
// pixel to spare: the frame's invalid rectangle is the outline's inflated by it.
constexpr int HOVER_FRAME_REACH = 2;

// What the area shows: the whole map at 1x, at every start.
MapView View;

// Wheel deltas not yet making a whole notch, for wheels that send less.
int WheelRemainder = 0;

// A press of the left button at 2x and over: a click or the start of a drag.
// The view follows the pointer's distance from the press, so that rounding
// never builds up over a long drag.
struct Press {
    bool down = false;
    bool dragging = false;  // moved beyond the system's drag threshold
    bool opensMenu = false; // PopupArmed when pressed
    POINT point{};
    MapView view;
    int32_t tile = NO_TILE;
};

Press Pressed;

POINT ClickPoint(LPARAM lParam) {
    // Both coordinates as unsigned 16-bit numbers: a point left of or above the
    // client area lands far right or below, off the map.
    return POINT{static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
}

uint32_t RgbOf(COLORREF colour) {
    return static_cast<uint32_t>(GetRValue(colour)) << 16 |
           static_cast<uint32_t>(GetGValue(colour)) << 8 | GetBValue(colour);
}

ZoomedScene SceneNow() {
    ZoomedScene scene;
    scene.textures = TileTexturesShown;
    scene.seamTiles = &SeamMarkTiles();
    scene.colours = {RgbOf(PenColour(GridPen)), RgbOf(PenColour(ActiveTilePen)),
                     RgbOf(PenColour(TestTilePen)), RgbOf(PenColour(InactiveTilePen)),
                     RgbOf(SEAM_MARK_COLOUR)};
    return scene;
}

PixelView PixelViewAt(int32_t dpi) {
    return ToPixelView(View, dpi);
}

bool Zoomed() {
    return View.zoom > ZOOM_MIN;
}

// The tile's cell as drawn in the client area at dpi and the present zoom.
MapRect CellOnScreen(int32_t tile, int32_t dpi) {
    if (Zoomed()) {
        return CellInArea(PixelViewAt(dpi), tile);
    }
    return ScaledTileRect(tile, dpi);
}

// The part of that cell inside the grid lines.
MapRect InteriorOnScreen(int32_t tile, int32_t dpi) {
    if (!Zoomed()) {
        return CellInterior(tile, dpi);
    }
    MapRect cell = CellOnScreen(tile, dpi);
    cell.left += LineWidthAtDpi(dpi);
    cell.top += LineWidthAtDpi(dpi);
    return cell;
}

// The hover frame: what the 3-pixel pen covers at 1x and 96 DPI (a pixel
// beyond the interior to a pixel inside it), scaled by the DPI.
void FrameHoveredTile(HDC dc, int32_t tile, int32_t dpi) {
    const int32_t line = LineWidthAtDpi(dpi);
    HBRUSH brush = CreateSolidBrush(PenColour(HoverPen));
    FrameInside(dc, Inflated(InteriorOnScreen(tile, dpi), line), 3 * line, brush);
    DeleteObject(brush);
}

// Copies the part of the map's picture inside area and frames the tile under
// the mouse over it. Returns true when the zoomed picture was made anew whole.
bool PaintMapArea(HDC dc, const RECT& area, int32_t dpi) {
    DropOutdatedSeamMarks();
    bool whole = false;
    if (Zoomed()) {
        whole = PaintZoomedArea(dc, area, PixelViewAt(dpi), SceneNow());
    } else if (ComposeMapPicture(dc, dpi)) {
        const RECT all{0, 0, ScaleToDpi(MAP_WIDTH, dpi), ScaleToDpi(MAP_HEIGHT, dpi)};
        RECT part{};
        if (IntersectRect(&part, &area, &all)) {
            MemoryDc composed(dc);
            Selection selectComposed(composed.dc, ComposedMapBitmap());
            BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top,
                   composed.dc, part.left, part.top, SRCCOPY);
        }
    } else {
        return false;
    }
    if (IsValidTile(CurrentTile) && (dpi != 96 || Zoomed())) {
        FrameHoveredTile(dc, CurrentTile, dpi);
    } else if (IsValidTile(CurrentTile)) {
        Selection selectPen(dc, HoverPen);
        Selection selectBrush(dc, GetStockObject(NULL_BRUSH));
        OutlineTile(dc, CurrentTile);
    }
    return whole;
}

// Asks for a repaint of just the tile's hover frame, without erasing.
void InvalidateHoverFrame(HWND window, int32_t tile) {
    if (!IsValidTile(tile)) {
        return;
    }
    const int32_t dpi = MapDpi(window);
    const MapRect r =
        Inflated(InteriorOnScreen(tile, dpi), HOVER_FRAME_REACH * LineWidthAtDpi(dpi));
    RECT frame{r.left, r.top, r.right, r.bottom};
    InvalidateRect(window, &frame, FALSE);
}

RECT AreaRect(int32_t dpi) {
    return RECT{0, 0, AreaWidth(dpi), AreaHeight(dpi)};
}

// The tile drawn at a client point (unsigned coordinates, see ClickPoint).
int32_t TileAtPoint(HWND window, POINT point) {
    return TileAtAreaPixel(PixelViewAt(MapDpi(window)), point.x, point.y);
}

// The mouse names the tile under it again, if it has the current tile.
void TakeTileFromPointer(HWND window) {
    POINT pointer{};
    if (KeyboardHasTile || !GetCursorPos(&pointer) || !ScreenToClient(window, &pointer)) {
        return;
    }
    const RECT area = AreaRect(MapDpi(window));
    const int32_t tile = PtInRect(&area, pointer) ? TileAtPoint(window, pointer) : CurrentTile;
    if (tile != CurrentTile) {
        InvalidateHoverFrame(window, CurrentTile);
        CurrentTile = tile;
        InvalidateHoverFrame(window, CurrentTile);
    }
}

// Shows next instead of View. A move at the same zoom smaller than the area
// scrolls what is on the screen and repaints only the strips uncovered (and
// the hover frame); anything else repaints the area.
void ShowView(HWND window, const MapView& next) {
    const int32_t dpi = MapDpi(window);
    const MapView shown = next.zoom > ZOOM_MIN ? next : MapView{};
    const PixelView from = PixelViewAt(dpi);
    const PixelView to = ToPixelView(shown, dpi);
    const RECT area = AreaRect(dpi);
    const int32_t width = ZoomedMapWidth(to.zoom, dpi);
    int32_t dx = to.originX - from.originX;
    dx = ((dx % width) + width + width / 2) % width - width / 2; // the shorter way round
    const int32_t dy = to.originY - from.originY;
    if (from.zoom != to.zoom || std::abs(dx) >= area.right || std::abs(dy) >= area.bottom) {
        View = shown;
        InvalidateRect(window, &area, FALSE);
        return;
    }
    // What is waiting to be painted is painted where it is before it moves.
    if ((dx != 0 || dy != 0) && GetUpdateRect(window, nullptr, FALSE)) {
        UpdateWindow(window);
    }
    View = shown;
    if (dx != 0 || dy != 0) {
        ScrollWindowEx(window, -dx, -dy, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    }
}

// The view at zoom keeping the map under client point (px, py) in place.
void ZoomAboutPoint(HWND window, int32_t zoom, int32_t px, int32_t py) {
    zoom = StepZoom(zoom, 0);
    if (zoom == View.zoom) {
        return;
    }
    const int32_t dpi = MapDpi(window);
    ShowView(window, ZoomAbout(View, zoom, px, py, AreaWidth(dpi), AreaHeight(dpi)));
    if (Pressed.down) {
        // A drag goes on from here at the new zoom.
        Pressed.view = View;
        Pressed.point = POINT{px, py};
    }
    TakeTileFromPointer(window);
    UpdateStatusLine(StatusBar);
}

// Scrolls the view the least that shows all of the tile's cell (its centre,
// for a cell larger than the area).
void KeepTileInView(HWND window, int32_t tile) {
    if (!Zoomed() || !IsValidTile(tile)) {
        return;
    }
    const int32_t dpi = MapDpi(window);
    const MapRect cell = CellOnScreen(tile, dpi);
    const auto needed = [](int32_t low, int32_t high, int32_t size) {
        if (high - low > size) {
            return (low + high) / 2 - size / 2;
        }
        return low < 0 ? low : high > size ? high - size : 0;
    };
    const int32_t dx = needed(cell.left, cell.right, AreaWidth(dpi));
    const int32_t dy = needed(cell.top, cell.bottom, AreaHeight(dpi));
    if (dx != 0 || dy != 0) {
        ShowView(window, MoveBy(View, -dx, -dy, AreaWidth(dpi), AreaHeight(dpi)));
    }
}

bool BeyondDragThreshold(POINT from, POINT to) {
    return std::abs(to.x - from.x) > GetSystemMetrics(SM_CXDRAG) / 2 ||
           std::abs(to.y - from.y) > GetSystemMetrics(SM_CYDRAG) / 2;
}

// Signed client coordinates: a drag goes on outside the window.
POINT DragPoint(LPARAM lParam) {
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

} // namespace

int32_t MapDpi(HWND window) {
    // Looked up, not linked: the program still starts where it is missing.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0) {
            return static_cast<int32_t>(dpi);
        }
    }
    WindowDc screen(window);
    const int dpi = screen.dc != nullptr ? GetDeviceCaps(screen.dc, LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : 96;
}

void PaintMapView(HDC dc) {
    const int32_t dpi = MapDpi(MainWindow);
    PaintMapArea(dc, AreaRect(dpi), dpi);
}

LRESULT OnMapPaint(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    const int32_t dpi = MapDpi(window);
    const bool whole = PaintMapArea(dc, paint.rcPaint, dpi);
    EndPaint(window, &paint);
    const RECT area = AreaRect(dpi);
    if (whole && !EqualRect(&paint.rcPaint, &area)) {
        // The picture changed beyond what was to be painted (a slot changed
        // while the view moved): the rest of the screen shows the old one.
        InvalidateRect(window, &area, FALSE);
    }
    return 0;
}

LRESULT OnMapMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Pressed.down) {
        const POINT point = DragPoint(lParam);
        Pressed.dragging = Pressed.dragging || BeyondDragThreshold(Pressed.point, point);
        if (Pressed.dragging) {
            const int32_t dpi = MapDpi(window);
            ShowView(window, MoveBy(Pressed.view, point.x - Pressed.point.x,
                                    point.y - Pressed.point.y, AreaWidth(dpi), AreaHeight(dpi)));
        }
    }
    if (KeyboardHasTile && GET_X_LPARAM(lParam) == PointerAtKeyboard.x &&
        GET_Y_LPARAM(lParam) == PointerAtKeyboard.y) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    KeyboardHasTile = false;
    const int32_t tile = TileAtPoint(window, ClickPoint(lParam));
    if (tile != CurrentTile) {
        InvalidateHoverFrame(window, CurrentTile);
        CurrentTile = tile;
        InvalidateHoverFrame(window, CurrentTile);
        UpdateStatusLine(StatusBar);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT OnMapLeftButtonDown(HWND window, LPARAM lParam) {
    const POINT point = ClickPoint(lParam);
    KeyboardHasTile = false;
    CurrentTile = TileAtPoint(window, point);
    if (Zoomed()) {
        // A click or a drag: the button's release tells which.
        Pressed = Press{true, false, PopupArmed, point, View, CurrentTile};
        PopupArmed = true;
        SetCapture(window);
    } else if (!PopupArmed) {
        PopupArmed = true;
    } else if (IsValidTile(CurrentTile) && !OpenTileMenu(window, CurrentTile, point)) {
        PopupArmed = false;
    }
    UpdateStatusLine(StatusBar);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
}

LRESULT OnMapLeftButtonUp(HWND window, LPARAM lParam) {
    if (!Pressed.down) {
        return 0;
    }
    const Press press = Pressed;
    Pressed = Press{};
    ReleaseCapture();
    if (!press.dragging && !BeyondDragThreshold(press.point, DragPoint(lParam)) &&
        press.opensMenu && IsValidTile(press.tile) &&
        !OpenTileMenu(window, press.tile, press.point)) {
        PopupArmed = false;
    }
    return 0;
}

LRESULT OnMapCaptureChanged(HWND window) {
    // Another window took the mouse (Alt+Tab, a menu) in the middle of a press:
    // the view stays where the drag left it and no menu opens.
    if (Pressed.down && GetCapture() != window) {
        Pressed = Press{};
    }
    return 0;
}

LRESULT OnMapMouseWheel(HWND window, WPARAM wParam, LPARAM lParam) {
    // Within one notch either way after each message: no sum can overflow.
    WheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = WheelRemainder / WHEEL_DELTA;
    WheelRemainder -= notches * WHEEL_DELTA;
    if (notches == 0) {
        return 0;
    }
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window, &point);
    const RECT area = AreaRect(MapDpi(window));
    if (!PtInRect(&area, point)) {
        point = POINT{area.right / 2, area.bottom / 2};
    }
    ZoomAboutPoint(window, StepZoom(View.zoom, notches), point.x, point.y);
    return 0;
}

MapView ShownMapView() {
    return View;
}

void ZoomMapBy(HWND window, int32_t steps) {
    WheelRemainder = 0; // part of a notch means nothing at another zoom
    const int32_t dpi = MapDpi(window);
    const RECT area = AreaRect(dpi);
    POINT about{area.right / 2, area.bottom / 2};
    if (IsValidTile(CurrentTile)) {
        const MapRect cell = CellOnScreen(CurrentTile, dpi);
        const POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        if (PtInRect(&area, centre)) {
            about = centre;
        }
    }
    ZoomAboutPoint(window, steps == 0 ? ZOOM_MIN : StepZoom(View.zoom, steps), about.x, about.y);
    KeepTileInView(window, CurrentTile);
}

bool CurrentTileMenuPoint(HWND window, POINT& point) {
    if (!IsValidTile(CurrentTile)) {
        return false;
    }
    const int32_t dpi = MapDpi(window);
    const MapRect cell = CellOnScreen(CurrentTile, dpi);
    point.x = std::clamp((cell.left + cell.right) / 2, 0, AreaWidth(dpi) - 1);
    point.y = std::clamp((cell.top + cell.bottom) / 2, 0, AreaHeight(dpi) - 1);
    return true;
}

void SetCurrentTile(HWND window, int32_t tile) {
    POINT pointer{};
    if (GetCursorPos(&pointer) && ScreenToClient(window, &pointer)) {
        KeyboardHasTile = true;
        PointerAtKeyboard = pointer;
    }
    if (tile != CurrentTile) {
        InvalidateHoverFrame(window, CurrentTile);
        CurrentTile = tile;
        InvalidateHoverFrame(window, CurrentTile);
    }
    KeepTileInView(window, tile);
    UpdateStatusLine(StatusBar);
}

void GoToTile(HWND window, int32_t tile) {
    if (!IsValidTile(tile)) {
        return;
    }
    const MapRect cell = TileMapRect(tile);
    const MapPoint centre{(cell.left + cell.right) / 2.0 / MAP_WIDTH,
                          (cell.top + cell.bottom) / 2.0 / MAP_HEIGHT};
    ShowView(window, CentreOn(ZOOM_MAX, centre));
    SetCurrentTile(window, tile);
}

void ToggleTileTextures(HWND window) {
    TileTexturesShown = !TileTexturesShown;
    // The files may have changed while nothing looked at them.
    if (TileTexturesShown) {
        ForgetPreviewPictures();
    }
    CheckMenuItem(GetMenu(window), IDM_MAP_TILE_TEXTURES,
                  MF_BYCOMMAND | (TileTexturesShown ? MF_CHECKED : MF_UNCHECKED));
    InvalidateRect(window, nullptr, FALSE);
}

void ReleaseMapView() {
    ReleaseMapPicture();
    TileTexturesShown = false;
    ReleaseZoomedMap();
    View = MapView{};
    Pressed = Press{};
    WheelRemainder = 0;
}
