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

// A tile of a region: its number and the first two lines of its edges
// (ReadTileEdges).
struct RegionTile {
    int32_t tile = -1;
    const TileEdges* edges = nullptr;
};

// The first two lines of the edges of a tile outside the region that colours
// may be taken from; null for a tile that gives none (absent, unreadable,
// chosen).
using AnchorEdges = std::function<const TileEdges*(int32_t tile)>;

// The anchors of a region as found on its border, before the guide is fitted:
// for each, the facing colour beyond (line 0 of the neighbour), the step into
// the neighbour (its line 0 less its line 1; unknown where line 1 is
// transparent) and the pixel one step inside the tile from the anchored one.
struct BorderAnchors {
    std::vector<BlendAnchor> anchors; // value: the facing colour
    std::vector<std::array<float, 3>> steps;
    std::vector<uint8_t> stepKnown;
    std::vector<int32_t> inward;
};

// Every opaque edge pixel of the region's tiles (grid i is tiles[i]) facing
// opaque pixels of a neighbour that anchorEdges gives.
BorderAnchors RegionAnchors(const std::vector<RegionTile>& tiles, const AnchorEdges& anchorEdges);

// Brings the region's guides to the colours of its border before the solve:
// per channel a gain and offset that give the guide's edge pixels the mean
// and spread of the colours they face (gain 1 where either spread is too
// small to tell, and within 0.5 .. 2), so that the solve keeps the tiles'
// detail at the contrast of their surroundings.
void FitGuides(std::vector<BlendGrid>& grids, const BorderAnchors& border);

// The anchors' values: the facing colour continued by the step across the
// edge that the two sides' own steps next to it suggest (their mean, or the
// one known), so that a tile that fits is left as it was.
std::vector<BlendAnchor> ContinuedAnchors(const std::vector<BlendGrid>& grids,
                                          const BorderAnchors& border);

// The links across the edges that tiles of the region share, each seam once.
std::vector<BlendLink> RegionLinks(const std::vector<RegionTile>& tiles);

// The grid of a whole 256 x 256 tile image: decoded, its colours the guide.
BlendGrid GridOfImage(const uint8_t* image);

// Encodes a solved grid into a whole tile image as make encodes: colours
// rounded and clamped to 0..255, opaque; pixels that are not free stay
// transparent.
void EncodeSolvedGrid(const BlendGrid& grid, const std::vector<float>& solved, uint8_t* image);
