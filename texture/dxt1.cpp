#include "texture/dxt1.h"

#include "fileio/little_endian.h"
#include "tileset/tile_image.h"

namespace {

// A colour's red, green and blue in three 21-bit lanes of one word, so that
// a mix works on the three channels at once: no lane ever carries into the
// next (the largest, 766 * 683, is below 2^21).
constexpr int LANE_BITS = 21;
constexpr uint64_t LANE_ONES = 1 | uint64_t{1} << LANE_BITS | uint64_t{1} << (2 * LANE_BITS);

inline uint64_t Lanes(uint32_t colour) {
    return (colour >> 16 & 0xFF) | uint64_t{colour >> 8 & 0xFF} << LANE_BITS |
           uint64_t{colour & 0xFF} << (2 * LANE_BITS);
}

// Mixes every channel of a and b (in lanes) as (wa * a + wb * b + round) /
// (wa + wb), for weights adding up to 2 or 3: a division by 3 is a
// multiplication by 683 / 2048, exact for every sum below 768.
template <uint32_t wa, uint32_t wb> uint32_t Mix(uint64_t a, uint64_t b) {
    constexpr uint32_t total = wa + wb;
    static_assert(total == 2 || total == 3);
    const uint64_t sum = wa * a + wb * b + total / 2 * LANE_ONES;
    const uint64_t mixed = total == 3 ? (sum * 683) >> 11 : sum >> 1;
    return 0xFF000000 | static_cast<uint32_t>(mixed & 0xFF) << 16 |
           static_cast<uint32_t>(mixed >> LANE_BITS & 0xFF) << 8 |
           static_cast<uint32_t>(mixed >> (2 * LANE_BITS) & 0xFF);
}

inline uint32_t Expand(uint16_t colour) {
    const uint32_t r5 = (colour >> 11) & 0x1F;
    const uint32_t g6 = (colour >> 5) & 0x3F;
    const uint32_t b5 = colour & 0x1F;
    const uint32_t r = (r5 << 3) | (r5 >> 2);
    const uint32_t g = (g6 << 2) | (g6 >> 4);
    const uint32_t b = (b5 << 3) | (b5 >> 2);
    return 0xFF000000 | r << 16 | g << 8 | b;
}

// Kept in this file's reach so that decoding a block, done for every block
// of every tile drawn or checked, is one function without calls.
inline void Palette(const uint8_t* block, uint32_t palette[4]) {
    const uint16_t first = ReadLittleUint16(block);
    const uint16_t second = ReadLittleUint16(block + 2);
    const uint32_t colour0 = Expand(first);
    const uint32_t colour1 = Expand(second);
    palette[0] = colour0;
    palette[1] = colour1;
    const uint64_t lanes0 = Lanes(colour0);
    const uint64_t lanes1 = Lanes(colour1);
    if (first > second) {
        palette[2] = Mix<2, 1>(lanes0, lanes1);
        palette[3] = Mix<1, 2>(lanes0, lanes1);
    } else {
        palette[2] = Mix<1, 1>(lanes0, lanes1);
        palette[3] = TRANSPARENT_BLACK;
    }
}

} // namespace

uint32_t ExpandRgb565(uint16_t colour) {
    return Expand(colour);
}

bool IsFourColourBlock(const uint8_t* block) {
    return ReadLittleUint16(block) > ReadLittleUint16(block + 2);
}

void Dxt1Palette(const uint8_t* block, uint32_t palette[4]) {
    Palette(block, palette);
}

void DecodeDxt1Block(const uint8_t* block, uint32_t pixels[16]) {
    uint32_t palette[4];
    Palette(block, palette);
    const uint32_t indices = ReadLittleUint32(block + 4);
    for (int p = 0; p < 16; ++p) {
        pixels[p] = palette[(indices >> (2 * p)) & 3];
    }
}

void DecodeTileImage(const uint8_t* image, uint32_t* pixels) {
    const PictureSize size = TilePictureSize(ReadDdsHeader(image));
    const int32_t blocksWide = size.width / 4;
    const uint8_t* block = image + TILE_HEADER_BYTES;
    for (size_t n = 0; n < TILE_BLOCK_COUNT; ++n, block += DXT1_BLOCK_BYTES) {
        uint32_t decoded[16];
        DecodeDxt1Block(block, decoded);
        const int32_t left = static_cast<int32_t>(n) % blocksWide * 4;
        const int32_t top = static_cast<int32_t>(n) / blocksWide * 4;
        for (int32_t y = 0; y < 4; ++y) {
            uint32_t* row = pixels + static_cast<size_t>(top + y) * size.width + left;
            for (int32_t x = 0; x < 4; ++x) {
                row[x] = decoded[4 * y + x];
            }
        }
    }
}

BlockModeCounts CountBlockModes(const uint8_t* image) {
    BlockModeCounts counts;
    const uint8_t* block = image + TILE_HEADER_BYTES;
    for (size_t n = 0; n < TILE_BLOCK_COUNT; ++n, block += DXT1_BLOCK_BYTES) {
        ++(IsFourColourBlock(block) ? counts.fourColour : counts.threeColour);
    }
    return counts;
}
