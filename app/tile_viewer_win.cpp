#include "app/tile_viewer.h"

HWND TileViewer = nullptr;

bool ShowTileViewer(HWND, int32_t) {
    return false;
}
