// Tile images for the benchmarks: what a texture tool writes, with random
// blocks so that no decoder takes a shortcut.
#pragma once

#include "tileset/tile_image.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

// A picture as the texture tools write them: a DXT1 header of 256 x 256 and
// 4096 random blocks of both modes, the same for the same seed.
inline std::vector<uint8_t> TextureImage(uint32_t seed) {
    std::vector<uint8_t> image(TILE_IMAGE_BYTES, 0);
    const uint8_t header[] = {'D', 'D', 'S', ' ', 124, 0, 0, 0, 7, 0x10,
                              8,   0,   0,   1,   0,   0, 0, 1, 0, 0};
    std::copy(std::begin(header), std::end(header), image.begin());
    image[28] = 1; // mipmap count
    const uint8_t fourCC[] = {'D', 'X', 'T', '1'};
    std::copy(std::begin(fourCC), std::end(fourCC), image.begin() + 84);
    std::mt19937 random(seed);
    for (size_t i = TILE_HEADER_BYTES; i < TILE_IMAGE_BYTES; ++i) {
        image[i] = static_cast<uint8_t>(random());
    }
    return image;
}
