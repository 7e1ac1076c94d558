#include "texture/dxt1_encode.h"

#include "fileio/little_endian.h"
#include "texture/stb_dxt_static.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int BLOCK_PIXELS = 16;
constexpr int TRANSPARENT_INDEX = 3;
constexpr uint16_t WHITE_565 = 0xFFFF;

// Channels red, green, blue; an endpoint holds 5, 6 and 5 bits of them.
constexpr int CHANNELS = 3;
constexpr int CHANNEL_TOP[CHANNELS] = {31, 63, 31};

// An endpoint in its own units: red and blue 0..31, green 0..63.
struct Endpoint {
    int v[CHANNELS] = {0, 0, 0};
};

uint16_t Pack565(const Endpoint& e) {
    return static_cast<uint16_t>(e.v[0] << 11 | e.v[1] << 5 | e.v[2]);
}

Endpoint Unpack565(uint16_t c) {
    return {{(c >> 11) & 0x1F, (c >> 5) & 0x3F, c & 0x1F}};
}

// Endpoint value q of channel c widened to 8 bits as the decoder does it, by
// repeating the top bits.
int Widen(int q, int c) {
    return c == 1 ? (q << 2 | q >> 4) : (q << 3 | q >> 2);
}

// The decoder's colours between two widened values, rounded to nearest.
int TwoThirds(int v0, int v1) {
    return (2 * v0 + v1 + 1) / 3;
}
int Half(int v0, int v1) {
    return (v0 + v1 + 1) / 2;
}

// The block's opaque pixels by channel, with their places in the block.
struct OpaquePixels {
    int channel[CHANNELS][BLOCK_PIXELS] = {};
    int place[BLOCK_PIXELS] = {};
    int count = 0;
};

struct Fit {
    Endpoint e0;
    Endpoint e1;
    int error = 0;
};

// The squared error of the pixels, each at its nearest colour of the palette
// that endpoints e0, e1 give in that mode; indices (by opaque pixel) receives
// the choices. The four-colour palette of (e1, e0) is that of (e0, e1) with
// 0 <-> 1 and 2 <-> 3, so the search ignores the order and sets it at the end.
int FitError(const OpaquePixels& pixels, const Endpoint& e0, const Endpoint& e1, bool fourColour,
             int indices[BLOCK_PIXELS]) {
    int palette[4][CHANNELS];
    for (int c = 0; c < CHANNELS; ++c) {
        const int v0 = Widen(e0.v[c], c);
        const int v1 = Widen(e1.v[c], c);
        palette[0][c] = v0;
        palette[1][c] = v1;
        palette[2][c] = fourColour ? TwoThirds(v0, v1) : Half(v0, v1);
        palette[3][c] = TwoThirds(v1, v0);
    }
    const int colours = fourColour ? 4 : 3;
    int total = 0;
    for (int p = 0; p < pixels.count; ++p) {
        const int r = pixels.channel[0][p];
        const int g = pixels.channel[1][p];
        const int b = pixels.channel[2][p];
        int best = 0;
        int bestIndex = 0;
        for (int i = 0; i < colours; ++i) {
            const int dr = r - palette[i][0];
            const int dg = g - palette[i][1];
            const int db = b - palette[i][2];
            const int d = dr * dr + dg * dg + db * db;
            if (i == 0 || d < best) { // the first of equals, as the refits expect
                best = d;
                bestIndex = i;
            }
        }
        indices[p] = bestIndex;
        total += best;
    }
    return total;
}

// With the indices fixed, the error splits into one sum per channel, and a
// channel's sum depends only on how many pixels take each index and on their
// sum there: up to a constant it is, over the indices, count * v^2 - 2 * v * sum
// for the index's value v.
struct IndexSums {
    int count[4] = {0, 0, 0, 0};
    int sum[CHANNELS][4] = {};
};

int ChannelCost(const IndexSums& sums, int c, int v0, int v1, bool fourColour) {
    const int values[4] = {v0, v1, fourColour ? TwoThirds(v0, v1) : Half(v0, v1),
                           fourColour ? TwoThirds(v1, v0) : 0};
    int cost = 0;
    for (int i = 0; i < 4; ++i) {
        cost += values[i] * (sums.count[i] * values[i] - 2 * sums.sum[c][i]);
    }
    return cost;
}

// For each mode, endpoint width (5 or 6 bits) and 8-bit value, the pair of
// endpoint values whose third colour (the colour of index 2) comes nearest to
// it, preferring close pairs: a block whose pixels all take one index wants one
// colour, and the colours between endpoints reach values that the endpoints
// alone do not.
struct SingleColourTable {
    uint8_t pair[2][2][256][2]; // [fourColour][green][value] -> endpoint values
};

