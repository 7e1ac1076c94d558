#include "map/map_bitmap.h"

#include "app/platform_dialogs.h"
#include "grid/tile_grid.h"
#include "map/bmp_file.h"
#include "map/gdi_handles.h"

HBITMAP MapBitmap = nullptr;

namespace {

constexpr const char* MAP_FILE_ERROR = "Failed to read bitmap file for navigator map";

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

// The finished map takes the old one's place; only now is the old one freed.
void ReplaceMapBitmap(HBITMAP map) {
    if (MapBitmap != nullptr) {
        DeleteObject(MapBitmap);
    }
    MapBitmap = map;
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

// Scales picture (width x height) onto a new 1024 x 512 bitmap.
HBITMAP StretchToMap(HDC reference, HBITMAP picture, int32_t width, int32_t height) {
    OwnedBitmap map(CreateCompatibleBitmap(reference, MAP_WIDTH, MAP_HEIGHT));
    if (map.bitmap == nullptr) {
        return nullptr;
    }
    {
        MemoryDc source(reference);
        MemoryDc target(reference);
        if (source.dc == nullptr || target.dc == nullptr) {
            return nullptr;
        }
        Selection selectPicture(source.dc, picture);
        Selection selectMap(target.dc, map.bitmap);
        if (!StretchBlt(target.dc, 0, 0, MAP_WIDTH, MAP_HEIGHT, source.dc, 0, 0, width, height,
                        SRCCOPY)) {
            return nullptr;
        }
    }
    return map.Release();
}

// Everything LoadMapBitmapFile does but telling the user.
bool MakeMapFromFile(HWND window, HPEN gridPen, const std::string& path) {
    const BmpFile bmp = ReadBmpFile(path);
    if (!bmp.ok) {
        return false;
    }
    WindowDc windowDc(window);
    if (windowDc.dc == nullptr) {
        return false;
    }
    // The reader has checked that the info block holds the whole header and
    // the colour table it calls for, and that the pixel rows are all there.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bmp.info.data());
    OwnedBitmap map(CreateDIBitmap(windowDc.dc, &info->bmiHeader, CBM_INIT, bmp.pixels.data(), info,
                                   DIB_RGB_COLORS));
    if (map.bitmap == nullptr) {
        return false;
    }
    if (bmp.width != MAP_WIDTH || bmp.height != MAP_HEIGHT) {
        map.Reset(StretchToMap(windowDc.dc, map.bitmap, bmp.width, bmp.height));
        if (map.bitmap == nullptr) {
            return false;
        }
    }
    // After the stretch, so that the grid lines stay one pixel wide.
    if (!DrawGridInto(windowDc.dc, map.bitmap, gridPen)) {
        return false;
    }
    ReplaceMapBitmap(map.Release());
    return true;
}

} // namespace

void MakeMapBitmap(HWND window, HPEN gridPen, int resourceId) {
    WindowDc windowDc(window);
    if (windowDc.dc == nullptr) {
        return;
    }
    OwnedBitmap map(resourceId != 0
                        ? LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId))
                        : CreateCompatibleBitmap(windowDc.dc, MAP_WIDTH, MAP_HEIGHT));
    if (map.bitmap == nullptr) {
        return;
    }
    if (resourceId == 0 && !PaintBlankMap(windowDc.dc, map.bitmap)) {
        return;
    }
    if (!DrawGridInto(windowDc.dc, map.bitmap, gridPen)) {
        return;
    }
    ReplaceMapBitmap(map.Release());
}

bool LoadMapBitmapFile(HWND window, HPEN gridPen, const std::string& path) {
    if (!MakeMapFromFile(window, gridPen, path)) {
        ShowMessageBox(nullptr, MAP_FILE_ERROR, APP_TITLE, MB_ICONERROR);
        return false;
    }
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
    ReplaceMapBitmap(nullptr);
}
