// DXT1 encoding of tile pictures: stb_dxt's high-quality fit, refined against
// the colours texture/dxt1.h decodes (an opaque block never worse than stb_dxt's),
// with the block modes a tile set needs. A pixel whose alpha is below
// ALPHA_OPAQUE_MIN is transparent. A block of opaque pixels is always in
// four-colour mode (colour0 > colour1, strictly: a tile set keeps only tiles
// with such a block); a block with a transparent pixel is always in
// three-colour mode (colour0 < colour1, strictly) with index 3 for its
// transparent pixels, which decode to transparent black.
#pragma once

#include <cstdint>

constexpr uint32_t ALPHA_OPAQUE_MIN = 128;
constexpr int32_t TILE_PICTURE_SIDE = 256;

// One 4 x 4 block: pixels row by row, 0xAARRGGBB; block receives 8 bytes.
void EncodeDxt1Block(const uint32_t pixels[16], uint8_t block[8]);

struct TileEncoding {
    int32_t fourColourBlocks = 0; // blocks without a transparent pixel
    bool allTransparent = false;  // every pixel is transparent
};

// Encodes a TILE_PICTURE_SIDE x TILE_PICTURE_SIDE picture (0xAARRGGBB, top row
// first) into a whole tile image of TILE_IMAGE_BYTES: the standard header of a
// 256 x 256 DXT1 image without mipmaps, then 4096 blocks left to right, top
// to bottom. One thread; callers spread tiles over threads.
TileEncoding EncodeTileImage(const uint32_t* pixels, uint8_t* image);
