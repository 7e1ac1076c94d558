#include "app/map_view.h"

#include "app/main_window.h"
#include "app/platform_dialogs.h"
#include "app/tile_commands.h"
#include "app/tile_viewer.h"
#include "grid/tile_grid.h"
#include "map/gdi_handles.h"
#include "map/map_bitmap.h"
#include "map/status_line.h"
#include "registry/tile_registry.h"
#include "res/resource.h"
#include "texture/tile_preview.h"

#include <windowsx.h>

#include <array>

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

// The map as painted less the hover frame, and what it was made from. A
// top-down 32-bit DIB section, so that thumbnails are blended straight into
// its pixels. It is compared with the registry at every paint rather than
// marked stale by each command: the slots say all that the outlines and
// textures depend on (path, chunk, active, test), comparing 1456 of them costs
// microseconds, and no command, present or future, can forget to say so. Only
// a forgotten preview, which the slots cannot show, marks it stale.
struct ComposedMap {
    HBITMAP bitmap = nullptr;
    uint32_t* pixels = nullptr; // MAP_WIDTH x MAP_HEIGHT, 0x00RRGGBB, top row first
    bool stale = true;
    bool textures = false;
    uint32_t mapGeneration = 0;
    std::array<TileSlot, TILE_COUNT> slots;
};

ComposedMap Composed;
TilePreviews Previews;

HPEN OutlinePen(const TileSlot& slot) {
    if (slot.active) {
        return ActiveTilePen;
    }
    return slot.test ? TestTilePen : InactiveTilePen;
}

// A one-pixel ring inside the tile's cell: the cell's left column and top row
// stay free for the grid lines drawn into the map.
void OutlineTile(HDC dc, int32_t tile) {
    const MapRect r = TileMapRect(tile);
    Rectangle(dc, r.left + 1, r.top + 1, r.right, r.bottom);
}

POINT ClickPoint(LPARAM lParam) {
    // Both coordinates as unsigned 16-bit numbers: a point left of or above the
    // client area lands far right or below, off the map.
    return POINT{static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
}

HMENU BuildTileMenu(const TileSlot& slot) {
    HMENU menu = CreatePopupMenu();
    const UINT ifLoaded = slot.loaded() ? 0 : MF_GRAYED;
    InsertMenuW(menu, 0, MF_BYPOSITION, IDM_TILE_LOAD, L"Load ...");
    InsertMenuW(menu, 1, MF_BYPOSITION, IDM_TILE_TEST, L"Test ...");
    InsertMenuW(menu, 2, MF_BYPOSITION | ifLoaded, IDM_TILE_DELETE, L"Delete");
    InsertMenuW(menu, 3, MF_BYPOSITION | ifLoaded, IDM_ACTIVATE_ALL,
                slot.active ? L"Deactivate" : L"Activate");
    InsertMenuW(menu, 4, MF_BYPOSITION | ifLoaded, IDM_TILE_EXPORT, L"Export ...");
    InsertMenuW(menu, 5, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, 6, MF_BYPOSITION | ifLoaded, IDM_TILE_VIEW, L"View ...");
    return menu;
}

// Carries out the tile menu's choice on the tile. The ids come straight back
// from the menu and never reach the main menu's command handling.
void RunTileCommand(HWND window, UINT id, int32_t tile) {
    switch (id) {
    case IDM_TILE_LOAD:
        LoadTileIntoSlot(window, tile);
        break;
    case IDM_TILE_TEST:
        TestTileInSlot(window, tile);
        break;
    case IDM_TILE_DELETE:
        DeleteTileInSlot(window, tile);
        break;
    case IDM_ACTIVATE_ALL:
        ToggleTileActive(Registry, tile);
        break;
    case IDM_TILE_EXPORT:
        ExportTile(window, tile);
        break;
    case IDM_TILE_VIEW:
        ShowTileViewer(window, tile);
        break;
    default:
        break;
    }
}

bool SlotsMatch(const std::array<TileSlot, TILE_COUNT>& seen, const TileRegistry& registry) {
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& a = seen[tile];
        const TileSlot& b = registry.slots[tile];
        if (a.chunkIndex != b.chunkIndex || a.active != b.active || a.test != b.test ||
            a.path != b.path) {
            return false;
        }
    }
    return true;
}

bool ComposedIsCurrent() {
    return Composed.bitmap != nullptr && !Composed.stale &&
           Composed.textures == TileTexturesShown && Composed.mapGeneration == MapGeneration &&
           SlotsMatch(Composed.slots, Registry);
}

bool CreateComposedBitmap(HDC reference) {
    BITMAPINFO info = TopDownPixelsInfo(MAP_WIDTH, MAP_HEIGHT);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        return false;
    }
    Composed.bitmap = bitmap;
    Composed.pixels = static_cast<uint32_t*>(bits);
    return true;
}

