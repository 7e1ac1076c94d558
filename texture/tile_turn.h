// Turning and mirroring a tile: the seven ways a tile can have been saved
// wrongly by an image editor, on decoded pixels and losslessly on an image's
// DXT1 blocks. On blocks a turn moves every 4 x 4 block to its turned place
// and permutes its sixteen 2-bit indices; the colours are kept, so decoding
// the turned image gives exactly the turned pixels of the decoded image.
#pragma once

#include <cstdint>

enum class TileTurn {
    None,
    Turn90, // clockwise
    Turn180,
    Turn270,    // clockwise, that is 90 degrees anticlockwise
    MirrorLR,   // left and right exchanged
    MirrorTB,   // top and bottom exchanged
    Transpose,  // mirrored in the diagonal from the top left corner
    Transverse, // mirrored in the diagonal from the top right corner
};

constexpr int32_t TILE_TURN_COUNT = 8; // None included

// "90", "180", "270", "mirror-lr", "mirror-tb", "transpose", "transverse";
// "none" for None. The names of verify's JSON report.
const char* TileTurnName(TileTurn turn);

// The words that follow "fits its neighbours when ": "turned 90°",
// "mirrored left to right", "mirrored along its main diagonal", ...
const char* TileTurnWords(TileTurn turn);

// The turn that undoes turn: Turn270 for Turn90, itself for the others.
TileTurn InverseTurn(TileTurn turn);

// True when the turn exchanges width and height.
bool TurnSwapsSides(TileTurn turn);

// Pixel (x, y) of the turned picture comes from pixel (sourceX, sourceY) of a
// width x height picture.
void TurnedSource(TileTurn turn, int32_t width, int32_t height, int32_t x, int32_t y,
                  int32_t& sourceX, int32_t& sourceY);

// Turns a width x height picture (row by row, top first) into out, which gets
// height x width pixels when TurnSwapsSides(turn). in and out must not overlap.
void TurnPixels(const uint32_t* in, int32_t width, int32_t height, TileTurn turn, uint32_t* out);

// Turns a whole tile image (TILE_IMAGE_BYTES: header and 4096 blocks laid out
// as TilePictureSize of its header) into out, losslessly. The header is
// copied, with width and height exchanged when TurnSwapsSides(turn) and the
// header is a tile DXT1 header. in and out must not overlap.
void TurnTileImage(const uint8_t* in, TileTurn turn, uint8_t* out);
