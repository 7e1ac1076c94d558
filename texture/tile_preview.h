// The textures over the map: for every loaded tile, a thumbnail of its image
// that fills its map cell inside the grid lines, kept per tile and rebuilt
// only for tiles whose slot changed (another file, version of a set's texture
// file or chunk, emptied, filled)
// or that the caller forgets (a file loaded again, the preview switched on).
// Painting blends the thumbnails over the map's pixels; a tile whose image
// cannot be read gets a red diagonal cross-hatch over the map instead.
//
// At a DPI other than 96 the map is drawn dpi / 96 times as large and the
// thumbnails are made at the scaled cell size; at 96 every size is as above.
#pragma once

#include "grid/dpi_scale.h"
#include "grid/tile_grid.h"
#include "registry/tile_registry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Red of the hatch over a tile that cannot be read, 0x00RRGGBB.
constexpr uint32_t UNREADABLE_HATCH_COLOUR = 0xFF0000;
// Distance between hatch lines along a row.
constexpr int32_t HATCH_SPACING = 6;

struct CellPreview {
    bool built = false;    // matches path and chunkIndex
    bool readable = false; // the image was read; pixels hold its thumbnail
    std::string path;      // the slot's file when built; empty for an empty slot
    int32_t chunkIndex = 0;
    bool stamped = false; // and which version of a file of many (TileSlot::stamp)
    FileStamp stamp;
    std::vector<uint32_t> pixels; // CellInterior's width x height, 0xAARRGGBB, row by row
};

struct TilePreviews {
    std::array<CellPreview, TILE_COUNT> cells;
    int32_t dpi = 96; // the cells' thumbnails are made for this DPI
};

// The tile's cell at dpi (each edge scaled).
MapRect ScaledTileRect(int32_t tile, int32_t dpi);

// The part of the tile's cell inside the grid lines and outside nothing else:
// x from left + 1 to right - 1, y from top + 1 to bottom - 1 (right and bottom
// exclusive in the result, as in every MapRect). At another DPI, the scaled
// cell less a grid line of LineWidthAtDpi on its left and top.
MapRect CellInterior(int32_t tile, int32_t dpi = 96);

// Marks one tile's preview, or all, to be rebuilt by the next refresh.
void ForgetPreview(TilePreviews& previews, int32_t tile);
void ForgetPreviews(TilePreviews& previews);

// Brings every tile's preview up to the registry: reads and scales the image
// of each loaded slot whose preview is forgotten or was made from another file
// or chunk, drops those of empty slots. Returns the tiles whose preview changed,
// in ascending order. Another dpi than the last makes every preview again.
std::vector<int32_t> RefreshPreviews(TilePreviews& previews, const TileRegistry& registry,
                                     int32_t dpi = 96);

// Paints one tile's preview into a 1024 x 512 picture of 0x00RRGGBB pixels
// (row by row, top row first; at another dpi the picture is the map scaled by
// ScaleToDpi): the thumbnail blended over what is there by its alpha, or the
// hatch for an unreadable image. Nothing for an empty slot, nor for a preview
// made for another dpi.
void PaintCellPreview(const CellPreview& preview, int32_t tile, uint32_t* map, int32_t dpi = 96);
