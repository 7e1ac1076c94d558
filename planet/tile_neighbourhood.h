// The tile viewer's picture: a tile at full size framed by bands of its
// neighbours' adjoining pixels, so that a seam shows at a glance. Each band
// holds the lines of the neighbours' facing edges nearest the tile, line 0
// (the neighbour's edge itself) beside the tile; a north or south neighbour
// is resampled over the span it shares with the tile, as the seam check sees
// it. A gap of background keeps band and tile apart.
#pragma once

#include "registry/tile_registry.h"
#include "tileset/dds_header.h"

#include <cstdint>
#include <vector>

// Lines of each neighbour shown, and the background between band and tile.
constexpr int32_t NEIGHBOUR_BAND = 32;
constexpr int32_t NEIGHBOUR_GAP = 2;
// Where the tile's picture starts, from the picture's top and left.
constexpr int32_t NEIGHBOURHOOD_INSET = NEIGHBOUR_BAND + NEIGHBOUR_GAP;

struct Neighbourhood {
    int32_t width = 0; // of the whole picture: the tile's plus an inset each side
    int32_t height = 0;
    PictureSize tile{0, 0}; // the tile's picture, at (NEIGHBOURHOOD_INSET, NEIGHBOURHOOD_INSET)
    std::vector<uint32_t> pixels; // 0xFFRRGGBB, top row first
};

// The picture of a valid tile whose whole image is image, or null when it
// cannot be read: its place is then 256 x 256 of background. Neighbours are
// read from registry's slots. Transparent pixels lie over the checkerboard
// (the tile's squares start at its own corner, the bands' at the picture's),
// so a neighbour that is absent (empty slot, unreadable image) or a band line
// beyond what a small picture holds shows the checkerboard. The bands across a
// pole, the corners and the gaps are background (0xRRGGBB).
Neighbourhood ComposeNeighbourhood(const TileRegistry& registry, int32_t tile, const uint8_t* image,
                                   uint32_t background);
