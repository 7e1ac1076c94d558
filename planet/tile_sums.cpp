/*
 * Filters a picture to the size of one tile in two passes: across as a picture row arrives, then
 * down by adding the resampled line into tile rows. OpenTileSums prepares the taps and the first
 * and last picture row of each tile row. AddPictureRow then takes picture rows in ascending order
 * without gaps and hands a tile row to FinishNarrowRow or AddToWideRow by how many picture rows it
 * spans. Both end in FinishRow, which writes the pixels. ResampleTile runs the whole course on a
 * single band.
 */
#include "planet/tile_sums.h"

#include "texture/dxt1_encode.h"

#include <algorithm>

namespace {

constexpr int32_t SIDE = TILE_PICTURE_SIDE;
static_assert(SIDE == 256, "a tile line holds one tile row");

const std::array<float, 256>& AlphaScale() {
    static const std::array<float, 256> scale = [] {
        std::array<float, 256> s{};
        for (int32_t a = 0; a < 256; ++a) {
            s[a] = static_cast<float>(a) / 255.0f; // 255 gives exactly 1
        }
        return s;
    }();
    return scale;
}

// The picture row resampled across into the tile's columns, premultiplied.
void ResampleAcross(const TileSums& sums, const uint32_t* row, TileLine& out) {
    const std::array<float, 256>& alphaScale = AlphaScale();
    const AxisTaps& across = sums.across;
    for (int32_t i = 0; i < SIDE; ++i) {
        Premultiplied sum{0, 0, 0, 0};
        for (int32_t t = across.first[i]; t < across.first[i + 1]; ++t) {
            const uint32_t p = row[sums.column[across.offset[t]]];
            const uint32_t a = p >> 24;
            const float w = across.weight[t];
            // Colour is weighted by alpha as well, alpha by w alone, so a transparent pixel adds
            // no colour. Opaque red and a transparent pixel at weight 0.5 each sum to r 127.5 and
            // a 127.5, which FinishRow scales back to red 255 at alpha 128.
            const float wa = w * alphaScale[a];
            sum.r += wa * static_cast<float>((p >> 16) & 0xFF);
            sum.g += wa * static_cast<float>((p >> 8) & 0xFF);
            sum.b += wa * static_cast<float>(p & 0xFF);
            sum.a += w * static_cast<float>(a);
        }
        out[i] = sum;
    }
}

void AddWeighted(TileLine& sum, const TileLine& line, float w) {
    for (int32_t i = 0; i < SIDE; ++i) {
        sum[i].r += w * line[i].r;
        sum[i].g += w * line[i].g;
        sum[i].b += w * line[i].b;
        sum[i].a += w * line[i].a;
    }
}

// Summed in 64 bits before clamping. Taps past the picture's top or bottom fall on its edge row,
// so several taps of a tile row can name the same picture row.
int32_t PictureRowOfTap(const TileSums& sums, int32_t t, int32_t height) {
    return ClampCoordinate(int64_t{sums.down.spanStart} + sums.down.offset[t], height);
}

// Tile row j's sums turned into final pixels, colour unpremultiplied.
void FinishRow(TileSums& sums, int32_t j, const TileLine& sum) {
    if (!sums.pixels) {
        sums.pixels = std::make_unique<uint32_t[]>(size_t{SIDE} * SIDE);
    }
    const auto channel = [](float v) {
        return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    };
    uint32_t* out = sums.pixels.get() + static_cast<size_t>(j) * SIDE;
    for (int32_t i = 0; i < SIDE; ++i) {
        const Premultiplied& s = sum[i];
        // Without alpha there is no colour to recover and no scale to divide out; the pixel
        // becomes transparent black.
        if (s.a <= 0) {
            out[i] = 0;
            continue;
        }
        const float unscale = 255.0f / s.a;
        out[i] = channel(s.a) << 24 | channel(s.r * unscale) << 16 | channel(s.g * unscale) << 8 |
                 channel(s.b * unscale);
    }
}

// A tile row that reads at most two picture rows: taken whole once its last
// row is here, from that row and the one before it.
void FinishNarrowRow(TileSums& sums, int32_t j, int32_t y, int32_t height) {
    TileLine sum{};
    for (int32_t t = sums.down.first[j]; t < sums.down.first[j + 1]; ++t) {
        const bool current = PictureRowOfTap(sums, t, height) == y;
        // A tap that is not on y must be on y - 1, whose line is still in the other slot because
        // rows arrive one after another.
        const TileLine& line = sums.lines[current ? sums.currentLine : 1 - sums.currentLine];
        AddWeighted(sum, line, sums.down.weight[t]);
    }
    FinishRow(sums, j, sum);
}

// A tile row that reads three picture rows or more: picture row y added into
// its open sums, which become final pixels at its last row.
void AddToWideRow(TileSums& sums, int32_t j, int32_t y, int32_t height) {
    auto open = std::find_if(sums.open.begin(), sums.open.end(),
                             [&](const OpenTileRow& o) { return o.row == j; });
    if (open == sums.open.end()) {
        sums.open.push_back({j, TileLine{}});
        open = sums.open.end() - 1;
    }
    // Goes through the taps to the end, as clamping can put more than one on y, and row y is not
    // offered again.
    for (int32_t t = sums.down.first[j]; t < sums.down.first[j + 1]; ++t) {
        if (PictureRowOfTap(sums, t, height) == y) {
            AddWeighted(open->sum, sums.lines[sums.currentLine], sums.down.weight[t]);
        }
    }
    if (sums.lastOfRow[j] == y) {
        FinishRow(sums, j, open->sum);
        sums.open.erase(open);
    }
}

} // namespace

