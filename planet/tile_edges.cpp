#include "planet/tile_edges.h"

#include "fileio/little_endian.h"
#include "texture/dxt1.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <cmath>

namespace {

// Also the stride from one line of a strip to the next, so each index into a strip is line *
// length + position.
int32_t StripLength(const TileEdges& edges, TileSide side) {
    return side == TileSide::North || side == TileSide::South ? edges.width : edges.height;
}

// Sizes the strips, keeping their memory when they are reused: every pixel
// of them is written afterwards.
void AllocateStrips(TileEdges& edges) {
    // Width, height and depth must be set before this, since the sizes come from them.
    for (TileSide side : {TileSide::North, TileSide::East, TileSide::South, TileSide::West}) {
        edges.strips[static_cast<size_t>(side)].resize(
            static_cast<size_t>(StripLength(edges, side)) * edges.depth);
    }
}

// Puts picture pixel (x, y) into every strip that holds it (slowly: for turns).
void StorePixel(TileEdges& edges, int32_t x, int32_t y, uint32_t pixel) {
    const int32_t d = edges.depth;
    auto& s = edges.strips;
    if (y < d) {
        s[static_cast<size_t>(TileSide::North)][static_cast<size_t>(y) * edges.width + x] = pixel;
    }
    if (y >= edges.height - d) {
        s[static_cast<size_t>(TileSide::South)]
         [static_cast<size_t>(edges.height - 1 - y) * edges.width + x] = pixel;
    }
    if (x < d) {
        s[static_cast<size_t>(TileSide::West)][static_cast<size_t>(x) * edges.height + y] = pixel;
    }
    if (x >= edges.width - d) {
        s[static_cast<size_t>(TileSide::East)]
         [static_cast<size_t>(edges.width - 1 - x) * edges.height + y] = pixel;
    }
}

// Picture pixel (x, y), which lies within depth of some side, from the strips.
uint32_t PixelFromStrips(const TileEdges& edges, int32_t x, int32_t y) {
    const auto& s = edges.strips;
    const int32_t d = edges.depth;
    if (y < d) {
        return s[static_cast<size_t>(TileSide::North)][static_cast<size_t>(y) * edges.width + x];
    }
    if (y >= edges.height - d) {
        return s[static_cast<size_t>(TileSide::South)]
                [static_cast<size_t>(edges.height - 1 - y) * edges.width + x];
    }
    if (x < d) {
        return s[static_cast<size_t>(TileSide::West)][static_cast<size_t>(x) * edges.height + y];
    }
    // Only the east strip is left. A pixel from the middle of the picture would give a line number
    // of depth or more here, past the strip's end.
    return s[static_cast<size_t>(TileSide::East)]
            [static_cast<size_t>(edges.width - 1 - x) * edges.height + y];
}

// The pixels under each sample and their weights over a strip of length
// pixels, the same for every line: sample i takes covers first[i] ..
// first[i + 1] - 1, weights adding up to 1.
struct Cover {
    int32_t pixel;
    float weight;
};

struct Covers {
    std::vector<Cover> covers;
    // The extra last entry is the end of the list, so first[i + 1] also holds for the last sample.
    std::vector<int32_t> first; // count + 1 entries
};

// Rounding down and up of values that are never negative, without the
// library calls that std::floor and std::ceil are on plain x86-64.
int32_t Down(double x) {
    // The cast cuts towards zero, which is rounding down only from 0 upwards: -0.5 would give 0.
    return static_cast<int32_t>(x);
}

int32_t Up(double x) {
    const int32_t down = static_cast<int32_t>(x);
    return down < x ? down + 1 : down;
}

// Sample i averages the stretch from + i * step to one step further. With length 4, step 4/3 and
// count 3, sample 0 overlaps pixel 0 by 1 and pixel 1 by 1/3, giving weights 0.75 and 0.25; sample
// 1 takes pixels 1 and 2 by half each.
Covers CoversOf(int32_t length, double from, double step, int32_t count) {
    Covers result;
    // A stretch of step pixels touches at most the whole part of step plus 2 pixels, as at 0.75 to
    // 2.25, which touches three.
    result.covers.reserve(static_cast<size_t>(count) * (static_cast<size_t>(step) + 2));
    result.first.reserve(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i < count; ++i) {
        const double a = from + i * step;
        const double b = a + step;
        const int32_t first = std::clamp(Down(a), 0, length - 1);
        // A stretch ending exactly on a pixel border leaves out the next pixel: b = 3 ends at
        // pixel 2. The clamp keeps rounding at the far end from reaching past the line.
        const int32_t last = std::clamp(Up(b) - 1, first, length - 1);
        const auto begin = static_cast<int32_t>(result.covers.size());
        result.first.push_back(begin);
        double total = 0;
        for (int32_t p = first; p <= last; ++p) {
            const double w = std::min<double>(b, p + 1) - std::max<double>(a, p);
            if (w > 0) {
                result.covers.push_back({p, static_cast<float>(w)});
                total += w;
            }
        }
        // A stretch of no length, or outside the line, overlaps nothing; the nearest pixel then
        // counts in full, and the division below never meets a zero total.
        if (static_cast<int32_t>(result.covers.size()) == begin) {
            result.covers.push_back({first, 1.0f});
            total = 1;
        }
        const double scale = 1 / total;
        for (size_t c = static_cast<size_t>(begin); c < result.covers.size(); ++c) {
            result.covers[c].weight = static_cast<float>(result.covers[c].weight * scale);
        }
    }
    result.first.push_back(static_cast<int32_t>(result.covers.size()));
    return result;
}

} // namespace

