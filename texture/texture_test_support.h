// Fixtures for the texture tests: tile images with a chosen DDS header and
// chosen blocks, ImageMagick's golden files from testdata/, and a reference
// area average computed the slow way from a whole decoded picture.
#pragma once

#include "texture/dds_header.h"
#include "texture/dxt1.h"
#include "tileset/tile_image.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace texture_test {

using Bytes = std::vector<uint8_t>;

inline void PutUint32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

struct HeaderFields {
    uint32_t magic = DDS_MAGIC;
    uint32_t size = DDS_HEADER_SIZE;
    uint32_t width = 256;
    uint32_t height = 256;
    uint32_t fourCC = FOURCC_DXT1;
    uint32_t mipMapCount = 1;
};

// A tile image with that header whose every block is block (8 bytes).
inline Bytes MakeTileImage(const HeaderFields& fields, const Bytes& block) {
    Bytes image(TILE_IMAGE_BYTES, 0);
    PutUint32(image, 0, fields.magic);
    PutUint32(image, 4, fields.size);
    PutUint32(image, 12, fields.height);
    PutUint32(image, 16, fields.width);
    PutUint32(image, 28, fields.mipMapCount);
    PutUint32(image, 84, fields.fourCC);
    for (size_t n = 0; n < TILE_BLOCK_COUNT; ++n) {
        std::copy(block.begin(), block.end(), image.begin() + TILE_HEADER_BYTES + n * 8);
    }
    return image;
}

// The 8 bytes of a block: colours and the 16 indices, pixel 0 first.
inline Bytes MakeBlock(uint16_t c0, uint16_t c1, const int (&indices)[16]) {
    uint32_t bits = 0;
    for (int p = 0; p < 16; ++p) {
        bits |= static_cast<uint32_t>(indices[p]) << (2 * p);
    }
    return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8),  static_cast<uint8_t>(c1),
            static_cast<uint8_t>(c1 >> 8), static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string TestDataPath(const std::string& name) {
    return std::string(VELMORA_SOURCE_DIR) + "/texture/testdata/" + name;
}

inline int Channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// The exact alpha-weighted area average of the decoded picture over target
// pixel (tx, ty) of a width x height rectangle, in doubles.
inline uint32_t ReferenceAverage(const std::vector<uint32_t>& picture, PictureSize size,
                                 int32_t width, int32_t height, int32_t tx, int32_t ty) {
    const double x0 = static_cast<double>(tx) * size.width / width;
    const double x1 = static_cast<double>(tx + 1) * size.width / width;
    const double y0 = static_cast<double>(ty) * size.height / height;
    const double y1 = static_cast<double>(ty + 1) * size.height / height;
    double sum[3] = {0, 0, 0};
    double opaque = 0;
    for (int32_t y = static_cast<int32_t>(y0); y < size.height && y < y1; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int32_t x = static_cast<int32_t>(x0); x < size.width && x < x1; ++x) {
            const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
            const uint32_t pixel = picture[static_cast<size_t>(y) * size.width + x];
            if (w <= 0 || (pixel >> 24) == 0) {
                continue;
            }
            opaque += w;
            for (int c = 0; c < 3; ++c) {
                sum[c] += w * Channel(pixel, 8 * c);
            }
        }
    }
    if (opaque == 0) {
        return 0;
    }
    const double area = (x1 - x0) * (y1 - y0);
    uint32_t result = static_cast<uint32_t>(std::lround(255 * opaque / area)) << 24;
    for (int c = 0; c < 3; ++c) {
        result |= static_cast<uint32_t>(std::lround(sum[c] / opaque)) << (8 * c);
    }
    return result;
}

} // namespace texture_test
