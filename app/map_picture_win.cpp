// The map's picture as the area shows it at 1x: the navigator map (stretched
// at another DPI than 96), the tile textures while shown, the state outlines
// and the seam marks, composed into one bitmap kept between paints.
#include "app/map_picture.h"

#include "app/main_window.h"
#include "app/map_view.h"
#include "app/replaced_sets.h"
#include "app/zoomed_map.h"
#include "grid/tile_grid.h"
#include "map/gdi_handles.h"
#include "map/map_bitmap.h"
#include "map/map_zoom.h"
#include "registry/tile_registry.h"
#include "registry/tile_snapshot.h"
#include "texture/tile_preview.h"

#include <array>
#include <vector>

namespace {

// The map as painted less the hover frame, and what it was made from. A
// top-down 32-bit DIB section, so that thumbnails are blended straight into
// its pixels. It is compared with the registry at every paint rather than
// marked stale by each command: the slots say all that the outlines and
// textures depend on (path, chunk, active, test), comparing 1456 of them costs
// microseconds, and no command, present or future, can forget to say so. Only
// a forgotten preview and the seam marks, which the slots cannot show, mark it
// stale.
struct ComposedMap {
    HBITMAP bitmap = nullptr;
    uint32_t* pixels = nullptr; // MAP_WIDTH x MAP_HEIGHT, 0x00RRGGBB, top row first
    bool stale = true;
    bool textures = false;
    int32_t dpi = 96; // the bitmap is the map scaled to this DPI
    uint32_t mapGeneration = 0;
    TileSnapshot slots;
};

ComposedMap Composed;
TilePreviews Previews;

// The tiles the last seam check named, and the slots as it read them.
struct SeamMarks {
    std::vector<int32_t> tiles;
    TileSnapshot slots;
};

SeamMarks Marks;

HPEN OutlinePen(const TileSlot& slot) {
    if (slot.active) {
        return ActiveTilePen;
    }
    return slot.test ? TestTilePen : InactiveTilePen;
}

bool ComposedIsCurrent(int32_t dpi) {
    return Composed.bitmap != nullptr && !Composed.stale && Composed.dpi == dpi &&
           Composed.textures == TileTexturesShown && Composed.mapGeneration == MapGeneration &&
           !TilesDiffer(Composed.slots, Registry);
}

bool CreateComposedBitmap(HDC reference, int32_t dpi) {
    if (Composed.bitmap != nullptr && Composed.dpi != dpi) {
        DeleteObject(Composed.bitmap);
        Composed.bitmap = nullptr;
        Composed.pixels = nullptr;
    }
    if (Composed.bitmap != nullptr) {
        return true;
    }
    BITMAPINFO info = TopDownPixelsInfo(ScaleToDpi(MAP_WIDTH, dpi), ScaleToDpi(MAP_HEIGHT, dpi));
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        return false;
    }
    Composed.bitmap = bitmap;
    Composed.pixels = static_cast<uint32_t*>(bits);
    Composed.dpi = dpi;
    return true;
}

// The tile grid as DrawTileGrid draws it, each line at its scaled place and
// LineWidthAtDpi wide.
void DrawScaledTileGrid(HDC dc, int32_t dpi, HBRUSH brush) {
    const int32_t line = LineWidthAtDpi(dpi);
    const int32_t width = ScaleToDpi(MAP_WIDTH, dpi);
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        const int32_t top = ScaleToDpi(row * ROW_PIXELS, dpi);
        const int32_t bottom = ScaleToDpi((row + 1) * ROW_PIXELS, dpi);
        if (row > 0) {
            const RECT across{0, top, width, top + line};
            FillRect(dc, &across, brush);
        }
        const int32_t n = TilesPerRow[row];
        for (int32_t k = 1; k < n; ++k) {
            const int32_t x = ScaleToDpi(k * MAP_WIDTH / n, dpi);
            const RECT down{x, top, x + line, bottom};
            FillRect(dc, &down, brush);
        }
    }
}

// The grid-less map stretched smoothly to the scaled size, the grid over it.
void PaintScaledMap(HDC back, HDC reference, int32_t dpi) {
    if (PlainMapBitmap == nullptr) {
        return;
    }
    MemoryDc map(reference);
    Selection selectMap(map.dc, PlainMapBitmap);
    SetStretchBltMode(back, HALFTONE);
    SetBrushOrgEx(back, 0, 0, nullptr);
    StretchBlt(back, 0, 0, ScaleToDpi(MAP_WIDTH, dpi), ScaleToDpi(MAP_HEIGHT, dpi), map.dc, 0, 0,
               MAP_WIDTH, MAP_HEIGHT, SRCCOPY);
    HBRUSH grid = CreateSolidBrush(PenColour(GridPen));
    DrawScaledTileGrid(back, dpi, grid);
    DeleteObject(grid);
}

// The outlines of the loaded tiles at dpi, each a ring LineWidthAtDpi wide
// inside the cell's interior, as the one-pixel ring is at 96.
void OutlineScaledTiles(HDC back, int32_t dpi) {
    const std::array<HPEN, 3> pens{ActiveTilePen, TestTilePen, InactiveTilePen};
    std::array<HBRUSH, 3> brushes{};
    for (size_t i = 0; i < pens.size(); ++i) {
        brushes[i] = CreateSolidBrush(PenColour(pens[i]));
    }
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& slot = Registry.slots[tile];
        if (slot.loaded()) {
            const HPEN pen = OutlinePen(slot);
            const size_t i = pen == ActiveTilePen ? 0 : pen == TestTilePen ? 1 : 2;
            FrameInside(back, CellInterior(tile, dpi), LineWidthAtDpi(dpi), brushes[i]);
        }
    }
    for (HBRUSH brush : brushes) {
        DeleteObject(brush);
    }
}