int32_t FirstInsideLine(int32_t depth) {
    return depth >= 5 ? 3 : 0;
}

TileEdges ReadTileEdges(const uint8_t* image, int32_t depth) {
    TileEdges edges;
    ReadTileEdgesInto(image, depth, edges);
    return edges;
}

// The image must hold the header and 8 bytes for each 4 x 4 block of the picture size found in it.
void ReadTileEdgesInto(const uint8_t* image, int32_t depth, TileEdges& edges, EdgeLines lines) {
    const PictureSize size = TilePictureSize(ReadDdsHeader(image));
    edges.width = size.width;
    edges.height = size.height;
    // At most half the shorter side, so opposite strips never share a pixel.
    edges.depth = std::clamp(depth, 1, std::min(size.width, size.height) / 2);
    AllocateStrips(edges);
    const int32_t w = edges.width;
    const int32_t h = edges.height;
    const int32_t d = edges.depth;
    // Lines passed over are not written: in reused edges they keep their earlier contents and must
    // not be read.
    const int32_t firstInside = lines == EdgeLines::All ? 0 : FirstInsideLine(d);
    const auto wanted = [firstInside](int32_t line) { return line == 0 || line >= firstInside; };
    uint32_t* north = edges.strips[static_cast<size_t>(TileSide::North)].data();
    uint32_t* south = edges.strips[static_cast<size_t>(TileSide::South)].data();
    uint32_t* west = edges.strips[static_cast<size_t>(TileSide::West)].data();
    uint32_t* east = edges.strips[static_cast<size_t>(TileSide::East)].data();
    const int32_t blocksWide = w / 4;
    const int32_t blocksHigh = h / 4;
    // Rounded up: depth 5 needs two blocks, though the second gives a single line.
    const int32_t blockDepth = (d + 3) / 4;
    const uint8_t* blocks = image + TILE_HEADER_BYTES;
    for (int32_t by = 0; by < blocksHigh; ++by) {
        const bool edgeRow = by < blockDepth || by >= blocksHigh - blockDepth;
        for (int32_t bx = 0; bx < blocksWide; ++bx) {
            if (!edgeRow && bx == blockDepth) {
                // With 64 blocks and a block depth of 2 this jumps from 2 to 62. Without the max,
                // a narrow picture would send bx backwards and the loop would not end.
                bx = std::max(bx, blocksWide - blockDepth); // skip the middle of the row
            }
            // Only the pixels that go into a strip line are looked up: most
            // blocks give one or two of their rows or columns.
            const uint8_t* block = blocks + (static_cast<size_t>(by) * blocksWide + bx) * 8;
            uint32_t palette[4];
            Dxt1Palette(block, palette);
            const uint32_t indices = ReadLittleUint32(block + 4);
            // Two bits per pixel, row by row from the lowest: row 2, column 1 is at bit 18.
            const auto pixel = [&](int32_t r, int32_t c) {
                return palette[(indices >> (8 * r + 2 * c)) & 3];
            };
            const int32_t x0 = bx * 4;
            const int32_t y0 = by * 4;
            // Block row r into line `line` of a north or south strip, block
            // column c into one of a west or east strip.
            const auto storeRow = [&](uint32_t* strip, int32_t line, int32_t r) {
                for (int32_t c = 0; c < 4; ++c) {
                    strip[static_cast<size_t>(line) * w + x0 + c] = pixel(r, c);
                }
            };
            // West and east lines run down the picture, so a block's column lands in consecutive
            // places and the stride is h.
            const auto storeColumn = [&](uint32_t* strip, int32_t line, int32_t c) {
                for (int32_t r = 0; r < 4; ++r) {
                    strip[static_cast<size_t>(line) * h + y0 + r] = pixel(r, c);
                }
            };
            for (int32_t r = 0; r < 4; ++r) {
                const int32_t y = y0 + r;
                if (y < d && wanted(y)) {
                    storeRow(north, y, r);
                }
                if (y >= h - d && wanted(h - 1 - y)) {
                    storeRow(south, h - 1 - y, r);
                }
            }
            // Corner blocks go through both loops, which fills both copies of their pixels.
            for (int32_t c = 0; c < 4; ++c) {
                const int32_t x = x0 + c;
                if (x < d && wanted(x)) {
                    storeColumn(west, x, c);
                }
                if (x >= w - d && wanted(w - 1 - x)) {
                    storeColumn(east, w - 1 - x, c);
                }
            }
        }
    }
}

