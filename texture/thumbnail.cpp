#include "texture/thumbnail.h"

#include "fileio/little_endian.h"
#include "texture/dxt1.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// Along one axis, coordinates are scaled so that source pixel s covers
// [s * target, (s + 1) * target) and target pixel t covers
// [t * source, (t + 1) * source): every overlap is a whole number, and the
// weights of one target pixel add up to source.
//
// The groups of one block column (or row): for each target pixel and weight,
// which of the block's four pixel columns (bit k for column k) give it.
struct AxisGroup {
    int32_t target;
    uint32_t weight;
    uint32_t columns; // bit k: pixel column k of the block
};

std::vector<AxisGroup> BlockGroups(int64_t block, int64_t source, int64_t target) {
    std::vector<AxisGroup> groups;
    for (int32_t k = 0; k < 4; ++k) {
        const int64_t begin = (block * 4 + k) * target;
        const int64_t end = begin + target;
        for (int64_t t = begin / source; t * source < end; ++t) {
            const auto weight = static_cast<uint32_t>(std::min(end, (t + 1) * source) -
                                                      std::max(begin, t * source));
            const auto same = std::find_if(groups.begin(), groups.end(), [&](const AxisGroup& g) {
                return g.target == t && g.weight == weight;
            });
            if (same != groups.end()) {
                same->columns |= 1u << k;
            } else {
                groups.push_back({static_cast<int32_t>(t), weight, 1u << k});
            }
        }
    }
    return groups;
}

// The same for an axis taken at block granularity: the block is one area of
// its mean, and all four of its pixel columns share each target's weight.
// Weights are in units of the block grid, source / 4 of them per target pixel,
// times the four columns: the same totals as pixel granularity.
std::vector<AxisGroup> CoarseBlockGroups(int64_t block, int64_t blocks, int64_t target) {
    std::vector<AxisGroup> groups;
    const int64_t begin = block * target;
    const int64_t end = begin + target;
    for (int64_t t = begin / blocks; t * blocks < end; ++t) {
        const auto weight =
            static_cast<uint32_t>(std::min(end, (t + 1) * blocks) - std::max(begin, t * blocks));
        groups.push_back({static_cast<int32_t>(t), weight, 0xF});
    }
    return groups;
}

std::vector<AxisGroup> AxisGroups(int64_t block, int64_t source, int64_t target) {
    return target <= source / 4 ? CoarseBlockGroups(block, source / 4, target)
                                : BlockGroups(block, source, target);
}

// The bits of the index word of the pixel columns (x) or rows (y) in a set.
uint32_t ColumnMask(uint32_t columns) {
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        mask |= (columns >> k & 1) ? 0x03030303u << (2 * k) : 0;
    }
    return mask;
}
uint32_t RowMask(uint32_t rows) {
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        mask |= (rows >> k & 1) ? 0xFFu << (8 * k) : 0;
    }
    return mask;
}

// Colour sums are kept as two 64-bit words of two 32-bit fields each, red and
// green in one, blue and opaque weight in the other, so one multiplication
// scales two channels. Every field stays below 2^32: a target pixel's weights
// add up to the picture's 65536 pixels, times the scale of 6 below and at most
// 255 per channel.
struct Sum {
    uint64_t redGreen = 0;
    uint64_t blueOpaque = 0;
};

constexpr uint64_t Pack(uint32_t low, uint32_t high) {
    return uint64_t{low} | uint64_t{high} << 32;
}

// A block's pixel sum without decoding its pixels. With the interpolated
// colours taken unrounded, a four-colour block's pixels add up to
// (a * colour0 + b * colour1) / 3, where each pixel adds to a and b by its
// index: 3 and 0, 0 and 3, 2 and 1, 1 and 2. A three-colour block's opaque
// pixels add up to (a * colour0 + b * colour1) / 2: 2 and 0, 0 and 2, 1 and 1,
// and index 3 adds no colour and no coverage. Both are kept six times over, so
// they share one scale; leaving the rounding of the interpolated colours out
// moves a block's sum by at most a third of a level per pixel, less than the
// last rounding of an average.
//
// A table gives, for the four indices of one byte of the index word, a, b and
// the opaque pixels (all times six) in the bytes of one word; four lookups add
// up without carries. Index 0 counts the same in both modes, 6, 0 and 6, so
// pixels masked out of a part (read as index 0) are taken out the same way.
constexpr uint32_t SUM_SCALE = 6;