SingleColourTable MakeSingleColourTable() {
    SingleColourTable table{};
    for (int four = 0; four < 2; ++four) {
        for (int green = 0; green < 2; ++green) {
            const int c = green ? 1 : 0;
            const int top = CHANNEL_TOP[c];
            // The closest pair giving each value exactly, where one does.
            int spread[256];
            std::fill(spread, spread + 256, -1);
            for (int q0 = 0; q0 <= top; ++q0) {
                for (int q1 = 0; q1 <= top; ++q1) {
                    const int v0 = Widen(q0, c);
                    const int v1 = Widen(q1, c);
                    const int value = four ? TwoThirds(v0, v1) : Half(v0, v1);
                    if (spread[value] < 0 || std::abs(q0 - q1) < spread[value]) {
                        spread[value] = std::abs(q0 - q1);
                        table.pair[four][green][value][0] = static_cast<uint8_t>(q0);
                        table.pair[four][green][value][1] = static_cast<uint8_t>(q1);
                    }
                }
            }
            // Values no pair gives take the pair of the nearest value that one does.
            int nearest[256];
            for (int value = 0; value < 256; ++value) {
                nearest[value] = value;
                for (int d = 1; spread[nearest[value]] < 0; ++d) {
                    if (value - d >= 0 && spread[value - d] >= 0) {
                        nearest[value] = value - d;
                    } else if (value + d < 256 && spread[value + d] >= 0) {
                        nearest[value] = value + d;
                    }
                }
            }
            for (int value = 0; value < 256; ++value) {
                table.pair[four][green][value][0] = table.pair[four][green][nearest[value]][0];
                table.pair[four][green][value][1] = table.pair[four][green][nearest[value]][1];
            }
        }
    }
    return table;
}

// The endpoints whose third colour comes nearest to the pixels' mean.
Fit SingleColourFit(const IndexSums& sums, int count, bool fourColour) {
    static const SingleColourTable table = MakeSingleColourTable();
    Fit fit;
    for (int c = 0; c < CHANNELS; ++c) {
        const int total = sums.sum[c][0] + sums.sum[c][1] + sums.sum[c][2] + sums.sum[c][3];
        const int mean = (total + count / 2) / count;
        const uint8_t* pair = table.pair[fourColour ? 1 : 0][c == 1 ? 1 : 0][mean];
        fit.e0.v[c] = pair[0];
        fit.e1.v[c] = pair[1];
    }
    return fit;
}

// The endpoints that fit the pixels best for the given indices: for each
// channel, the real least-squares solution, then the best pair of endpoint
// values next to it under the decoder's own rounding. The current pair is
// among the candidates, so for these indices the error never grows (Refine
// keeps the result only when it lowers the error in any case).
Fit FitEndpoints(const OpaquePixels& pixels, const int indices[BLOCK_PIXELS], bool fourColour,
                 const Fit& current) {
    // Weight of endpoint 0 in the colour of each index.
    static constexpr double FOUR_WEIGHTS[4] = {1.0, 0.0, 2.0 / 3.0, 1.0 / 3.0};
    static constexpr double THREE_WEIGHTS[4] = {1.0, 0.0, 0.5, 0.0};
    const double* weights = fourColour ? FOUR_WEIGHTS : THREE_WEIGHTS;
    IndexSums sums;
    for (int p = 0; p < pixels.count; ++p) {
        const int i = indices[p];
        ++sums.count[i];
        for (int c = 0; c < CHANNELS; ++c) {
            sums.sum[c][i] += pixels.channel[c][p];
        }
    }
    double aa = 0, ab = 0, bb = 0;
    for (int i = 0; i < 4; ++i) {
        const double a = weights[i];
        aa += sums.count[i] * a * a;
        ab += sums.count[i] * a * (1.0 - a);
        bb += sums.count[i] * (1.0 - a) * (1.0 - a);
    }
    const double det = aa * bb - ab * ab;
    if (det < 1e-9) {
        // Every pixel weighs both endpoints alike (one index for all): the
        // pixels want one colour.
        return SingleColourFit(sums, pixels.count, fourColour);
    }
    Fit fit = current;
    for (int c = 0; c < CHANNELS; ++c) {
        const int top = CHANNEL_TOP[c];
        double ax = 0, bx = 0;
        for (int i = 0; i < 4; ++i) {
            ax += weights[i] * sums.sum[c][i];
            bx += (1.0 - weights[i]) * sums.sum[c][i];
        }
        const double centre0 = (bb * ax - ab * bx) / det * top / 255.0;
        const double centre1 = (aa * bx - ab * ax) / det * top / 255.0;
        // The two grid values either side of each solution.
        const int low0 = std::clamp(static_cast<int>(std::floor(centre0)), 0, top - 1);
        const int low1 = std::clamp(static_cast<int>(std::floor(centre1)), 0, top - 1);
        const int widened0[2] = {Widen(low0, c), Widen(low0 + 1, c)};
        const int widened1[2] = {Widen(low1, c), Widen(low1 + 1, c)};
        int best0 = current.e0.v[c];
        int best1 = current.e1.v[c];
        int bestCost = ChannelCost(sums, c, Widen(best0, c), Widen(best1, c), fourColour);
        for (int k0 = 0; k0 < 2; ++k0) {
            for (int k1 = 0; k1 < 2; ++k1) {
                const int cost = ChannelCost(sums, c, widened0[k0], widened1[k1], fourColour);
                if (cost < bestCost) {
                    bestCost = cost;
                    best0 = low0 + k0;
                    best1 = low1 + k1;
                }
            }
        }
        fit.e0.v[c] = best0;
        fit.e1.v[c] = best1;
    }
    return fit;
}