TileEdges TurnEdges(const TileEdges& edges, TileTurn turn) {
    TileEdges turned;
    turned.width = TurnSwapsSides(turn) ? edges.height : edges.width;
    turned.height = TurnSwapsSides(turn) ? edges.width : edges.height;
    turned.depth = edges.depth;
    AllocateStrips(turned);
    const int32_t d = turned.depth;
    for (int32_t y = 0; y < turned.height; ++y) {
        const bool edgeRow = y < d || y >= turned.height - d;
        for (int32_t x = 0; x < turned.width; ++x) {
            if (!edgeRow && x == d) {
                x = std::max(x, turned.width - d);
            }
            int32_t sx = 0;
            int32_t sy = 0;
            // Goes from each turned pixel back to its source, so no place stays unfilled; the
            // sizes passed are those before the turn.
            TurnedSource(turn, edges.width, edges.height, x, y, sx, sy);
            StorePixel(turned, x, y, PixelFromStrips(edges, sx, sy));
        }
    }
    return turned;
}

std::vector<float> ResampleEdge(const TileEdges& edges, TileSide side, EdgeSpan span, int32_t count,
                                int32_t lines) {
    // Asking for more lines than the strips hold gives only depth lines, and a negative number
    // gives none.
    std::vector<int32_t> all(static_cast<size_t>(std::clamp(lines, 0, edges.depth)));
    for (size_t line = 0; line < all.size(); ++line) {
        all[line] = static_cast<int32_t>(line);
    }
    return ResampleEdgeLines(edges, side, span, count, all);
}

// The span is in fractions of the side: 0.25 to 0.5 of 256 pixels with count 32 starts at pixel 64
// and averages two pixels per sample. The result holds count samples of four floats for each entry
// of lines, in the order given. Each entry must be below depth, and count at least 1.
std::vector<float> ResampleEdgeLines(const TileEdges& edges, TileSide side, EdgeSpan span,
                                     int32_t count, const std::vector<int32_t>& lines) {
    const int32_t length = StripLength(edges, side);
    const std::vector<uint32_t>& strip = edges.strips[static_cast<size_t>(side)];
    std::vector<float> out(static_cast<size_t>(count) * 4 * lines.size());
    const double from = span.start * length;
    const double step = (span.end - span.start) * length / count;
    const Covers covers = CoversOf(length, from, step, count);
    for (size_t k = 0; k < lines.size(); ++k) {
        const uint32_t* pixels = &strip[static_cast<size_t>(lines[k]) * length];
        float* sample = &out[k * static_cast<size_t>(count) * 4];
        for (int32_t i = 0; i < count; ++i, sample += 4) {
            // Summed in registers, one sample at a time.
            float red = 0;
            float green = 0;
            float blue = 0;
            float opacity = 0;
            const auto end = static_cast<size_t>(covers.first[static_cast<size_t>(i) + 1]);
            for (auto c = static_cast<size_t>(covers.first[static_cast<size_t>(i)]); c < end; ++c) {
                const Cover& cover = covers.covers[c];
                const uint32_t pixel = pixels[cover.pixel];
                const uint32_t alpha = pixel >> 24;
                // Premultiplied: a transparent pixel adds no colour.
                const float w = alpha == 255 ? cover.weight : cover.weight * alpha / 255.0f;
                red += w * static_cast<float>((pixel >> 16) & 0xFF);
                green += w * static_cast<float>((pixel >> 8) & 0xFF);
                blue += w * static_cast<float>(pixel & 0xFF);
                // Weighted by cover alone, so it is the mean alpha, 0 to 255. Half opaque red 200
                // and half transparent give red 100 and opacity 127.5; red * 255 / opacity brings
                // back 200.
                opacity += cover.weight * static_cast<float>(alpha);
            }
            sample[0] = red;
            sample[1] = green;
            sample[2] = blue;
            sample[3] = opacity;
        }
    }
    return out;
}

// One sample per pixel of whichever stretch has fewer: a whole side of 256 against half of another
// 256 gives 128. Never 0, as resampling divides by the count.
int32_t SharedSamples(const TileEdges& edges, TileSide side, EdgeSpan span, const TileEdges& other,
                      EdgeSpan otherSpan) {
    const double mine = (span.end - span.start) * StripLength(edges, side);
    const double theirs =
        (otherSpan.end - otherSpan.start) * StripLength(other, OppositeSide(side));
    return std::max(1, static_cast<int32_t>(std::lround(std::min(mine, theirs))));
}
