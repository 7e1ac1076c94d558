// Laying a pixel with alpha over an opaque one: the map under a tile's
// thumbnail, the checkerboard under the viewer's picture.
#pragma once

#include <cstdint>

// over (0xAARRGGBB, alpha not premultiplied) over under (0x..RRGGBB), each
// channel rounded to nearest; the result is 0x00RRGGBB.
inline uint32_t BlendOver(uint32_t over, uint32_t under) {
    const uint32_t alpha = over >> 24;
    if (alpha == 255) {
        return over & 0xFFFFFF;
    }
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t top = (over >> shift) & 0xFF;
        const uint32_t bottom = (under >> shift) & 0xFF;
        result |= ((top * alpha + bottom * (255 - alpha) + 127) / 255) << shift;
    }
    return result;
}