// Rounds of refitting. stb_dxt fits four colours well already: on photographs
// a round of refitting gains about 0.1 dB and doubles the time of a tile, so
// opaque blocks keep stb_dxt's endpoints and only take their indices by the
// decoder's own rounding. A block with a transparent pixel starts from a
// four-colour fit, and its three colours gain about 1 dB from the rounds.
constexpr int OPAQUE_REFITS = 0;
constexpr int TRANSPARENT_REFITS = 3;

// Improves a fit: the pixels take their nearest colours, the endpoints are
// fitted to those choices, and again while the error falls, at most rounds
// times. indices receives the choices of the result.
void Refine(const OpaquePixels& pixels, bool fourColour, int rounds, Fit& fit,
            int indices[BLOCK_PIXELS]) {
    fit.error = FitError(pixels, fit.e0, fit.e1, fourColour, indices);
    for (int round = 0; round < rounds && fit.error > 0; ++round) {
        Fit next = FitEndpoints(pixels, indices, fourColour, fit);
        int nextIndices[BLOCK_PIXELS];
        next.error = FitError(pixels, next.e0, next.e1, fourColour, nextIndices);
        if (next.error >= fit.error) {
            break;
        }
        fit = next;
        std::copy(nextIndices, nextIndices + BLOCK_PIXELS, indices);
    }
}

// stb_dxt's endpoints for the 16 pixels (its block is R, G, B, A bytes).
Fit StbFit(const int channel[CHANNELS][BLOCK_PIXELS]) {
    // stb_dxt reads the pixels as 32-bit words to find a flat block.
    alignas(uint32_t) unsigned char rgba[BLOCK_PIXELS * 4];
    for (int p = 0; p < BLOCK_PIXELS; ++p) {
        for (int c = 0; c < CHANNELS; ++c) {
            rgba[4 * p + c] = static_cast<unsigned char>(channel[c][p]);
        }
        rgba[4 * p + 3] = 0xFF;
    }
    unsigned char block[8];
    stb_compress_dxt_block(block, rgba, 0, STB_DXT_HIGHQUAL);
    Fit fit;
    fit.e0 = Unpack565(ReadLittleUint16(block));
    fit.e1 = Unpack565(ReadLittleUint16(block + 2));
    return fit;
}

void WriteBlock(uint16_t colour0, uint16_t colour1, const int indices[BLOCK_PIXELS],
                uint8_t block[8]) {
    uint32_t bits = 0;
    for (int p = 0; p < BLOCK_PIXELS; ++p) {
        bits |= static_cast<uint32_t>(indices[p]) << (2 * p);
    }
    WriteLittleUint32(block, static_cast<uint32_t>(colour0) | static_cast<uint32_t>(colour1) << 16);
    WriteLittleUint32(block + 4, bits);
}

// Four-colour mode needs colour0 > colour1. Equal endpoints (a flat block)
// get a neighbour below, or above for black: never worse, as every pixel can
// still take the same colour.
void EncodeOpaque(const OpaquePixels& pixels, uint8_t block[8]) {
    Fit fit = StbFit(pixels.channel);
    int indices[BLOCK_PIXELS];
    Refine(pixels, true, OPAQUE_REFITS, fit, indices);
    uint16_t colour0 = Pack565(fit.e0);
    uint16_t colour1 = Pack565(fit.e1);
    if (colour0 < colour1) {
        std::swap(colour0, colour1);
        for (int& index : indices) {
            index ^= 1; // 0 <-> 1, 2 <-> 3
        }
    } else if (colour0 == colour1) {
        if (colour0 == 0) {
            colour0 = 1;
        } else {
            --colour1;
        }
        FitError(pixels, Unpack565(colour0), Unpack565(colour1), true, indices);
    }
    WriteBlock(colour0, colour1, indices, block);
}

