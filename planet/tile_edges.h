// The pixels along a tile's edges, as the seam check and the tile viewer see
// them. A tile's picture has row 0 north and column 0 west, whatever its place
// in the numbering. An edge strip holds lines of pixels parallel to one side,
// line 0 on the side itself and the next ones further in; along a north or
// south strip the pixels run west to east, along an east or west strip north
// to south. Only the blocks that hold the strips are decoded.
#pragma once

#include "grid/tile_neighbours.h"
#include "texture/tile_turn.h"

#include <array>
#include <cstdint>
#include <vector>

// Lines of each strip the seam check keeps: into the second row of DXT1
// blocks, so that the lines inside a tile also cross a block border, as the
// seam itself does.
constexpr int32_t EDGE_DEPTH = 5;

struct TileEdges {
    int32_t width = 0; // of the tile's picture
    int32_t height = 0;
    // depth lines of width (north, south) or height (east, west) pixels,
    // 0xAARRGGBB, line 0 first; indexed by TileSide.
    std::array<std::vector<uint32_t>, 4> strips;
    int32_t depth = 0;
};

// The first line inside a strip that the seam check compares with the next
// ones: line 3, so that lines 3 and 4 lie in different DXT1 blocks as the two
// sides of a seam do (blocks are encoded apart, so lines within one block
// differ less than lines across blocks); 0, every line, in a strip too
// shallow for that.
int32_t FirstInsideLine(int32_t depth);

// Which lines of the strips are decoded: all of them, or only those the seam
// check compares (line 0 and the lines from FirstInsideLine on), which is
// what the first look at every seam of a set needs.
enum class EdgeLines { All, Compared };

// The strips of a whole tile image (TILE_IMAGE_BYTES), depth lines deep
// (at most half the picture's shorter side), decoding only the blocks that
// hold them.
TileEdges ReadTileEdges(const uint8_t* image, int32_t depth = EDGE_DEPTH);

// The same into edges, reusing its memory. With EdgeLines::Compared the
// lines not compared keep whatever they held.
void ReadTileEdgesInto(const uint8_t* image, int32_t depth, TileEdges& edges,
                       EdgeLines lines = EdgeLines::All);

// The strips of the tile turned by turn, taken from its strips alone.
TileEdges TurnEdges(const TileEdges& edges, TileTurn turn);

// Lines of an edge strip resampled over part of it: count samples per line
// covering span of the edge, each the area average of the strip's pixels
// under it (premultiplied by alpha, so transparent pixels weigh nothing in
// colour), line by line, `lines` lines from line 0. Channels as floats R, G,
// B, A in 0..255, count * 4 per line.
std::vector<float> ResampleEdge(const TileEdges& edges, TileSide side, EdgeSpan span, int32_t count,
                                int32_t lines);

// The same for the strip's lines listed, in that order (each below depth).
std::vector<float> ResampleEdgeLines(const TileEdges& edges, TileSide side, EdgeSpan span,
                                     int32_t count, const std::vector<int32_t>& lines);

// The number of samples the seam between the two edges is compared over: the
// shared span's length in pixels on the edge that has fewer of them, at least 1.
int32_t SharedSamples(const TileEdges& edges, TileSide side, EdgeSpan span, const TileEdges& other,
                      EdgeSpan otherSpan);
