// The picture of the map area at zoom 2x to 16x, composed in memory so that
// the window only copies pixels and draws the hover frame over them. Pixels
// are 0x00RRGGBB, row by row, top row first, AreaWidth x AreaHeight of the
// view's DPI.
//
// Each pixel stands at zoomed-map place X = (originX + px) mod ZoomedMapWidth,
// Y = originY + py, and is, from the bottom up:
//   - the plain map resampled bilinearly (wrapping at 180 degrees, held at
//     the poles);
//   - with textures on, each loaded tile's picture over its whole zoomed cell,
//     blended by alpha, or the red hatch over the cell's interior when the
//     image cannot be read;
//   - the grid: a line LineWidthAtDpi wide along every cell's left edge and
//     along the top of rows 1 to 31;
//   - each loaded slot's outline in its state's colour, LineWidthAtDpi wide
//     inside the cell's interior;
//   - the seam tiles' outline, twice as wide, in the seam colour.
// Everything is worked out from zoomed-map places, so a pixel's value does
// not depend on where the view stands.
#pragma once

#include "grid/tile_grid.h"
#include "map/map_zoom.h"
#include "registry/tile_registry.h"
#include "texture/zoomed_tiles.h"

#include <cstdint>
#include <vector>

// 0x00RRGGBB each.
struct MapColours {
    uint32_t grid;
    uint32_t active;
    uint32_t test;
    uint32_t inactive;
    uint32_t seam;
};

// Writes the pixels of the view inside clip (area pixels, cut to the area)
// and no others. plainMap is MAP_WIDTH x MAP_HEIGHT, 0x00RRGGBB, top row
// first, without a grid. tiles null: textures off.
void ComposeZoomedView(const PixelView& view, const uint32_t* plainMap,
                       const TileRegistry& registry, ZoomedTiles* tiles,
                       const std::vector<int32_t>& seamTiles, const MapColours& colours,
                       MapRect clip, uint32_t* pixels);

// pixels hold the picture of from; afterwards they hold that of to. At the
// same zoom and DPI and a move smaller than the area, the pixels still in view
// are shifted (horizontally the shorter way round) and only the strips
// uncovered are composed; otherwise the whole area is. Returns the area
// rectangles composed, which are all that need repainting.
std::vector<MapRect> MoveZoomedView(const PixelView& from, const PixelView& to,
                                    const uint32_t* plainMap, const TileRegistry& registry,
                                    ZoomedTiles* tiles, const std::vector<int32_t>& seamTiles,
                                    const MapColours& colours, uint32_t* pixels);