constexpr uint32_t IndexWeight(bool fourColour, uint32_t index) {
    constexpr uint32_t FOUR[4][2] = {{3, 0}, {0, 3}, {2, 1}, {1, 2}};
    constexpr uint32_t THREE[4][2] = {{2, 0}, {0, 2}, {1, 1}, {0, 0}};
    if (fourColour) {
        return 2 * FOUR[index][0] | 2 * FOUR[index][1] << 8 | SUM_SCALE << 16;
    }
    return 3 * THREE[index][0] | 3 * THREE[index][1] << 8 | (index == 3 ? 0 : SUM_SCALE) << 16;
}
constexpr uint32_t MASKED_PIXEL = IndexWeight(true, 0);
static_assert(MASKED_PIXEL == IndexWeight(false, 0));

using IndexWeightTable = std::array<uint32_t, 256>;

constexpr std::array<IndexWeightTable, 2> MakeIndexWeights() {
    std::array<IndexWeightTable, 2> tables{};
    for (uint32_t mode = 0; mode < 2; ++mode) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            for (int p = 0; p < 4; ++p) {
                tables[mode][byte] += IndexWeight(mode == 1, (byte >> (2 * p)) & 3);
            }
        }
    }
    return tables;
}
// [0] three-colour blocks, [1] four-colour blocks.
constexpr std::array<IndexWeightTable, 2> INDEX_WEIGHTS = MakeIndexWeights();

// The mask of a part that holds all 16 pixels of its block.
constexpr uint32_t WHOLE_BLOCK = 0xFFFFFFFF;

// 565 channels widened by repeating their top bits, already in their fields.
struct WidenTables {
    uint64_t red[32];   // Pack(r, 0)
    uint64_t green[64]; // Pack(0, g)
    uint64_t blue[32];  // Pack(b, 0)
};

constexpr WidenTables MakeWidenTables() {
    WidenTables tables{};
    for (uint32_t v = 0; v < 32; ++v) {
        tables.red[v] = Pack((v << 3) | (v >> 2), 0);
        tables.blue[v] = Pack((v << 3) | (v >> 2), 0);
    }
    for (uint32_t v = 0; v < 64; ++v) {
        tables.green[v] = Pack(0, (v << 2) | (v >> 4));
    }
    return tables;
}
constexpr WidenTables WIDEN = MakeWidenTables();

struct BlockColours {
    uint64_t redGreen0;
    uint64_t redGreen1;
    uint64_t blue0;
    uint64_t blue1;
    const IndexWeightTable* weights;
};

BlockColours ReadColours(const uint8_t* block) {
    const uint32_t colour0 = ReadLittleUint16(block);
    const uint32_t colour1 = ReadLittleUint16(block + 2);
    return {WIDEN.red[colour0 >> 11] | WIDEN.green[(colour0 >> 5) & 0x3F],
            WIDEN.red[colour1 >> 11] | WIDEN.green[(colour1 >> 5) & 0x3F],
            WIDEN.blue[colour0 & 0x1F], WIDEN.blue[colour1 & 0x1F],
            &INDEX_WEIGHTS[colour0 > colour1 ? 1 : 0]};
}

// The scaled sums of the chosen pixels of a block, pixels of them; the
// others read as index 0 and are taken out again.
inline Sum PartSum(const BlockColours& colours, uint32_t chosen, uint32_t pixels) {
    const IndexWeightTable& table = *colours.weights;
    const uint32_t w = table[chosen & 0xFF] + table[(chosen >> 8) & 0xFF] +
                       table[(chosen >> 16) & 0xFF] + table[chosen >> 24] -
                       (16 - pixels) * MASKED_PIXEL;
    const uint32_t a = w & 0xFF;
    const uint32_t b = (w >> 8) & 0xFF;
    const uint32_t opaque = w >> 16;
    return {a * colours.redGreen0 + b * colours.redGreen1,
            a * colours.blue0 + b * colours.blue1 + (uint64_t{opaque} << 32)};
}

