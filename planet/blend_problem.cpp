/*
 * Turns tiles and their edge strips into the grids, links and anchors of a gradient-domain
 * problem, and solved colours back into an image. GridOfImage makes the grids, while RegionLinks
 * and RegionAnchors walk the tiles' neighbours and pair edge pixels through FacingPixels.
 * FitGuides changes the guides in place, and ContinuedAnchors reads the guides as they then stand,
 * so it belongs after the fit. Grid i must belong to tiles[i] throughout, because links and
 * anchors name their grid by that index.
 */
#include "planet/blend_problem.h"

#include "texture/dxt1.h"
#include "texture/dxt1_encode.h"

#include <algorithm>
#include <cmath>

namespace {

// North and south strips run along the picture's width, west and east strips along its height.
int32_t StripLength(const TileEdges& edges, TileSide side) {
    return side == TileSide::North || side == TileSide::South ? edges.width : edges.height;
}

// The picture pixel at index i along line 0 of side, in a width x height picture.
int32_t EdgePixel(TileSide side, int32_t i, int32_t width, int32_t height) {
    // Pixels are numbered row by row from the north-west corner. In a 256 x 256 picture, i = 3 on
    // the south side is 255 * 256 + 3 = 65283, and i = 2 on the east side is 2 * 256 + 255 = 767.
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

// Alpha is the top byte, and the shift binds tighter than the comparison.
bool Opaque(uint32_t pixel) {
    return pixel >> 24 >= ALPHA_OPAQUE_MIN;
}

// Pixel i of line `line` of a strip; a line the strip does not hold counts
// as transparent.
uint32_t LinePixel(const TileEdges& edges, TileSide side, int32_t line, int32_t i) {
    if (line >= edges.depth) {
        return TRANSPARENT_BLACK;
    }
    const int32_t length = StripLength(edges, side);
    return edges.strips[static_cast<size_t>(side)][static_cast<size_t>(line) * length + i];
}

// The channel order, from bits 16 to 23 down to bits 0 to 7, is the one GridOfImage uses for the
// guide. FitGuides and ContinuedAnchors compare the two channel by channel, so both must change
// together.
std::array<float, 3> Colour(uint32_t pixel) {
    return {static_cast<float>((pixel >> 16) & 0xFF), static_cast<float>((pixel >> 8) & 0xFF),
            static_cast<float>(pixel & 0xFF)};
}

// The pixel one step inwards from an edge pixel of side.
int32_t InwardPixel(TileSide side, int32_t pixel, int32_t width) {
    // A row up or down is width pixels away: south pixel 65283 of a picture 256 wide leads to
    // 65027.
    switch (side) {
    case TileSide::North:
        return pixel + width;
    case TileSide::South:
        return pixel - width;
    case TileSide::West:
        return pixel + 1;
    case TileSide::East:
        break;
    }
    return pixel - 1;
}

// The guide holds three floats per pixel, interleaved.
float GuideAt(const std::vector<BlendGrid>& grids, int32_t grid, int32_t pixel, size_t channel) {
    return grids[static_cast<size_t>(grid)].guide[static_cast<size_t>(pixel) * 3 + channel];
}

} // namespace

// Walks the tile's pixels within the shared span and, for each, the neighbour's pixels that may
// lie under it. With 256 pixels on both edges, span 0..1 facing 0..0.5, scale is 2 and each
// neighbour pixel covers two of the tile's: the pairs begin (0, 0), (1, 0), (2, 1), each of weight
// 0.5.
std::vector<FacingPair> FacingPixels(int32_t length, EdgeSpan span, int32_t otherLength,
                                     EdgeSpan otherSpan) {
    std::vector<FacingPair> pairs;
    // Positions along the tile's edge as fractions of it, the neighbour's
    // mapped onto them through the shared span.
    const double scale = (span.end - span.start) / (otherSpan.end - otherSpan.start);
    const double mineSize = 1.0 / length;
    // The neighbour's pixel size measured in fractions of the tile's edge, so that it can be
    // compared with mineSize.
    const double theirSize = scale / otherLength;
    const double longer = std::max(mineSize, theirSize);
    // The two mappings are inverses of each other; both spans must have a length above zero, as
    // scale divides by one and is itself a divisor.
    const auto toTheirs = [&](double u) { return otherSpan.start + (u - span.start) / scale; };
    const auto toMine = [&](double v) { return span.start + (v - otherSpan.start) * scale; };
    // Rounded outwards to take in pixels the span only partly covers, then limited to the pixels
    // that exist.
    const int32_t firstMine = std::max(0, static_cast<int32_t>(std::floor(span.start * length)));
    const int32_t lastMine = std::min(length, static_cast<int32_t>(std::ceil(span.end * length)));
    for (int32_t i = firstMine; i < lastMine; ++i) {
        // The part of pixel i inside the span, from a to b.
        const double a = std::max(i * mineSize, span.start);
        const double b = std::min((i + 1) * mineSize, span.end);
        // Rounding outwards may add a neighbour pixel that merely touches a or b; the overlap test
        // below drops it.
        const int32_t firstTheirs =
            std::max(0, static_cast<int32_t>(std::floor(toTheirs(a) * otherLength)));
        const int32_t lastTheirs =
            std::min(otherLength, static_cast<int32_t>(std::ceil(toTheirs(b) * otherLength)));
        for (int32_t j = firstTheirs; j < lastTheirs; ++j) {
            const double overlap = std::min(b, toMine(static_cast<double>(j + 1) / otherLength)) -
                                   std::max(a, toMine(static_cast<double>(j) / otherLength));
            // Rounding leaves slivers where pixel borders meet.
            if (overlap > 1e-6 * longer) {
                // The division may come out a hair above 1 for pixels of equal size, hence the
                // cap.
                pairs.push_back({i, j, static_cast<float>(std::min(1.0, overlap / longer))});
            }
        }
    }
    return pairs;
}

// The four vectors of the result run in parallel: entry i of each describes the same pair, so they
// must grow together. One edge pixel can have several anchors, when it faces several smaller
// pixels or sits in a corner. anchorEdges has to give null for tiles of the region itself, or
// their seams would be anchored as well as linked.
BorderAnchors RegionAnchors(const std::vector<RegionTile>& tiles, const AnchorEdges& anchorEdges) {
    BorderAnchors border;
    for (size_t g = 0; g < tiles.size(); ++g) {
        const TileEdges& own = *tiles[g].edges;
        for (const TileNeighbour& neighbour : TileNeighbours(tiles[g].tile)) {
            const TileEdges* other = anchorEdges(neighbour.tile);
            if (other == nullptr) {
                continue;
            }
            // The neighbour is read from its own side: what lies beyond a tile's north edge is the
            // neighbour's south strip.
            const TileSide facing = OppositeSide(neighbour.side);
            for (const FacingPair& pair :
                 FacingPixels(StripLength(own, neighbour.side), neighbour.span,
                              StripLength(*other, facing), neighbour.otherSpan)) {
                const uint32_t theirs = LinePixel(*other, facing, 0, pair.theirs);
                if (!Opaque(theirs) || !Opaque(LinePixel(own, neighbour.side, 0, pair.mine))) {
                    continue; // no pull towards transparent black, none on a transparent pixel
                }
                BlendAnchor anchor;
                anchor.grid = static_cast<int32_t>(g);
                anchor.pixel = EdgePixel(neighbour.side, pair.mine, own.width, own.height);
                anchor.weight = pair.weight;
                anchor.value = Colour(theirs);
                border.anchors.push_back(anchor);
                const uint32_t next = LinePixel(*other, facing, 1, pair.theirs);
                const std::array<float, 3> beyond = Colour(next);
                border.steps.push_back({anchor.value[0] - beyond[0], anchor.value[1] - beyond[1],
                                        anchor.value[2] - beyond[2]});
                border.stepKnown.push_back(Opaque(next) ? 1 : 0);
                border.inward.push_back(InwardPixel(neighbour.side, anchor.pixel, own.width));
            }
        }
    }
    return border;
}

// One gain and offset per channel serves all grids together, so differences between tiles of the
// region are scaled but not evened out one by one. The border must hold at least one anchor,
// because the means are divided by the sum of the weights.
void FitGuides(std::vector<BlendGrid>& grids, const BorderAnchors& border) {
    for (size_t c = 0; c < BLEND_CHANNELS; ++c) {
        double weights = 0;
        double sumGuide = 0;
        double sumFacing = 0;
        for (const BlendAnchor& anchor : border.anchors) {
            weights += anchor.weight;
            sumGuide += anchor.weight * GuideAt(grids, anchor.grid, anchor.pixel, c);
            sumFacing += anchor.weight * anchor.value[c];
        }
        const double meanGuide = sumGuide / weights;
        const double meanFacing = sumFacing / weights;
        double spreadGuide = 0;
        double spreadFacing = 0;
        for (const BlendAnchor& anchor : border.anchors) {
            const double g = GuideAt(grids, anchor.grid, anchor.pixel, c) - meanGuide;
            const double f = anchor.value[c] - meanFacing;
            spreadGuide += anchor.weight * g * g;
            spreadFacing += anchor.weight * f * f;
        }
        // Below a spread of 3 levels a gain is guesswork (flat sea, ice).
        const double least = 9 * weights;
        // The spreads are weighted sums of squares, so 9 * weights stands for a standard deviation
        // of 3. A guide variance of 100 facing one of 225 gives sqrt(2.25) = 1.5; facing 900 it
        // would give 3 and is held to 2.
        const double gain = spreadGuide < least || spreadFacing < least
                                ? 1.0
                                : std::clamp(std::sqrt(spreadFacing / spreadGuide), 0.5, 2.0);
        // Maps the guide's mean exactly onto the facing mean: means 80 and 100 with gain 1.5 give
        // offset -20, and 1.5 * 80 - 20 = 100.
        const double offset = meanFacing - gain * meanGuide;
        for (BlendGrid& grid : grids) {
            // Applies to every pixel, not just the edges. Values may leave 0..255 here;
            // EncodeSolvedGrid clamps after the solve.
            for (size_t p = 0; p < grid.free.size(); ++p) {
                float& value = grid.guide[p * 3 + c];
                value = static_cast<float>(gain * value + offset);
            }
        }
    }
}

// Works on a copy of the anchors, so border keeps the plain facing colours.
std::vector<BlendAnchor> ContinuedAnchors(const std::vector<BlendGrid>& grids,
                                          const BorderAnchors& border) {
    std::vector<BlendAnchor> anchors = border.anchors;
    for (size_t i = 0; i < anchors.size(); ++i) {
        BlendAnchor& anchor = anchors[i];
        const BlendGrid& grid = grids[static_cast<size_t>(anchor.grid)];
        // A transparent inward pixel has no colour to take a step from.
        const bool insideKnown = grid.free[static_cast<size_t>(border.inward[i])] != 0;
        for (size_t c = 0; c < BLEND_CHANNELS; ++c) {
            // Steps in the one direction, into the tile: the neighbour's last
            // (line 1 to line 0) and the tile's first (line 0 to line 1).
            const float inside = GuideAt(grids, anchor.grid, border.inward[i], c) -
                                 GuideAt(grids, anchor.grid, anchor.pixel, c);
            const float outside = border.steps[i][c];
            // Stays 0 when neither side's step is known, which leaves the facing colour as the
            // value. With a facing colour of 100, outside +4 and inside +2, the step is 3 and the
            // value 103.
            float step = 0;
            if (insideKnown && border.stepKnown[i]) {
                step = (inside + outside) / 2;
            } else if (insideKnown || border.stepKnown[i]) {
                step = insideKnown ? inside : outside;
            }
            anchor.value[c] += step;
        }
    }
    return anchors;
}

// Unlike RegionAnchors this tests no opacity: links to transparent pixels are made too, and the
// grids' free flags mark those pixels.
std::vector<BlendLink> RegionLinks(const std::vector<RegionTile>& tiles) {
    std::vector<BlendLink> links;
    // The tile's index in the region, which is also its grid's index, or -1 for a tile outside.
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

// Colours of transparent pixels go into the guide as decoded; only free tells them apart.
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

// solved must hold three floats per pixel in the guide's channel order, and the grid must have a
// tile picture's size, as the encoder is given none.
void EncodeSolvedGrid(const BlendGrid& grid, const std::vector<float>& solved, uint8_t* image) {
    const size_t count = static_cast<size_t>(grid.width) * grid.height;
    std::vector<uint32_t> pixels(count, TRANSPARENT_BLACK);
    // Clamped first, so that adding a half and truncating rounds to nearest
    // (without the library call that std::lround is).
    const auto level = [](float value) {
        // 254.6 becomes 255.1 and then 255, and -3 becomes 0. The upper clamp also keeps a level
        // within its eight bits; a 256 would spill into the next channel.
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
