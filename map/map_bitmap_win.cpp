#include "map/map_bitmap.h"

#include "grid/tile_grid.h"
#include "map/bmp_file.h"
#include "map/gdi_handles.h"

HBITMAP MapBitmap = nullptr;
HBITMAP PlainMapBitmap = nullptr;
uint32_t MapGeneration = 0;

namespace {

// Draws the grid into map with gridPen and no fill.
bool DrawGridInto(HDC reference, HBITMAP map, HPEN gridPen) {
    MemoryDc memory(reference);
    if (memory.dc == nullptr) {
        return false;
    }
    Selection selectMap(memory.dc, map);
    Selection selectBrush(memory.dc, GetStockObject(NULL_BRUSH));
    Selection selectPen(memory.dc, gridPen);
    DrawTileGrid(memory.dc);
    return true;
}

// A copy of map, taken before the grid is drawn into it.
HBITMAP CopyOfMap(HDC reference, HBITMAP map) {
    OwnedBitmap copy(CreateCompatibleBitmap(reference, MAP_WIDTH, MAP_HEIGHT));
    MemoryDc from(reference);
    MemoryDc to(reference);
    if (copy.bitmap == nullptr || from.dc == nullptr || to.dc == nullptr) {
        return nullptr;
    }
    Selection selectFrom(from.dc, map);
    Selection selectTo(to.dc, copy.bitmap);
    if (!BitBlt(to.dc, 0, 0, MAP_WIDTH, MAP_HEIGHT, from.dc, 0, 0, SRCCOPY)) {
        return nullptr;
    }
    return copy.Release();
}

// The finished map takes the old one's place; only now is the old one freed.
void ReplaceMapBitmap(HBITMAP map, HBITMAP plain) {
    for (HBITMAP old : {MapBitmap, PlainMapBitmap}) {
        if (old != nullptr) {
            DeleteObject(old);
        }
    }
    MapBitmap = map;
    PlainMapBitmap = plain;
    ++MapGeneration;
}

// White inside a black one-pixel frame, drawn with the memory DC's default pen.
bool PaintBlankMap(HDC reference, HBITMAP map) {
    MemoryDc memory(reference);
    if (memory.dc == nullptr) {
        return false;
    }
    Selection selectMap(memory.dc, map);
    Selection selectBrush(memory.dc, GetStockObject(WHITE_BRUSH));
    return Rectangle(memory.dc, 0, 0, MAP_WIDTH, MAP_HEIGHT) != 0;
}

// A bitmap compatible with reference showing the map pixels.
HBITMAP BitmapFromPixels(HDC reference, const MapPixels& pixels) {
    BITMAPINFO info = TopDownPixelsInfo(MAP_WIDTH, MAP_HEIGHT);
    return CreateDIBitmap(reference, &info.bmiHeader, CBM_INIT, pixels.data(), &info,
                          DIB_RGB_COLORS);
}

} // namespace

void MakeMapBitmap(HWND window, HPEN gridPen, int resourceId) {
    WindowDc windowDc(window);
    if (windowDc.dc == nullptr) {
        return;
    }
    OwnedBitmap map(resourceId != 0
                        ? LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId))
                        : CreateCompatibleBitmap(windowDc.dc, MAP_WIDTH, MAP_HEIGHT));
    if (map.bitmap == nullptr) {
        return;
    }
    if (resourceId == 0 && !PaintBlankMap(windowDc.dc, map.bitmap)) {
        return;
    }
    OwnedBitmap plain(CopyOfMap(windowDc.dc, map.bitmap));
    if (plain.bitmap == nullptr || !DrawGridInto(windowDc.dc, map.bitmap, gridPen)) {
        return;
    }
    ReplaceMapBitmap(map.Release(), plain.Release());
}

bool LoadMapBitmapFile(HWND window, HPEN gridPen, const std::string& path) {
    MapPixels pixels;
    BmpError error = BmpError::None;
    if (!ReadBmpMap(path, pixels, error)) {
        return false;
    }
    WindowDc windowDc(window);
    if (windowDc.dc == nullptr) {
        return false;
    }
    OwnedBitmap map(BitmapFromPixels(windowDc.dc, pixels));
    if (map.bitmap == nullptr) {
        return false;
    }
    // After the scaling, so that the grid lines stay one pixel wide.
    OwnedBitmap plain(CopyOfMap(windowDc.dc, map.bitmap));
    if (plain.bitmap == nullptr || !DrawGridInto(windowDc.dc, map.bitmap, gridPen)) {
        return false;
    }
    ReplaceMapBitmap(map.Release(), plain.Release());
    return true;
}

void DrawTileGrid(HDC dc) {
    // LineTo leaves out its end point: each line covers exactly one pixel row
    // or the 16 pixels of one tile row.
    for (int32_t y = ROW_PIXELS; y < MAP_HEIGHT; y += ROW_PIXELS) {
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, MAP_WIDTH, y);
    }
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        const int32_t n = TilesPerRow[row];
        const int32_t top = row * ROW_PIXELS;
        for (int32_t k = 1; k < n; ++k) {
            const int32_t x = k * MAP_WIDTH / n;
            MoveToEx(dc, x, top, nullptr);
            LineTo(dc, x, top + ROW_PIXELS);
        }
    }
}

void DeleteMapBitmap() {
    ReplaceMapBitmap(nullptr, nullptr);
}
