// DXT1 decoding. A block is 8 bytes: two RGB 565 colours (little-endian) and
// sixteen 2-bit indices, pixel (x, y) of the 4 x 4 block at bits 2 * (4y + x).
// DXT1's own rule picks the mode: colour0 > colour1 gives four opaque colours
// (the two thirds between them rounded to nearest); otherwise three opaque
// colours (the midpoint, rounded half up) and transparent black for index 3.
// This is not the tile description's classification (first colour not less
// than the second), which counts equal colours the other way.
//
// Pixels are uint32_t 0xAARRGGBB: in memory B, G, R, A, as a 32-bit DIB holds them.
#pragma once

#include "tileset/dds_header.h"

#include <cstdint>

constexpr uint32_t TRANSPARENT_BLACK = 0x00000000;

// 565 to 0xFFRRGGBB, each channel widened by repeating its top bits.
uint32_t ExpandRgb565(uint16_t colour);

// The block's four colours, by index.
void Dxt1Palette(const uint8_t* block, uint32_t palette[4]);

// The block's 16 pixels, row by row.
void DecodeDxt1Block(const uint8_t* block, uint32_t pixels[16]);

// True when the block is in four-colour mode (colour0 > colour1).
bool IsFourColourBlock(const uint8_t* block);

// Decodes the 4096 blocks after a tile image's header into the picture of
// TilePictureSize(ReadDdsHeader(image)): pixels receives width * height
// pixels, row by row, top row first. Blocks fill the picture left to right,
// top to bottom.
void DecodeTileImage(const uint8_t* image, uint32_t* pixels);

struct BlockModeCounts {
    int32_t fourColour = 0;
    int32_t threeColour = 0;
};

// How many of the image's 4096 blocks are of each mode.
BlockModeCounts CountBlockModes(const uint8_t* image);
