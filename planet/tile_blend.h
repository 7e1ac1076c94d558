// Blending tiles into their neighbours: tiles from another source (another
// survey, another artist, a hand edit) keep their own detail but take their
// colours at their borders from the neighbours' adjoining pixels, smoothly in
// between (texture/gradient_solver.h). Chosen tiles that touch are solved
// together as one region, so a patch keeps its inside's colour relations.
// Neighbours that are absent, unreadable or chosen too never pull; rows of
// different tile counts meet over the longitudes they share; east and west
// wrap at 180 degrees; nothing lies across a pole. Transparent pixels (alpha
// below 128) stay transparent and do not pull. Blended tiles are encoded as
// make encodes them (same encoder, same header).
#pragma once

#include "registry/tile_registry.h"
#include "tileset/progress.h"

#include <cstdint>
#include <vector>

struct BlendedTile {
    int32_t tile = -1;
    std::vector<uint8_t> image; // a whole tile image, TILE_IMAGE_BYTES
};

struct TileBlend {
    std::vector<BlendedTile> tiles;  // the blended tiles, ascending
    int32_t regions = 0;             // groups of touching chosen tiles solved together
    std::vector<int32_t> unreadable; // chosen tiles and neighbours whose image could not be
                                     // read: named, and left as they are
    std::vector<int32_t> alone;      // chosen tiles with nothing to blend against (no readable
                                     // neighbour outside their region): left as they are
    std::vector<int32_t> otherShape; // chosen tiles whose picture is not 256 x 256 (a header
                                     // of another layout): left as they are, and no pull
    bool stopped = false;            // StopRequested(): tiles is empty
};

// Blends the loaded slots of registry among chosen (any order; empty slots
// and indices outside 0..1455 are ignored) into their neighbours. progress
// hears of every tile read and every region solved. Regions are solved side
// by side on threads; the result does not depend on how many.
TileBlend BlendTiles(const TileRegistry& registry, const std::vector<int32_t>& chosen,
                     const ProgressFunction& progress = {});
