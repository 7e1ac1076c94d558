#include "planet/blend_problem.h"

#include "texture/dxt1.h"
#include "texture/dxt1_encode.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t StripLength(const TileEdges& edges, TileSide side) {
    return side == TileSide::North || side == TileSide::South ? edges.width : edges.height;
}

// The picture pixel at index i along line 0 of side, in a width x height picture.
int32_t EdgePixel(TileSide side, int32_t i, int32_t width, int32_t height) {
    switch (side) {
    case TileSide::North:
        return i;
    case TileSide::South:
        return (height - 1) * width + i;
    case TileSide::West:
        return i * width;
    case TileSide::East:
        break;
    }
    return i * width + width - 1;
}

bool Opaque(uint32_t pixel) {
    return pixel >> 24 >= ALPHA_OPAQUE_MIN;
}

uint32_t LineZeroPixel(const TileEdges& edges, TileSide side, int32_t i) {
    return edges.strips[static_cast<size_t>(side)][static_cast<size_t>(i)];
}

} // namespace

std::vector<FacingPair> FacingPixels(int32_t length, EdgeSpan span, int32_t otherLength,
                                     EdgeSpan otherSpan) {
    std::vector<FacingPair> pairs;
    // Positions along the tile's edge as fractions of it, the neighbour's
    // mapped onto them through the shared span.
    const double scale = (span.end - span.start) / (otherSpan.end - otherSpan.start);
    const double mineSize = 1.0 / length;
    const double theirSize = scale / otherLength;
    const double longer = std::max(mineSize, theirSize);
    const auto toTheirs = [&](double u) { return otherSpan.start + (u - span.start) / scale; };
    const auto toMine = [&](double v) { return span.start + (v - otherSpan.start) * scale; };
    const int32_t firstMine = std::max(0, static_cast<int32_t>(std::floor(span.start * length)));
    const int32_t lastMine = std::min(length, static_cast<int32_t>(std::ceil(span.end * length)));
    for (int32_t i = firstMine; i < lastMine; ++i) {
        const double a = std::max(i * mineSize, span.start);
        const double b = std::min((i + 1) * mineSize, span.end);
        const int32_t firstTheirs =
            std::max(0, static_cast<int32_t>(std::floor(toTheirs(a) * otherLength)));
        const int32_t lastTheirs =
            std::min(otherLength, static_cast<int32_t>(std::ceil(toTheirs(b) * otherLength)));
        for (int32_t j = firstTheirs; j < lastTheirs; ++j) {
            const double overlap = std::min(b, toMine(static_cast<double>(j + 1) / otherLength)) -
                                   std::max(a, toMine(static_cast<double>(j) / otherLength));
            // Rounding leaves slivers where pixel borders meet.
            if (overlap > 1e-6 * longer) {
                pairs.push_back({i, j, static_cast<float>(std::min(1.0, overlap / longer))});
            }
        }
    }
    return pairs;
}

std::vector<BlendAnchor> RegionAnchors(const std::vector<RegionTile>& tiles,
                                       const AnchorEdges& anchorEdges) {
    std::vector<BlendAnchor> anchors;
    for (size_t g = 0; g < tiles.size(); ++g) {
        const TileEdges& own = *tiles[g].edges;
        for (const TileNeighbour& neighbour : TileNeighbours(tiles[g].tile)) {
            const TileEdges* other = anchorEdges(neighbour.tile);
            if (other == nullptr) {
                continue;
            }
            const TileSide facing = OppositeSide(neighbour.side);
            for (const FacingPair& pair :
                 FacingPixels(StripLength(own, neighbour.side), neighbour.span,
                              StripLength(*other, facing), neighbour.otherSpan)) {
                const uint32_t theirs = LineZeroPixel(*other, facing, pair.theirs);
                if (!Opaque(theirs) || !Opaque(LineZeroPixel(own, neighbour.side, pair.mine))) {
                    continue; // no pull towards transparent black, none on a transparent pixel
                }
                BlendAnchor anchor;
                anchor.grid = static_cast<int32_t>(g);
                anchor.pixel = EdgePixel(neighbour.side, pair.mine, own.width, own.height);
                anchor.weight = pair.weight;
                anchor.value = {static_cast<float>((theirs >> 16) & 0xFF),
                                static_cast<float>((theirs >> 8) & 0xFF),
                                static_cast<float>(theirs & 0xFF)};
                anchors.push_back(anchor);
            }
        }
    }
    return anchors;
}

std::vector<BlendLink> RegionLinks(const std::vector<RegionTile>& tiles) {
    std::vector<BlendLink> links;
    const auto gridOf = [&](int32_t tile) {
        for (size_t g = 0; g < tiles.size(); ++g) {
            if (tiles[g].tile == tile) {
                return static_cast<int32_t>(g);
            }
        }
        return int32_t{-1};
    };
    for (size_t g = 0; g < tiles.size(); ++g) {
        const TileEdges& own = *tiles[g].edges;
        for (const TileNeighbour& neighbour : TileNeighbours(tiles[g].tile)) {
            const int32_t other = gridOf(neighbour.tile);
            if (other < 0 || neighbour.tile < tiles[g].tile) {
                continue; // outside the region, or the seam is linked from the other side
            }
            const TileEdges& theirs = *tiles[static_cast<size_t>(other)].edges;
            const TileSide facing = OppositeSide(neighbour.side);
            for (const FacingPair& pair :
                 FacingPixels(StripLength(own, neighbour.side), neighbour.span,
                              StripLength(theirs, facing), neighbour.otherSpan)) {
                links.push_back({static_cast<int32_t>(g),
                                 EdgePixel(neighbour.side, pair.mine, own.width, own.height), other,
                                 EdgePixel(facing, pair.theirs, theirs.width, theirs.height),
                                 pair.weight});
            }
        }
    }
    return links;
}

BlendGrid GridOfImage(const uint8_t* image) {
    BlendGrid grid;
    grid.width = TILE_PICTURE_SIDE;
    grid.height = TILE_PICTURE_SIDE;
    const size_t count = static_cast<size_t>(grid.width) * grid.height;
    std::vector<uint32_t> pixels(count);
    DecodeTileImage(image, pixels.data());
    grid.guide.resize(count * BLEND_CHANNELS);
    grid.free.resize(count);
    for (size_t p = 0; p < count; ++p) {
        const uint32_t pixel = pixels[p];
        grid.free[p] = Opaque(pixel) ? 1 : 0;
        grid.guide[p * 3] = static_cast<float>((pixel >> 16) & 0xFF);
        grid.guide[p * 3 + 1] = static_cast<float>((pixel >> 8) & 0xFF);
        grid.guide[p * 3 + 2] = static_cast<float>(pixel & 0xFF);
    }
    return grid;
}

void EncodeSolvedGrid(const BlendGrid& grid, const std::vector<float>& solved, uint8_t* image) {
    const size_t count = static_cast<size_t>(grid.width) * grid.height;
    std::vector<uint32_t> pixels(count, TRANSPARENT_BLACK);
    // Clamped first, so that adding a half and truncating rounds to nearest
    // (without the library call that std::lround is).
    const auto level = [](float value) {
        return static_cast<uint32_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
    };
    for (size_t p = 0; p < count; ++p) {
        if (grid.free[p]) {
            pixels[p] = 0xFF000000u | level(solved[p * 3]) << 16 | level(solved[p * 3 + 1]) << 8 |
                        level(solved[p * 3 + 2]);
        }
    }
    EncodeTileImage(pixels.data(), image);
}