void ClearSeamMarks() {
    if (!Marks.tiles.empty()) {
        Marks.tiles.clear();
        Composed.stale = true;
    }
}

// Two lines of the map wide, over the state outline's line and the next one in.
void MarkSeamTiles(HDC back, int32_t dpi) {
    HBRUSH orange = CreateSolidBrush(SEAM_MARK_COLOUR);
    for (int32_t tile : Marks.tiles) {
        FrameInside(back, CellInterior(tile, dpi), 2 * LineWidthAtDpi(dpi), orange);
    }
    DeleteObject(orange);
}

} // namespace

COLORREF PenColour(HPEN pen) {
    LOGPEN logical{};
    return GetObjectW(pen, sizeof(logical), &logical) != 0 ? logical.lopnColor : RGB(0, 0, 0);
}

// A frame of the given width on the inner edge of r.
void FrameInside(HDC dc, const MapRect& r, int32_t width, HBRUSH brush) {
    const RECT strips[] = {{r.left, r.top, r.right, r.top + width},
                           {r.left, r.bottom - width, r.right, r.bottom},
                           {r.left, r.top, r.left + width, r.bottom},
                           {r.right - width, r.top, r.right, r.bottom}};
    for (const RECT& strip : strips) {
        FillRect(dc, &strip, brush);
    }
}

MapRect Inflated(const MapRect& r, int32_t by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// A one-pixel ring inside the tile's cell: the cell's left column and top row
// stay free for the grid lines drawn into the map.
void OutlineTile(HDC dc, int32_t tile) {
    const MapRect r = TileMapRect(tile);
    Rectangle(dc, r.left + 1, r.top + 1, r.right, r.bottom);
}

// Every slot change passes here before the map is painted again: the marks
// judged tiles that are no longer as they were.
void DropOutdatedSeamMarks() {
    if (!Marks.tiles.empty() && TilesDiffer(Marks.slots, Registry)) {
        ClearSeamMarks();
    }
}

// The map first, the textures blended over its pixels, the outlines over both,
// the seam marks over the outlines.
bool ComposeMapPicture(HDC reference, int32_t dpi) {
    if (ComposedIsCurrent(dpi)) {
        return true;
    }
    if (!CreateComposedBitmap(reference, dpi)) {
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
    if (dpi != 96) {
        PaintScaledMap(back.dc, reference, dpi);
    } else if (MapBitmap != nullptr) {
        MemoryDc map(reference);
        Selection selectMap(map.dc, MapBitmap);
        BitBlt(back.dc, 0, 0, MAP_WIDTH, MAP_HEIGHT, map.dc, 0, 0, SRCCOPY);
    }
    if (TileTexturesShown) {
        // Tiles were read: one may be of a set replaced under the window,
        // which the user hears of once the paint is over.
        if (!RefreshPreviews(Previews, Registry, dpi).empty()) {
            PostReplacedSetCheck(MainWindow);
        }
        // GDI may still hold the copy back; the blending reads its pixels.
        GdiFlush();
        for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
            PaintCellPreview(Previews.cells[tile], tile, Composed.pixels, dpi);
        }
    }
    if (dpi != 96) {
        OutlineScaledTiles(back.dc, dpi);
    }
    Selection selectBrush(back.dc, GetStockObject(NULL_BRUSH));
    Selection selectPen(back.dc, GetStockObject(BLACK_PEN));
    SetBkMode(back.dc, TRANSPARENT);
    for (int32_t tile = 0; tile < TILE_COUNT && dpi == 96; ++tile) {
        const TileSlot& slot = Registry.slots[tile];
        if (slot.loaded()) {
            SelectObject(back.dc, OutlinePen(slot));
            OutlineTile(back.dc, tile);
        }
    }
    MarkSeamTiles(back.dc, dpi);
    GdiFlush();
    Composed.stale = false;
    Composed.textures = TileTexturesShown;
    Composed.mapGeneration = MapGeneration;
    TakeTileSnapshot(Composed.slots, Registry);
    return true;
}

HBITMAP ComposedMapBitmap() {
    return Composed.bitmap;
}

const std::vector<int32_t>& SeamMarkTiles() {
    return Marks.tiles;
}

void ForgetPreviewPictures() {
    ForgetPreviews(Previews);
    ForgetZoomedTilePictures();
}

// A file loaded again may hold another image under the same name: the seam
// marks go with the thumbnail.
void ForgetTilePreview(int32_t tile) {
    ForgetPreview(Previews, tile);
    ForgetZoomedTilePicture(tile);
    Composed.stale = Composed.stale || TileTexturesShown;
    if (IsValidTile(tile)) {
        ClearSeamMarks();
    }
}

void ForgetTilePreviews() {
    ForgetPreviews(Previews);
    ForgetZoomedTilePictures();
    Composed.stale = Composed.stale || TileTexturesShown;
    ClearSeamMarks();
}

void ShowSeamMarks(HWND window, const std::vector<int32_t>& tiles, const TileRegistry& checked) {
    Marks.tiles = tiles;
    TakeTileSnapshot(Marks.slots, checked);
    Composed.stale = true;
    InvalidateRect(window, nullptr, FALSE);
}

void ReleaseMapPicture() {
    if (Composed.bitmap != nullptr) {
        DeleteObject(Composed.bitmap);
    }
    Composed.bitmap = nullptr;
    Composed.pixels = nullptr;
    Composed.stale = true;
    Composed.dpi = 96;
    Composed.slots.slots.fill(TileSlot{});
    for (CellPreview& cell : Previews.cells) {
        cell = CellPreview{};
    }
    Marks.tiles.clear();
}
