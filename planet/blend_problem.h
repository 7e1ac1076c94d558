// How a region of chosen tiles becomes one gradient-domain problem
// (texture/gradient_solver.h): one grid per tile, its pixels' own colours as
// the guide; links between the facing edge pixels of tiles of the region;
// anchors from an edge pixel to the facing pixels of a neighbour outside it.
// Edges of rows of different tile counts meet over the longitudes they share:
// every pair of facing pixels that overlap is joined, weighted by the share
// of the longer pixel that the overlap covers (1 for pixels of equal size),
// so that a link weighs the same seen from either side. Transparent pixels
// (alpha below 128) are not free: they neither pull nor are pulled.
#pragma once

#include "grid/tile_neighbours.h"
#include "planet/tile_edges.h"
#include "texture/gradient_solver.h"

#include <cstdint>
#include <functional>
#include <vector>

// A pixel of one edge facing a pixel of the neighbour's facing edge.
struct FacingPair {
    int32_t mine = 0;   // index along the tile's edge
    int32_t theirs = 0; // index along the neighbour's edge
    float weight = 0;
};

// The pairs of overlapping pixels over the shared span of an edge of length
// pixels and the neighbour's facing edge of otherLength pixels, ascending.
std::vector<FacingPair> FacingPixels(int32_t length, EdgeSpan span, int32_t otherLength,
                                     EdgeSpan otherSpan);

// A tile of a region: its number and line 0 of its edges (ReadTileEdges).
struct RegionTile {
    int32_t tile = -1;
    const TileEdges* edges = nullptr;
};

// Line 0 of the edges of a tile outside the region that colours may be taken
// from; null for a tile that gives none (absent, unreadable, chosen).
using AnchorEdges = std::function<const TileEdges*(int32_t tile)>;

// The anchors of the region's tiles (grid i is tiles[i]): every opaque edge
// pixel facing opaque pixels of a neighbour that anchorEdges gives.
std::vector<BlendAnchor> RegionAnchors(const std::vector<RegionTile>& tiles,
                                       const AnchorEdges& anchorEdges);

// The links across the edges that tiles of the region share, each seam once.
std::vector<BlendLink> RegionLinks(const std::vector<RegionTile>& tiles);

// The grid of a whole 256 x 256 tile image: decoded, its colours the guide.
BlendGrid GridOfImage(const uint8_t* image);

// Encodes a solved grid into a whole tile image as make encodes: colours
// rounded and clamped to 0..255, opaque; pixels that are not free stay
// transparent.
void EncodeSolvedGrid(const BlendGrid& grid, const std::vector<float>& solved, uint8_t* image);