std::unique_ptr<TileSums> OpenTileSums(const PictureFrame& frame, int32_t tile) {
    auto sums = std::make_unique<TileSums>();
    sums->tile = tile;
    sums->height = frame.height;
    sums->rows = PictureRowsOfTile(frame, tile);
    sums->across = TileTapsAcross(frame, tile);
    sums->down = TileTapsDown(frame, tile);
    sums->column.resize(sums->across.spanLength);
    for (int32_t c = 0; c < sums->across.spanLength; ++c) {
        const int64_t k = int64_t{sums->across.spanStart} + c;
        sums->column[c] =
            frame.wraps ? WrapCoordinate(k, frame.width) : ClampCoordinate(k, frame.width);
    }
    sums->firstOfRow.assign(SIDE, frame.height);
    sums->lastOfRow.assign(SIDE, -1);
    for (int32_t j = 0; j < SIDE; ++j) {
        for (int32_t t = sums->down.first[j]; t < sums->down.first[j + 1]; ++t) {
            const int32_t y = PictureRowOfTap(*sums, t, frame.height);
            sums->firstOfRow[j] = std::min(sums->firstOfRow[j], y);
            sums->lastOfRow[j] = std::max(sums->lastOfRow[j], y);
        }
    }
    return sums;
}

void AddPictureRow(TileSums& sums, int32_t y, const uint32_t* row) {
    // Swapping before writing keeps the previous row's line, which FinishNarrowRow may still need.
    sums.currentLine = 1 - sums.currentLine;
    ResampleAcross(sums, row, sums.lines[sums.currentLine]);
    sums.lastAdded = y;
    // Stops at the first tile row that starts below y, which relies on first rows not decreasing
    // from one tile row to the next.
    for (int32_t j = sums.nextRow; j < SIDE && sums.firstOfRow[j] <= y; ++j) {
        // First and last 2 apart means three picture rows, more than the two kept lines can
        // supply.
        if (sums.lastOfRow[j] - sums.firstOfRow[j] >= 2) {
            AddToWideRow(sums, j, y, sums.height);
        } else if (sums.lastOfRow[j] == y) {
            FinishNarrowRow(sums, j, y, sums.height);
        }
    }
    while (sums.nextRow < SIDE && sums.lastOfRow[sums.nextRow] <= y) {
        ++sums.nextRow;
    }
}

void AddPictureBand(TileSums& sums, const PictureBand& band) {
    // Skips rows already added or outside the tile: a band from row 10, a tile reading from 12 and
    // lastAdded 14 give 15.
    const int32_t from = std::max({band.firstRow, sums.rows.first, sums.lastAdded + 1});
    const int32_t to = std::min(band.firstRow + band.rows, sums.rows.end);
    for (int32_t y = from; y < to; ++y) {
        AddPictureRow(sums, y,
                      band.pixels.data() + static_cast<size_t>(y - band.firstRow) * band.width);
    }
}

void ResampleTile(const PictureFrame& frame, const PictureBand& band, int32_t tile,
                  uint32_t* pixels) {
    const std::unique_ptr<TileSums> sums = OpenTileSums(frame, tile);
    AddPictureBand(*sums, band);
    // The pixel array exists once a tile row is final, so the band must hold the tile's rows.
    std::copy_n(sums->pixels.get(), size_t{SIDE} * SIDE, pixels);
}