// Three-colour mode: colour0 < colour1, transparent pixels at index 3 and the
// opaque ones fitted with the endpoints and their midpoint. The start is
// stb_dxt's fit of the block with its transparent pixels replaced by the
// opaque pixels' mean, which leaves the line through the opaque colours as it
// was; the refinement then fits the three-colour palette.
void EncodeWithTransparency(const OpaquePixels& pixels, const bool transparent[BLOCK_PIXELS],
                            uint8_t block[8]) {
    int indices[BLOCK_PIXELS];
    std::fill(indices, indices + BLOCK_PIXELS, TRANSPARENT_INDEX);
    if (pixels.count == 0) {
        WriteBlock(0x0000, 0x0001, indices, block);
        return;
    }
    // stb_dxt gets the block in its own layout, the transparent places
    // holding the mean.
    OpaquePixels filled = pixels;
    for (int c = 0; c < CHANNELS; ++c) {
        int sum = 0;
        for (int p = 0; p < pixels.count; ++p) {
            sum += pixels.channel[c][p];
        }
        const int mean = (sum + pixels.count / 2) / pixels.count;
        for (int p = BLOCK_PIXELS - 1, o = pixels.count - 1; p >= 0; --p) {
            filled.channel[c][p] = transparent[p] ? mean : pixels.channel[c][o--];
        }
    }
    Fit fit = StbFit(filled.channel);
    int opaqueIndices[BLOCK_PIXELS];
    Refine(pixels, false, TRANSPARENT_REFITS, fit, opaqueIndices);
    uint16_t colour0 = Pack565(fit.e0);
    uint16_t colour1 = Pack565(fit.e1);
    if (colour0 > colour1) {
        std::swap(colour0, colour1);
        for (int p = 0; p < pixels.count; ++p) {
            if (opaqueIndices[p] < 2) {
                opaqueIndices[p] ^= 1;
            }
        }
    } else if (colour0 == colour1) {
        if (colour1 == WHITE_565) {
            --colour0;
        } else {
            ++colour1;
        }
        FitError(pixels, Unpack565(colour0), Unpack565(colour1), false, opaqueIndices);
    }
    for (int p = 0; p < pixels.count; ++p) {
        indices[pixels.place[p]] = opaqueIndices[p];
    }
    WriteBlock(colour0, colour1, indices, block);
}

bool IsTransparent(uint32_t pixel) {
    return (pixel >> 24) < ALPHA_OPAQUE_MIN;
}

} // namespace

void EncodeDxt1Block(const uint32_t pixels[16], uint8_t block[8]) {
    OpaquePixels opaque;
    bool transparent[BLOCK_PIXELS];
    for (int p = 0; p < BLOCK_PIXELS; ++p) {
        transparent[p] = IsTransparent(pixels[p]);
        if (!transparent[p]) {
            for (int c = 0; c < CHANNELS; ++c) {
                opaque.channel[c][opaque.count] =
                    static_cast<int>((pixels[p] >> (16 - 8 * c)) & 0xFF);
            }
            opaque.place[opaque.count] = p;
            ++opaque.count;
        }
    }
    if (opaque.count == BLOCK_PIXELS) {
        EncodeOpaque(opaque, block);
    } else {
        EncodeWithTransparency(opaque, transparent, block);
    }
}

TileEncoding EncodeTileImage(const uint32_t* pixels, uint8_t* image) {
    WriteTileDdsHeader(image);
    TileEncoding encoding;
    int32_t transparentPixels = 0;
    constexpr int32_t blocksWide = TILE_PICTURE_SIDE / 4;
    uint8_t* block = image + TILE_HEADER_BYTES;
    for (int32_t n = 0; n < blocksWide * blocksWide; ++n, block += DXT1_BLOCK_BYTES) {
        const int32_t left = n % blocksWide * 4;
        const int32_t top = n / blocksWide * 4;
        uint32_t blockPixels[BLOCK_PIXELS];
        bool opaque = true;
        for (int32_t y = 0; y < 4; ++y) {
            const uint32_t* row = pixels + static_cast<size_t>(top + y) * TILE_PICTURE_SIDE + left;
            for (int32_t x = 0; x < 4; ++x) {
                blockPixels[4 * y + x] = row[x];
                if (IsTransparent(row[x])) {
                    opaque = false;
                    ++transparentPixels;
                }
            }
        }
        EncodeDxt1Block(blockPixels, block);
        if (opaque) {
            ++encoding.fourColourBlocks;
        }
    }
    encoding.allTransparent = transparentPixels == TILE_PICTURE_SIDE * TILE_PICTURE_SIDE;
    return encoding;
}
