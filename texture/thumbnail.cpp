#include "texture/thumbnail.h"

#include "texture/dds_header.h"
#include "texture/dxt1.h"
#include "tileset/tile_image.h"

#include <bit>
#include <vector>

namespace {

// Where source pixels land along one axis. Coordinates are scaled so that
// source pixel s covers [s * target, (s + 1) * target) and target pixel t covers
// [t * source, (t + 1) * source): every overlap is a whole number.
struct Span {
    int32_t target;
    uint32_t weight;
};

struct AxisMap {
    std::vector<int32_t> first; // spans of source pixel s: [first[s], first[s + 1])
    std::vector<Span> spans;
    // For each group of 4 source pixels (one block): the target pixel that
    // holds all four whole, or -1 when they straddle.
    std::vector<int32_t> blockTarget;
    uint32_t fullWeight; // the weight of a whole source pixel: target
};

AxisMap MapAxis(int32_t source, int32_t target) {
    AxisMap map;
    map.fullWeight = static_cast<uint32_t>(target);
    map.first.reserve(source + 1);
    for (int64_t s = 0; s < source; ++s) {
        map.first.push_back(static_cast<int32_t>(map.spans.size()));
        const int64_t begin = s * target;
        const int64_t end = begin + target;
        for (int64_t t = begin / source; t * source < end; ++t) {
            const int64_t overlapBegin = std::max(begin, t * source);
            const int64_t overlapEnd = std::min(end, (t + 1) * source);
            map.spans.push_back({static_cast<int32_t>(t), static_cast<uint32_t>(overlapEnd - overlapBegin)});
        }
    }
    map.first.push_back(static_cast<int32_t>(map.spans.size()));
    for (int32_t s = 0; s < source; s += 4) {
        int32_t whole = map.spans[map.first[s]].target;
        for (int32_t k = s; k < s + 4; ++k) {
            const bool single = map.first[k + 1] - map.first[k] == 1 &&
                                map.spans[map.first[k]].target == whole &&
                                map.spans[map.first[k]].weight == map.fullWeight;
            if (!single) {
                whole = -1;
            }
        }
        map.blockTarget.push_back(whole);
    }
    return map;
}

// Weighted sums of one target pixel: colour channels over opaque pixels only,
// and the covered weight of opaque pixels. All of one pixel's weights add up to
// 65536 (source width times source height), so 32 bits hold 255 times that.
struct Sum {
    uint32_t b = 0;
    uint32_t g = 0;
    uint32_t r = 0;
    uint32_t opaque = 0;
};

void Add(Sum& sum, uint32_t pixel, uint32_t weight) {
    if ((pixel >> 24) == 0) {
        return;
    }
    sum.b += weight * (pixel & 0xFF);
    sum.g += weight * ((pixel >> 8) & 0xFF);
    sum.r += weight * ((pixel >> 16) & 0xFF);
    sum.opaque += weight;
}

uint32_t ReadIndices(const uint8_t* block) {
    return static_cast<uint32_t>(block[4]) | static_cast<uint32_t>(block[5]) << 8 |
           static_cast<uint32_t>(block[6]) << 16 | static_cast<uint32_t>(block[7]) << 24;
}

// A block inside one target pixel: each palette colour times its count.
void AddWholeBlock(Sum& sum, const uint32_t palette[4], uint32_t indices, uint32_t weight) {
    constexpr uint32_t LOW_BITS = 0x55555555;
    const uint32_t low = indices & LOW_BITS;
    const uint32_t high = (indices >> 1) & LOW_BITS;
    const uint32_t count1 = static_cast<uint32_t>(std::popcount(low & ~high));
    const uint32_t count2 = static_cast<uint32_t>(std::popcount(high & ~low));
    const uint32_t count3 = static_cast<uint32_t>(std::popcount(low & high));
    const uint32_t count0 = 16 - count1 - count2 - count3;
    Add(sum, palette[0], weight * count0);
    Add(sum, palette[1], weight * count1);
    Add(sum, palette[2], weight * count2);
    Add(sum, palette[3], weight * count3);
}

uint32_t Average(const Sum& sum, uint32_t totalWeight) {
    if (sum.opaque == 0) {
        return TRANSPARENT_BLACK;
    }
    const uint64_t half = sum.opaque / 2;
    const uint32_t alpha =
        static_cast<uint32_t>((uint64_t{sum.opaque} * 255 + totalWeight / 2) / totalWeight);
    const uint32_t r = static_cast<uint32_t>((sum.r + half) / sum.opaque);
    const uint32_t g = static_cast<uint32_t>((sum.g + half) / sum.opaque);
    const uint32_t b = static_cast<uint32_t>((sum.b + half) / sum.opaque);
    return alpha << 24 | r << 16 | g << 8 | b;
}

} // namespace

void MakeThumbnail(const uint8_t* image, int32_t width, int32_t height, uint32_t* out) {
    const PictureSize size = TilePictureSize(ReadDdsHeader(image));
    const AxisMap xs = MapAxis(size.width, width);
    const AxisMap ys = MapAxis(size.height, height);
    std::vector<Sum> sums(static_cast<size_t>(width) * height);

    const int32_t blocksWide = size.width / 4;
    const uint8_t* block = image + TILE_HEADER_BYTES;
    for (int32_t n = 0; n < static_cast<int32_t>(TILE_BLOCK_COUNT); ++n, block += DXT1_BLOCK_BYTES) {
        const int32_t bx = n % blocksWide;
        const int32_t by = n / blocksWide;
        uint32_t palette[4];
        Dxt1Palette(block, palette);
        const uint32_t indices = ReadIndices(block);
        const int32_t wholeX = xs.blockTarget[bx];
        const int32_t wholeY = ys.blockTarget[by];
        if (wholeX >= 0 && wholeY >= 0) {
            AddWholeBlock(sums[static_cast<size_t>(wholeY) * width + wholeX], palette, indices,
                          xs.fullWeight * ys.fullWeight);
            continue;
        }
        for (int32_t p = 0; p < 16; ++p) {
            const uint32_t pixel = palette[(indices >> (2 * p)) & 3];
            const int32_t sx = bx * 4 + p % 4;
            const int32_t sy = by * 4 + p / 4;
            for (int32_t i = ys.first[sy]; i < ys.first[sy + 1]; ++i) {
                Sum* row = &sums[static_cast<size_t>(ys.spans[i].target) * width];
                for (int32_t k = xs.first[sx]; k < xs.first[sx + 1]; ++k) {
                    Add(row[xs.spans[k].target], pixel, ys.spans[i].weight * xs.spans[k].weight);
                }
            }
        }
    }

    const uint32_t totalWeight = static_cast<uint32_t>(size.width) * static_cast<uint32_t>(size.height);
    for (size_t i = 0; i < sums.size(); ++i) {
        out[i] = Average(sums[i], totalWeight);
    }
}
