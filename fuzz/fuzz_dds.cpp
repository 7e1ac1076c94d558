// Tile images of any header and blocks: the DDS header, DXT1 decoding, the
// block counts, the viewer's facts and picture, the map's thumbnails, and the
// seam check's edge strips and turns. They
// all take a whole 32896-byte image, so the input is its first bytes, the
// rest zeros (and bytes beyond an image are ignored).
#include "fuzz/fuzz_support.h"
#include "grid/tile_grid.h"
#include "planet/tile_edges.h"
#include "registry/tile_registry.h"
#include "texture/dxt1.h"
#include "texture/thumbnail.h"
#include "texture/tile_facts.h"
#include "texture/tile_preview.h"
#include "texture/tile_turn.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr size_t PICTURE_PIXELS = 65536;

int Channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// A one-pixel thumbnail is the mean of the opaque pixels' colours, its alpha
// their share, whatever the picture's layout: checked against the decoded
// picture. The thumbnail's sums leave the interpolated colours unrounded, so
// a channel may be one step off.
void CheckOnePixelThumbnail(const std::vector<uint32_t>& picture, uint32_t thumbnail) {
    uint64_t opaque = 0;
    uint64_t sum[3] = {0, 0, 0};
    for (const uint32_t pixel : picture) {
        if (pixel >> 24 == 0) {
            continue;
        }
        ++opaque;
        for (int c = 0; c < 3; ++c) {
            sum[c] += static_cast<uint64_t>(Channel(pixel, 8 * c));
        }
    }
    if (opaque == 0) {
        fuzz::Check(thumbnail == TRANSPARENT_BLACK, "a transparent picture's thumbnail is too");
        return;
    }
    const uint64_t alpha = (opaque * 255 + PICTURE_PIXELS / 2) / PICTURE_PIXELS;
    fuzz::Check(thumbnail >> 24 == alpha, "thumbnail alpha is the opaque share");
    for (int c = 0; c < 3; ++c) {
        const auto mean = static_cast<int>((sum[c] + opaque / 2) / opaque);
        fuzz::Check(std::abs(Channel(thumbnail, 8 * c) - mean) <= 1,
                    "thumbnail colour is the mean of the opaque pixels");
    }
}

