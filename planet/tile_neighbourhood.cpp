/*
 * Builds the viewer's picture in layers: background everywhere, then the tile, then one band
 * segment for each neighbour. A neighbour's image is read into a shared buffer, cut down to its
 * edge strips, resampled to the length of the shared span and blended over the checkerboard.
 * Whatever no layer reaches stays background.
 */
#include "planet/tile_neighbourhood.h"

#include "grid/tile_neighbours.h"
#include "planet/tile_edges.h"
#include "texture/dxt1.h"
#include "texture/tile_facts.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

struct Point {
    int32_t x;
    int32_t y;
};

// Where sample `along` of band line `line` on a side lies in the picture:
// line 0 beside the tile, the next ones further out.
Point BandPixel(const Neighbourhood& picture, TileSide side, int32_t along, int32_t line) {
    const int32_t inset = NEIGHBOURHOOD_INSET;
    switch (side) {
    case TileSide::North:
        return {inset + along, NEIGHBOUR_BAND - 1 - line};
    case TileSide::South:
        return {inset + along, inset + picture.tile.height + NEIGHBOUR_GAP + line};
    case TileSide::East:
        return {inset + picture.tile.width + NEIGHBOUR_GAP + line, inset + along};
    case TileSide::West:
        break;
    }
    return {NEIGHBOUR_BAND - 1 - line, inset + along};
}

// A premultiplied sample (R, G, B, A floats in 0..255) over an opaque pixel.
uint32_t SampleOver(const float* sample, uint32_t under) {
    // The colour is already multiplied by alpha, so only the pixel under it is scaled. Red 128 at
    // alpha 128 over white gives 128 + 127 = 255 in red and 127 in green and blue.
    const float rest = 1.0f - sample[3] / 255.0f;
    uint32_t out = 0xFF000000;
    for (int32_t c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const float value = sample[c] + static_cast<float>((under >> shift) & 0xFF) * rest;
        // Clamped because a value above 255 would spill into the next channel's bits.
        out |= static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L)) << shift;
    }
    return out;
}

// One neighbour's part of its side's band; edges null when it is absent.
void DrawNeighbour(Neighbourhood& picture, const TileNeighbour& n, const TileEdges* edges) {
    const bool alongWidth = n.side == TileSide::North || n.side == TileSide::South;
    const int32_t length = alongWidth ? picture.tile.width : picture.tile.height;
    // Both ends are rounded and the count is their difference, so neighbours whose spans meet at
    // one fraction also meet at one pixel: at length 256, 1/3 is pixel 85 for both.
    const auto from = static_cast<int32_t>(std::lround(n.span.start * length));
    const auto to = static_cast<int32_t>(std::lround(n.span.end * length));
    const int32_t count = to - from;
    // A span too short to cover a pixel has nothing to draw, and a count of 0 would divide by zero
    // below.
    if (count <= 0) {
        return;
    }
    std::vector<float> samples;
    int32_t lines = 0; // fewer than the band when the neighbour's picture is thin
    if (edges != nullptr) {
        samples = ResampleEdge(*edges, OppositeSide(n.side), n.otherSpan, count, NEIGHBOUR_BAND);
        lines = static_cast<int32_t>(samples.size() / (static_cast<size_t>(count) * 4));
    }
    for (int32_t line = 0; line < NEIGHBOUR_BAND; ++line) {
        for (int32_t i = 0; i < count; ++i) {
            const Point p = BandPixel(picture, n.side, from + i, line);
            const uint32_t under = CheckerAt(p.x, p.y);
            uint32_t& pixel = picture.pixels[static_cast<size_t>(p.y) * picture.width + p.x];
            pixel = line < lines
                        ? SampleOver(&samples[(static_cast<size_t>(line) * count + i) * 4], under)
                        : under;
        }
    }
}

void DrawTile(Neighbourhood& picture, const uint8_t* image) {
    const PictureSize size = picture.tile;
    std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height);
    DecodeTileImage(image, pixels.data());
    // Blended in the tile's own buffer, before the copy, so that the squares start at the tile's
    // corner.
    ComposeOverCheckerboard(pixels, size.width);
    for (int32_t y = 0; y < size.height; ++y) {
        // Copied row by row because the whole picture's rows are longer than the tile's.
        const size_t at =
            static_cast<size_t>(y + NEIGHBOURHOOD_INSET) * picture.width + NEIGHBOURHOOD_INSET;
        std::memcpy(&picture.pixels[at], &pixels[static_cast<size_t>(y) * size.width],
                    static_cast<size_t>(size.width) * sizeof(uint32_t));
    }
}

} // namespace

Neighbourhood ComposeNeighbourhood(const TileRegistry& registry, int32_t tile, const uint8_t* image,
                                   uint32_t background) {
    Neighbourhood picture;
    picture.tile = image != nullptr ? TilePictureSize(ReadDdsHeader(image))
                                    : PictureSize{TILE_IMAGE_SIDE, TILE_IMAGE_SIDE};
    picture.width = picture.tile.width + 2 * NEIGHBOURHOOD_INSET;
    picture.height = picture.tile.height + 2 * NEIGHBOURHOOD_INSET;
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height,
                          0xFF000000 | background);
    // Without an image the centre stays background, but the neighbours are still drawn around it.
    if (image != nullptr) {
        DrawTile(picture, image);
    }
    // The neighbours of one set share its texture file: the reader keeps it open.
    TileImageReader reader;
    std::vector<uint8_t> buffer(TILE_IMAGE_BYTES);
    for (const TileNeighbour& n : TileNeighbours(tile)) {
        // Declared inside the loop so that an unreadable neighbour does not show the strips of the
        // one before.
        std::optional<TileEdges> edges;
        if (ReadTileImage(reader, registry.slots[static_cast<size_t>(n.tile)], buffer.data())) {
            edges = ReadTileEdges(buffer.data(), NEIGHBOUR_BAND);
        }
        DrawNeighbour(picture, n, edges ? &*edges : nullptr);
    }
    return picture;
}
