#include "app/zoomed_map.h"

#include "app/main_window.h"
#include "app/replaced_sets.h"
#include "map/gdi_handles.h"
#include "map/map_bitmap.h"
#include "registry/tile_registry.h"
#include "registry/tile_snapshot.h"
#include "texture/zoomed_tiles.h"

#include <algorithm>

namespace {

struct ZoomedPicture {
    HBITMAP bitmap = nullptr;
    uint32_t* pixels = nullptr; // AreaWidth x AreaHeight of dpi, 0x00RRGGBB, top row first
    int32_t dpi = 0;
    bool stale = true;
    PixelView view;
    bool textures = false;
    uint32_t mapGeneration = 0;
    TileSnapshot slots;
    std::vector<int32_t> seamTiles;
};

ZoomedPicture Picture;
ZoomedTiles TilePictures;

// The plain map's pixels, read from PlainMapBitmap once per map.
std::vector<uint32_t> PlainPixels;
uint32_t PlainGeneration = 0;

bool CreatePictureBitmap(HDC reference, int32_t dpi) {
    if (Picture.bitmap != nullptr && Picture.dpi == dpi) {
        return true;
    }
    if (Picture.bitmap != nullptr) {
        DeleteObject(Picture.bitmap);
        Picture.bitmap = nullptr;
        Picture.pixels = nullptr;
    }
    BITMAPINFO info = TopDownPixelsInfo(AreaWidth(dpi), AreaHeight(dpi));
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        return false;
    }
    Picture.bitmap = bitmap;
    Picture.pixels = static_cast<uint32_t*>(bits);
    Picture.dpi = dpi;
    Picture.stale = true;
    return true;
}

// A white map when there is none to read (a failed map keeps none).
void ReadPlainPixels(HDC reference) {
    if (!PlainPixels.empty() && PlainGeneration == MapGeneration) {
        return;
    }
    PlainPixels.assign(static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT, 0xFFFFFF);
    PlainGeneration = MapGeneration;
    if (PlainMapBitmap == nullptr) {
        return;
    }
    BITMAPINFO info = TopDownPixelsInfo(MAP_WIDTH, MAP_HEIGHT);
    GetDIBits(reference, PlainMapBitmap, 0, MAP_HEIGHT, PlainPixels.data(), &info, DIB_RGB_COLORS);
}

bool SameScene(const PixelView& view, const ZoomedScene& scene) {
    return !Picture.stale && Picture.view.zoom == view.zoom && Picture.view.dpi == view.dpi &&
           Picture.textures == scene.textures && Picture.mapGeneration == MapGeneration &&
           Picture.seamTiles == *scene.seamTiles && !TilesDiffer(Picture.slots, Registry);
}

bool SameView(const PixelView& a, const PixelView& b) {
    return a.zoom == b.zoom && a.dpi == b.dpi && a.originX == b.originX && a.originY == b.originY;
}

// Brings the picture up to view and scene; true when it was composed whole.
bool UpdatePicture(HDC reference, const PixelView& view, const ZoomedScene& scene) {
    if (!CreatePictureBitmap(reference, view.dpi)) {
        return false;
    }
    ReadPlainPixels(reference);
    ZoomedTiles* tiles = scene.textures ? &TilePictures : nullptr;
    const uint64_t made = TilePictures.made;
    // GDI may still be copying out of the pixels that are about to change.
    GdiFlush();
    bool whole = false;
    if (SameScene(view, scene)) {
        if (!SameView(Picture.view, view)) {
            MoveZoomedView(Picture.view, view, PlainPixels.data(), Registry, tiles,
                           *scene.seamTiles, scene.colours, Picture.pixels);
        }
    } else {
        const MapRect area{0, 0, AreaWidth(view.dpi), AreaHeight(view.dpi)};
        ComposeZoomedView(view, PlainPixels.data(), Registry, tiles, *scene.seamTiles,
                          scene.colours, area, Picture.pixels);
        // What the picture shows is noted only when it changed: a drag step
        // copies no snapshot.
        Picture.stale = false;
        Picture.textures = scene.textures;
        Picture.mapGeneration = MapGeneration;
        Picture.seamTiles = *scene.seamTiles;
        TakeTileSnapshot(Picture.slots, Registry);
        whole = true;
    }
    // Tiles were read: one may be of a set replaced under the window, which
    // the user hears of once the paint is over.
    if (TilePictures.made != made) {
        PostReplacedSetCheck(MainWindow);
    }
    Picture.view = view;
    return whole;
}

} // namespace

bool PaintZoomedArea(HDC dc, const RECT& area, const PixelView& view, const ZoomedScene& scene) {
    const bool whole = UpdatePicture(dc, view, scene);
    if (Picture.bitmap == nullptr) {
        return false;
    }
    const RECT all{0, 0, AreaWidth(view.dpi), AreaHeight(view.dpi)};
    RECT part{};
    if (IntersectRect(&part, &area, &all)) {
        MemoryDc picture(dc);
        Selection selectPicture(picture.dc, Picture.bitmap);
        BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, picture.dc,
               part.left, part.top, SRCCOPY);
    }
    return whole;
}

void MarkZoomedPictureStale() {
    Picture.stale = true;
}

void ForgetZoomedTilePicture(int32_t tile) {
    ForgetZoomedTile(TilePictures, tile);
    Picture.stale = true;
}

void ForgetZoomedTilePictures() {
    ForgetZoomedTiles(TilePictures);
    Picture.stale = true;
}

void ReleaseZoomedMap() {
    if (Picture.bitmap != nullptr) {
        DeleteObject(Picture.bitmap);
    }
    Picture = ZoomedPicture{};
    TilePictures = ZoomedTiles{};
    PlainPixels = std::vector<uint32_t>{};
}