// The strips hold the decoded picture's border lines; the strips of a turned
// image are the turned strips, whatever the picture's layout.
void CheckEdges(const std::vector<uint8_t>& image, const std::vector<uint32_t>& pixels,
                PictureSize picture) {
    const TileEdges edges = ReadTileEdges(image.data());
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    for (int32_t line = 0; line < edges.depth; ++line) {
        for (int32_t x = 0; x < w; ++x) {
            fuzz::Check(edges.strips[0][static_cast<size_t>(line) * w + x] ==
                                pixels[static_cast<size_t>(line) * w + x] &&
                            edges.strips[2][static_cast<size_t>(line) * w + x] ==
                                pixels[static_cast<size_t>(h - 1 - line) * w + x],
                        "north and south strips are the picture's rows");
        }
        for (int32_t y = 0; y < h; ++y) {
            fuzz::Check(edges.strips[3][static_cast<size_t>(line) * h + y] ==
                                pixels[static_cast<size_t>(y) * w + line] &&
                            edges.strips[1][static_cast<size_t>(line) * h + y] ==
                                pixels[static_cast<size_t>(y) * w + w - 1 - line],
                        "west and east strips are the picture's columns");
        }
    }
    // The seam check's first look decodes only the lines it compares, into
    // strips that held another tile's.
    TileEdges compared = ReadTileEdges(image.data());
    for (auto& strip : compared.strips) {
        std::fill(strip.begin(), strip.end(), 0x12345678u);
    }
    ReadTileEdgesInto(image.data(), EDGE_DEPTH, compared, EdgeLines::Compared);
    for (size_t side = 0; side < 4; ++side) {
        const size_t length = edges.strips[side].size() / static_cast<size_t>(edges.depth);
        for (int32_t line = 0; line < edges.depth; ++line) {
            if (line == 0 || line >= FirstInsideLine(edges.depth)) {
                const size_t at = static_cast<size_t>(line) * length;
                fuzz::Check(std::equal(&edges.strips[side][at], &edges.strips[side][at] + length,
                                       &compared.strips[side][at]),
                            "the compared lines are read as in a whole read");
            }
        }
    }
    std::vector<uint8_t> turned(TILE_IMAGE_BYTES);
    for (int32_t t = 1; t < TILE_TURN_COUNT; ++t) {
        const auto turn = static_cast<TileTurn>(t);
        TurnTileImage(image.data(), turn, turned.data());
        const TileEdges direct = ReadTileEdges(turned.data());
        const TileEdges fromStrips = TurnEdges(edges, turn);
        // A header that is not a tile DXT1 header keeps its 256 x 256 layout.
        if (direct.width == fromStrips.width && direct.depth == fromStrips.depth) {
            fuzz::Check(direct.strips == fromStrips.strips, "turned strips are the strips turned");
        }
    }
    const std::vector<float> samples = ResampleEdge(edges, TileSide::South, {0.25, 0.875}, 37, 3);
    fuzz::Check(samples.size() == 37u * 4 * static_cast<size_t>(std::min(3, edges.depth)),
                "resampled lines hold count samples each");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(TILE_IMAGE_BYTES, 0);
    std::copy_n(data, std::min(size, TILE_IMAGE_BYTES), image.begin());

    const DdsHeader header = ReadDdsHeader(image.data());
    const PictureSize picture = TilePictureSize(header);
    fuzz::Check(picture.width > 0 && picture.height > 0 &&
                    int64_t{picture.width} * picture.height == int64_t{PICTURE_PIXELS},
                "a tile picture has 65536 pixels");
    fuzz::Check(picture.width % 4 == 0 && picture.height % 4 == 0, "a picture of whole blocks");
    fuzz::Check(!FourCCText(header.fourCC).empty(), "a FourCC always has a text");

    // Exactly as large as the contract says, so ASan sees any write beyond.
    std::vector<uint32_t> pixels(PICTURE_PIXELS);
    DecodeTileImage(image.data(), pixels.data());

    const BlockModeCounts counts = CountBlockModes(image.data());
    fuzz::Check(counts.fourColour >= 0 && counts.threeColour >= 0 &&
                    counts.fourColour + counts.threeColour == int32_t{TILE_BLOCK_COUNT},
                "every block has one mode");
    const int32_t flags = ClassifyBlocks(image.data());
    fuzz::Check(flags >= HAS_GE_BLOCK && flags <= (HAS_GE_BLOCK | HAS_LT_BLOCK),
                "block flags are 1, 2 or 3");
    if (counts.fourColour == int32_t{TILE_BLOCK_COUNT}) {
        fuzz::Check(flags == HAS_GE_BLOCK, "four-colour blocks are all of the GE kind");
        fuzz::Check(
            std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; }),
            "four-colour blocks are opaque");
    }

    TileSlot slot;
    slot.path = "Earth_tile.tex";
    slot.chunkIndex = 3;
    slot.active = true;
    const std::vector<std::string> lines = TileFactLines(123, slot, image.data());
    fuzz::Check(lines.size() >= 10, "the viewer shows the image's facts");
    std::vector<uint32_t> shown = pixels;
    ComposeOverCheckerboard(shown, picture.width);
    fuzz::Check(std::all_of(shown.begin(), shown.end(), [](uint32_t p) { return p >> 24 == 0xFF; }),
                "the viewer's picture is opaque");

    CheckEdges(image, pixels, picture);

    // Thumbnails as the map makes them (a wide cell at 96 DPI, a narrow one
    // at 144), plans kept from input to input as the map keeps them, and one
    // pixel against the decoded picture. Each costs a pass over the blocks.
    static ThumbnailPlans plans;
    for (const auto& [tile, dpi] : {std::pair{0, 96}, std::pair{700, 144}}) {
        const MapRect cell = CellInterior(tile, dpi);
        const int32_t width = cell.right - cell.left;
        const int32_t height = cell.bottom - cell.top;
        std::vector<uint32_t> thumbnail(static_cast<size_t>(width) * height);
        MakeThumbnail(image.data(), PlanFor(plans, picture, width, height), thumbnail.data());
    }
    uint32_t one = 0;
    MakeThumbnail(image.data(), PlanFor(plans, picture, 1, 1), &one);
    CheckOnePixelThumbnail(pixels, one);
    // Wider than the picture's blocks: there every pixel counts on its own.
    std::vector<uint32_t> large(300 * 7);
    MakeThumbnail(image.data(), PlanFor(plans, picture, 300, 7), large.data());
    return 0;
}