// The map first, the textures blended over its pixels, the outlines over both.
bool ComposeMap(HDC reference) {
    if (ComposedIsCurrent()) {
        return true;
    }
    if (Composed.bitmap == nullptr && !CreateComposedBitmap(reference)) {
        return false;
    }
    if (MapBitmap == nullptr) {
        MakeMapBitmap(MainWindow, GridPen, 0);
    }
    MemoryDc back(reference);
    if (back.dc == nullptr) {
        return false;
    }
    Selection selectBack(back.dc, Composed.bitmap);
    if (MapBitmap != nullptr) {
        MemoryDc map(reference);
        Selection selectMap(map.dc, MapBitmap);
        BitBlt(back.dc, 0, 0, MAP_WIDTH, MAP_HEIGHT, map.dc, 0, 0, SRCCOPY);
    }
    if (TileTexturesShown) {
        RefreshPreviews(Previews, Registry);
        // GDI may still hold the copy back; the blending reads its pixels.
        GdiFlush();
        for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
            PaintCellPreview(Previews.cells[tile], tile, Composed.pixels);
        }
    }
    Selection selectBrush(back.dc, GetStockObject(NULL_BRUSH));
    Selection selectPen(back.dc, GetStockObject(BLACK_PEN));
    SetBkMode(back.dc, TRANSPARENT);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& slot = Registry.slots[tile];
        if (slot.loaded()) {
            SelectObject(back.dc, OutlinePen(slot));
            OutlineTile(back.dc, tile);
        }
    }
    GdiFlush();
    Composed.stale = false;
    Composed.textures = TileTexturesShown;
    Composed.mapGeneration = MapGeneration;
    Composed.slots = Registry.slots;
    return true;
}

// Copies the part of the composed map inside area and frames the tile under
// the mouse over it.
void PaintMapArea(HDC dc, const RECT& area) {
    if (!ComposeMap(dc)) {
        return;
    }
    const RECT whole{0, 0, MAP_WIDTH, MAP_HEIGHT};
    RECT part{};
    if (IntersectRect(&part, &area, &whole)) {
        MemoryDc composed(dc);
        Selection selectComposed(composed.dc, Composed.bitmap);
        BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, composed.dc,
               part.left, part.top, SRCCOPY);
    }
    if (IsValidTile(CurrentTile)) {
        Selection selectPen(dc, HoverPen);
        Selection selectBrush(dc, GetStockObject(NULL_BRUSH));
        OutlineTile(dc, CurrentTile);
    }
}

// Asks for a repaint of just the tile's hover frame, without erasing.
void InvalidateHoverFrame(HWND window, int32_t tile) {
    if (!IsValidTile(tile)) {
        return;
    }
    const MapRect r = TileMapRect(tile);
    RECT frame{r.left + 1, r.top + 1, r.right, r.bottom};
    InflateRect(&frame, HOVER_FRAME_REACH, HOVER_FRAME_REACH);
    InvalidateRect(window, &frame, FALSE);
}

} // namespace

void PaintMapView(HDC dc) {
    PaintMapArea(dc, RECT{0, 0, MAP_WIDTH, MAP_HEIGHT});
}

LRESULT OnMapPaint(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    PaintMapArea(dc, paint.rcPaint);
    EndPaint(window, &paint);
    return 0;
}

LRESULT OnMapMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (KeyboardHasTile && GET_X_LPARAM(lParam) == PointerAtKeyboard.x &&
        GET_Y_LPARAM(lParam) == PointerAtKeyboard.y) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    KeyboardHasTile = false;
    const POINT point = ClickPoint(lParam);
    const int32_t tile = TileFromMapPoint(point.x, point.y);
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
    CurrentTile = TileFromMapPoint(point.x, point.y);
    if (!PopupArmed) {
        PopupArmed = true;
    } else if (IsValidTile(CurrentTile) && !OpenTileMenu(window, CurrentTile, point)) {
        PopupArmed = false;
    }
    UpdateStatusLine(StatusBar);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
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
    UpdateStatusLine(StatusBar);
}

bool OpenTileMenu(HWND window, int32_t tile, POINT clientPoint) {
    if (!IsValidTile(tile)) {
        return false;
    }
    POINT point = clientPoint;
    ClientToScreen(window, &point);
    HMENU menu = BuildTileMenu(Registry.slots[tile]);
    const UINT id =
        static_cast<UINT>(TrackMenu(menu, TPM_RETURNCMD, point.x, point.y, 0, window, nullptr));
    DestroyMenu(menu);
    RunTileCommand(window, id, tile);
    UpdateStatusLine(StatusBar);
    InvalidateRect(window, nullptr, FALSE);
    return id != 0;
}

void ToggleTileTextures(HWND window) {
    TileTexturesShown = !TileTexturesShown;
    // The files may have changed while nothing looked at them.
    if (TileTexturesShown) {
        ForgetPreviews(Previews);
    }
    CheckMenuItem(GetMenu(window), IDM_MAP_TILE_TEXTURES,
                  MF_BYCOMMAND | (TileTexturesShown ? MF_CHECKED : MF_UNCHECKED));
    InvalidateRect(window, nullptr, FALSE);
}

void ForgetTilePreview(int32_t tile) {
    ForgetPreview(Previews, tile);
    Composed.stale = Composed.stale || TileTexturesShown;
}

void ForgetTilePreviews() {
    ForgetPreviews(Previews);
    Composed.stale = Composed.stale || TileTexturesShown;
}

void ReleaseMapView() {
    if (Composed.bitmap != nullptr) {
        DeleteObject(Composed.bitmap);
    }
    Composed.bitmap = nullptr;
    Composed.pixels = nullptr;
    Composed.stale = true;
    Composed.slots.fill(TileSlot{});
    for (CellPreview& cell : Previews.cells) {
        cell = CellPreview{};
    }
    TileTexturesShown = false;
}
