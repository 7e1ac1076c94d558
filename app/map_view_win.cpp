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

#include <windowsx.h>

bool PopupArmed = true;
bool TileTexturesShown = false;

namespace {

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
    InsertMenuA(menu, 0, MF_BYPOSITION, IDM_TILE_LOAD, "Load ...");
    InsertMenuA(menu, 1, MF_BYPOSITION, IDM_TILE_TEST, "Test ...");
    InsertMenuA(menu, 2, MF_BYPOSITION | ifLoaded, IDM_TILE_DELETE, "Delete");
    InsertMenuA(menu, 3, MF_BYPOSITION | ifLoaded, IDM_ACTIVATE_ALL,
                slot.active ? "Deactivate" : "Activate");
    InsertMenuA(menu, 4, MF_BYPOSITION | ifLoaded, IDM_TILE_EXPORT, "Export ...");
    InsertMenuA(menu, 5, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuA(menu, 6, MF_BYPOSITION | ifLoaded, IDM_TILE_VIEW, "View ...");
    return menu;
}

// Carries out the tile menu's choice on the tile. The ids come straight back
// from the menu and never reach the main menu's command handling.
void RunTileCommand(HWND window, UINT id, int32_t tile) {
    switch (id) {
    case 0:
        PopupArmed = false;
        break;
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

} // namespace

void PaintMapView(HDC dc) {
    if (MapBitmap == nullptr) {
        MakeMapBitmap(MainWindow, GridPen, 0);
    }
    OwnedBitmap backBuffer(CreateCompatibleBitmap(dc, MAP_WIDTH, MAP_HEIGHT));
    {
        MemoryDc back(dc);
        Selection selectBack(back.dc, backBuffer.bitmap);
        {
            MemoryDc map(dc);
            Selection selectMap(map.dc, MapBitmap);
            BitBlt(back.dc, 0, 0, MAP_WIDTH, MAP_HEIGHT, map.dc, 0, 0, SRCCOPY);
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
        BitBlt(dc, 0, 0, MAP_WIDTH, MAP_HEIGHT, back.dc, 0, 0, SRCCOPY);
    }

    // The hover frame goes onto the window itself, over the copied map.
    if (IsValidTile(CurrentTile)) {
        Selection selectPen(dc, HoverPen);
        Selection selectBrush(dc, GetStockObject(NULL_BRUSH));
        OutlineTile(dc, CurrentTile);
    }
}

LRESULT OnMapPaint(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    PaintMapView(dc);
    EndPaint(window, &paint);
    return 0;
}

LRESULT OnMapMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT point = ClickPoint(lParam);
    const int32_t tile = TileFromMapPoint(point.x, point.y);
    if (tile != CurrentTile) {
        CurrentTile = tile;
        UpdateStatusLine(StatusBar);
        InvalidateRect(window, nullptr, FALSE);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT OnMapLeftButtonDown(HWND window, LPARAM lParam) {
    POINT point = ClickPoint(lParam);
    CurrentTile = TileFromMapPoint(point.x, point.y);
    if (!PopupArmed) {
        PopupArmed = true;
    } else if (IsValidTile(CurrentTile)) {
        const int32_t tile = CurrentTile;
        ClientToScreen(window, &point);
        HMENU menu = BuildTileMenu(Registry.slots[tile]);
        const UINT id =
            static_cast<UINT>(TrackMenu(menu, TPM_RETURNCMD, point.x, point.y, 0, window, nullptr));
        DestroyMenu(menu);
        RunTileCommand(window, id, tile);
    }
    UpdateStatusLine(StatusBar);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
}

void ToggleTileTextures(HWND window) {
    TileTexturesShown = !TileTexturesShown;
    CheckMenuItem(GetMenu(window), IDM_MAP_TILE_TEXTURES,
                  MF_BYCOMMAND | (TileTexturesShown ? MF_CHECKED : MF_UNCHECKED));
    InvalidateRect(window, nullptr, FALSE);
}
