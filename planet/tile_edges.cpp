#include "planet/tile_edges.h"

#include "texture/dxt1.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t StripLength(const TileEdges& edges, TileSide side) {
    return side == TileSide::North || side == TileSide::South ? edges.width : edges.height;
}

// Sizes the strips, keeping their memory when they are reused: every pixel
// of them is written afterwards.
void AllocateStrips(TileEdges& edges) {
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
    return s[static_cast<size_t>(TileSide::East)]
            [static_cast<size_t>(edges.width - 1 - x) * edges.height + y];
}

// Each sample's pixels and their weights over a strip of length pixels, the
// same for every line.
struct Cover {
    int32_t sample;
    int32_t pixel;
    float weight;
};

std::vector<Cover> CoversOf(int32_t length, double from, double step, int32_t count) {
    std::vector<Cover> covers;
    covers.reserve(static_cast<size_t>(count) * (static_cast<size_t>(step) + 2));
    for (int32_t i = 0; i < count; ++i) {
        const double a = from + i * step;
        const double b = a + step;
        const int32_t first = std::clamp(static_cast<int32_t>(std::floor(a)), 0, length - 1);
        const int32_t last = std::clamp(static_cast<int32_t>(std::ceil(b)) - 1, first, length - 1);
        const size_t begin = covers.size();
        double total = 0;
        for (int32_t p = first; p <= last; ++p) {
            const double w = std::min<double>(b, p + 1) - std::max<double>(a, p);
            if (w > 0) {
                covers.push_back({i, p, static_cast<float>(w)});
                total += w;
            }
        }
        if (covers.size() == begin) {
            covers.push_back({i, first, 1.0f});
            total = 1;
        }
        for (size_t c = begin; c < covers.size(); ++c) {
            covers[c].weight = static_cast<float>(covers[c].weight / total);
        }
    }
    return covers;
}

} // namespace

TileEdges ReadTileEdges(const uint8_t* image, int32_t depth) {
    TileEdges edges;
    ReadTileEdgesInto(image, depth, edges);
    return edges;
}

void ReadTileEdgesInto(const uint8_t* image, int32_t depth, TileEdges& edges) {
    const PictureSize size = TilePictureSize(ReadDdsHeader(image));
    edges.width = size.width;
    edges.height = size.height;
    edges.depth = std::clamp(depth, 1, std::min(size.width, size.height) / 2);
    AllocateStrips(edges);
    const int32_t w = edges.width;
    const int32_t h = edges.height;
    const int32_t d = edges.depth;
    uint32_t* north = edges.strips[static_cast<size_t>(TileSide::North)].data();
    uint32_t* south = edges.strips[static_cast<size_t>(TileSide::South)].data();
    uint32_t* west = edges.strips[static_cast<size_t>(TileSide::West)].data();
    uint32_t* east = edges.strips[static_cast<size_t>(TileSide::East)].data();
    const int32_t blocksWide = w / 4;
    const int32_t blocksHigh = h / 4;
    const int32_t blockDepth = (d + 3) / 4;
    const uint8_t* blocks = image + TILE_HEADER_BYTES;
    for (int32_t by = 0; by < blocksHigh; ++by) {
        const bool edgeRow = by < blockDepth || by >= blocksHigh - blockDepth;
        for (int32_t bx = 0; bx < blocksWide; ++bx) {
            if (!edgeRow && bx == blockDepth) {
                bx = std::max(bx, blocksWide - blockDepth); // skip the middle of the row
            }
            uint32_t pixels[16];
            DecodeDxt1Block(blocks + (static_cast<size_t>(by) * blocksWide + bx) * 8, pixels);
            const int32_t x0 = bx * 4;
            const int32_t y0 = by * 4;
            for (int32_t r = 0; r < 4; ++r) {
                const int32_t y = y0 + r;
                if (y < d) {
                    std::copy_n(&pixels[4 * r], 4, &north[static_cast<size_t>(y) * w + x0]);
                }
                if (y >= h - d) {
                    std::copy_n(&pixels[4 * r], 4, &south[static_cast<size_t>(h - 1 - y) * w + x0]);
                }
            }
            for (int32_t c = 0; c < 4; ++c) {
                const int32_t x = x0 + c;
                if (x < d) {
                    for (int32_t r = 0; r < 4; ++r) {
                        west[static_cast<size_t>(x) * h + y0 + r] = pixels[4 * r + c];
                    }
                }
                if (x >= w - d) {
                    for (int32_t r = 0; r < 4; ++r) {
                        east[static_cast<size_t>(w - 1 - x) * h + y0 + r] = pixels[4 * r + c];
                    }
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
            TurnedSource(turn, edges.width, edges.height, x, y, sx, sy);
            StorePixel(turned, x, y, PixelFromStrips(edges, sx, sy));
        }
    }
    return turned;
}

std::vector<float> ResampleEdge(const TileEdges& edges, TileSide side, EdgeSpan span, int32_t count,
                                int32_t lines) {
    std::vector<int32_t> all(static_cast<size_t>(std::clamp(lines, 0, edges.depth)));
    for (size_t line = 0; line < all.size(); ++line) {
        all[line] = static_cast<int32_t>(line);
    }
    return ResampleEdgeLines(edges, side, span, count, all);
}

std::vector<float> ResampleEdgeLines(const TileEdges& edges, TileSide side, EdgeSpan span,
                                     int32_t count, const std::vector<int32_t>& lines) {
    const int32_t length = StripLength(edges, side);
    const std::vector<uint32_t>& strip = edges.strips[static_cast<size_t>(side)];
    std::vector<float> out(static_cast<size_t>(count) * 4 * lines.size(), 0.0f);
    const double from = span.start * length;
    const double step = (span.end - span.start) * length / count;
    const std::vector<Cover> covers = CoversOf(length, from, step, count);
    for (size_t k = 0; k < lines.size(); ++k) {
        const uint32_t* pixels = &strip[static_cast<size_t>(lines[k]) * length];
        float* samples = &out[k * static_cast<size_t>(count) * 4];
        for (const Cover& cover : covers) {
            const uint32_t pixel = pixels[cover.pixel];
            const uint32_t alpha = pixel >> 24;
            // Premultiplied: a transparent pixel adds no colour.
            const float w = alpha == 255 ? cover.weight : cover.weight * alpha / 255.0f;
            float* sample = samples + static_cast<size_t>(cover.sample) * 4;
            sample[0] += w * static_cast<float>((pixel >> 16) & 0xFF);
            sample[1] += w * static_cast<float>((pixel >> 8) & 0xFF);
            sample[2] += w * static_cast<float>(pixel & 0xFF);
            sample[3] += cover.weight * static_cast<float>(alpha);
        }
    }
    return out;
}

int32_t SharedSamples(const TileEdges& edges, TileSide side, EdgeSpan span, const TileEdges& other,
                      EdgeSpan otherSpan) {
    const double mine = (span.end - span.start) * StripLength(edges, side);
    const double theirs =
        (otherSpan.end - otherSpan.start) * StripLength(other, OppositeSide(side));
    return std::max(1, static_cast<int32_t>(std::lround(std::min(mine, theirs))));
}