uint32_t Average(const Sum& sum, uint32_t totalWeight) {
    const auto opaque = static_cast<uint32_t>(sum.blueOpaque >> 32);
    if (opaque == 0) {
        return TRANSPARENT_BLACK;
    }
    const uint32_t half = opaque / 2;
    const auto alpha =
        static_cast<uint32_t>((uint64_t{opaque} * 255 + totalWeight / 2) / totalWeight);
    const uint32_t r = (static_cast<uint32_t>(sum.redGreen) + half) / opaque;
    const uint32_t g = (static_cast<uint32_t>(sum.redGreen >> 32) + half) / opaque;
    const uint32_t b = (static_cast<uint32_t>(sum.blueOpaque) + half) / opaque;
    return alpha << 24 | r << 16 | g << 8 | b;
}

} // namespace

ThumbnailPlan MakeThumbnailPlan(PictureSize picture, int32_t width, int32_t height) {
    ThumbnailPlan plan;
    plan.picture = picture;
    plan.width = width;
    plan.height = height;
    const int32_t blocksWide = picture.width / 4;
    const int32_t blocksHigh = picture.height / 4;
    std::vector<std::vector<AxisGroup>> columnGroups;
    for (int32_t bx = 0; bx < blocksWide; ++bx) {
        columnGroups.push_back(AxisGroups(bx, picture.width, width));
    }
    for (int32_t by = 0; by < blocksHigh; ++by) {
        const std::vector<AxisGroup> rowGroups = AxisGroups(by, picture.height, height);
        for (int32_t bx = 0; bx < blocksWide; ++bx) {
            plan.blockFirst.push_back(static_cast<uint32_t>(plan.parts.size()));
            for (const AxisGroup& row : rowGroups) {
                for (const AxisGroup& column : columnGroups[bx]) {
                    plan.parts.push_back({static_cast<uint32_t>(row.target * width + column.target),
                                          RowMask(row.columns) & ColumnMask(column.columns),
                                          row.weight * column.weight,
                                          static_cast<uint32_t>(std::popcount(row.columns) *
                                                                std::popcount(column.columns))});
                }
            }
        }
    }
    plan.blockFirst.push_back(static_cast<uint32_t>(plan.parts.size()));
    return plan;
}

void MakeThumbnail(const uint8_t* image, const ThumbnailPlan& plan, uint32_t* out) {
    std::vector<Sum> sums(static_cast<size_t>(plan.width) * plan.height);
    const uint8_t* block = image + TILE_HEADER_BYTES;
    const ThumbnailPlan::Part* part = plan.parts.data();
    for (size_t n = 0; n < TILE_BLOCK_COUNT; ++n, block += DXT1_BLOCK_BYTES) {
        const BlockColours colours = ReadColours(block);
        const uint32_t indices = ReadLittleUint32(block + 4);
        // Most parts hold the whole block: its sum is worked out once.
        const Sum whole = PartSum(colours, indices, 16);
        const ThumbnailPlan::Part* end = plan.parts.data() + plan.blockFirst[n + 1];
        for (; part != end; ++part) {
            const Sum partSum = part->mask == WHOLE_BLOCK
                                    ? whole
                                    : PartSum(colours, indices & part->mask, part->pixels);
            Sum& sum = sums[part->target];
            sum.redGreen += part->weight * partSum.redGreen;
            sum.blueOpaque += part->weight * partSum.blueOpaque;
        }
    }
    const uint32_t totalWeight = SUM_SCALE * static_cast<uint32_t>(plan.picture.width) *
                                 static_cast<uint32_t>(plan.picture.height);
    for (size_t i = 0; i < sums.size(); ++i) {
        out[i] = Average(sums[i], totalWeight);
    }
}

void MakeThumbnail(const uint8_t* image, int32_t width, int32_t height, uint32_t* out) {
    MakeThumbnail(image, MakeThumbnailPlan(TilePictureSize(ReadDdsHeader(image)), width, height),
                  out);
}

bool PlanMatches(const ThumbnailPlan& plan, PictureSize picture, int32_t width, int32_t height) {
    return plan.picture.width == picture.width && plan.picture.height == picture.height &&
           plan.width == width && plan.height == height;
}

const ThumbnailPlan& PlanFor(ThumbnailPlans& plans, PictureSize picture, int32_t width,
                             int32_t height) {
    for (const ThumbnailPlan& plan : plans) {
        if (PlanMatches(plan, picture, width, height)) {
            return plan;
        }
    }
    plans.push_back(MakeThumbnailPlan(picture, width, height));
    return plans.back();
}
