/*
 * Builds a popup menu for one tile from its registry slot, waits for a choice and runs it on that
 * tile. The slot is read once, before the menu opens, to set which items are greyed and whether
 * the toggle reads Activate or Deactivate. The chosen id then selects both the label that names
 * the undo step and the command to run. Once the tile number is accepted, a dismissal takes the
 * same path as a choice, so the step that was begun is also ended.
 */
#include "app/tile_menu.h"

#include "app/blend.h"
#include "app/main_window.h"
#include "app/platform_dialogs.h"
#include "app/tile_commands.h"
#include "app/tile_viewer.h"
#include "app/undo.h"
#include "fileio/utf8_win.h"
#include "grid/tile_grid.h"
#include "map/status_line.h"
#include "registry/tile_history.h"
#include "registry/tile_registry.h"
#include "res/resource.h"

#include <cstdio>

namespace {

HMENU BuildTileMenu(const TileSlot& slot) {
    HMENU menu = CreatePopupMenu();
    // Load and Test stay enabled on an empty slot; the other commands need a loaded tile.
    const UINT ifLoaded = slot.loaded() ? 0 : MF_GRAYED;
    InsertMenuW(menu, 0, MF_BYPOSITION, IDM_TILE_LOAD, L"Load ...");
    InsertMenuW(menu, 1, MF_BYPOSITION, IDM_TILE_TEST, L"Test ...");
    InsertMenuW(menu, 2, MF_BYPOSITION | ifLoaded, IDM_TILE_DELETE, L"Delete");
    InsertMenuW(menu, 3, MF_BYPOSITION | ifLoaded, IDM_ACTIVATE_ALL,
                slot.active ? L"Deactivate" : L"Activate");
    InsertMenuW(menu, 4, MF_BYPOSITION | ifLoaded, IDM_TILE_EXPORT, L"Export ...");
    InsertMenuW(menu, 5, MF_BYPOSITION | ifLoaded, IDM_TILE_BLEND, L"Blend into neighbours");
    InsertMenuW(menu, 6, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, 7, MF_BYPOSITION | ifLoaded, IDM_TILE_VIEW, L"View ...");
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
    // Here the id toggles this one tile, despite its name.
    case IDM_ACTIVATE_ALL:
        ToggleTileActive(Registry, tile);
        break;
    case IDM_TILE_EXPORT:
        ExportTile(window, tile);
        break;
    case IDM_TILE_BLEND:
        BlendTileCommand(window, tile);
        break;
    case IDM_TILE_VIEW:
        ShowTileViewer(window, tile);
        break;
    default:
        break;
    }
}

} // namespace

bool OpenTileMenu(HWND window, int32_t tile, POINT clientPoint) {
    // Must come before the slot lookup, which uses tile as an index, and before the step is
    // opened.
    if (!IsValidTile(tile)) {
        return false;
    }
    POINT point = clientPoint;
    // Popup menus are placed in screen coordinates.
    ClientToScreen(window, &point);
    // The step is open while the menu is: an Undo meanwhile would take the
    // tile from under the command chosen.
    BeginTileStep();
    HMENU menu = BuildTileMenu(Registry.slots[tile]);
    const UINT id =
        static_cast<UINT>(TrackMenu(menu, TPM_RETURNCMD, point.x, point.y, 0, window, nullptr));
    wchar_t text[64] = {};
    // The label has to be read before DestroyMenu.
    GetMenuStringW(menu, id, text, 64, MF_BYCOMMAND);
    DestroyMenu(menu);
    RunTileCommand(window, id, tile);
    char number[16];
    // Tile 7 gives " tile 0007"; the buffer holds up to nine digits.
    std::snprintf(number, sizeof number, " tile %04d", static_cast<int>(tile));
    EndTileStep(window, StepNameFromMenuText(Utf8FromWide(text)) + number);
    UpdateStatusLine(StatusBar);
    InvalidateRect(window, nullptr, FALSE);
    return id != 0;
}
