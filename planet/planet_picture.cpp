#include "planet/planet_picture.h"

#include "fileio/stop_request.h"
#include "fileio/thread_start.h"
#include "texture/blend.h"
#include "texture/thumbnail.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <tuple>

namespace {

constexpr uint32_t OPAQUE = 0xFF000000;
constexpr uint32_t WHITE = 0xFFFFFFFF;

int32_t PictureHeight(int32_t width) {
    return width / 2;
}

// Row r's first pixel row; RowTop(ROW_COUNT) is the picture's height.
int32_t RowTop(int32_t row, int32_t height) {
    return static_cast<int32_t>(int64_t{row} * height / ROW_COUNT);
}

// Column k's first pixel of a row of n; ColumnLeft(n, n) is the width.
int32_t ColumnLeft(int32_t column, int32_t n, int32_t width) {
    return static_cast<int32_t>(int64_t{column} * width / n);
}

// How one axis of the map (source pixels) falls into the picture (target
// pixels): for every target pixel, the source pixels it takes and their weights.
struct AxisTaps {
    std::vector<int32_t> first;  // per target pixel: index into source and weight
    std::vector<int32_t> source; // source pixel of each tap
    std::vector<uint32_t> weight;
};

// Area averaging for target <= source: in units where a source pixel is target
// long and a target pixel source long, every overlap is whole and the weights
// of one target pixel add up to source.
AxisTaps ShrinkTaps(int32_t source, int32_t target) {
    AxisTaps taps;
    for (int32_t t = 0; t < target; ++t) {
        taps.first.push_back(static_cast<int32_t>(taps.source.size()));
        const int64_t begin = int64_t{t} * source;
        const int64_t end = begin + source;
        for (int64_t s = begin / target; s * target < end; ++s) {
            taps.source.push_back(static_cast<int32_t>(s));
            taps.weight.push_back(static_cast<uint32_t>(std::min(end, (s + 1) * target) -
                                                        std::max(begin, s * target)));
        }
    }
    taps.first.push_back(static_cast<int32_t>(taps.source.size()));
    return taps;
}

// Bilinear interpolation for target > source with the pixel centres aligned:
// target pixel t samples the source at (t + 0.5) * source / target - 0.5,
// clamped to the outer pixels' centres. Weights in 1/256 add up to 256.
constexpr uint32_t BILINEAR_ONE = 256;

AxisTaps EnlargeTaps(int32_t source, int32_t target) {
    AxisTaps taps;
    for (int32_t t = 0; t < target; ++t) {
        taps.first.push_back(static_cast<int32_t>(taps.source.size()));
        // In units of 1 / (2 * target) source pixels, all integers.
        const int64_t at = std::clamp<int64_t>((2 * int64_t{t} + 1) * source - target, 0,
                                               (2 * int64_t{source} - 2) * target);
        const auto left = static_cast<int32_t>(at / (2 * int64_t{target}));
        const int64_t rest = at - int64_t{left} * 2 * target;
        const auto right =
            static_cast<uint32_t>((rest * BILINEAR_ONE + target) / (2 * int64_t{target}));
        taps.source.push_back(left);
        taps.weight.push_back(BILINEAR_ONE - right);
        taps.source.push_back(std::min(left + 1, source - 1));
        taps.weight.push_back(right);
    }
    taps.first.push_back(static_cast<int32_t>(taps.source.size()));
    return taps;
}

AxisTaps Taps(int32_t source, int32_t target) {
    return target <= source ? ShrinkTaps(source, target) : EnlargeTaps(source, target);
}

// The sum of one axis's weights for a target pixel (all the same).
uint32_t TapTotal(int32_t source, int32_t target) {
    return target <= source ? static_cast<uint32_t>(source) : BILINEAR_ONE;
}

// The map picture (0x00RRGGBB, MAP_WIDTH x MAP_HEIGHT) scaled to the picture,
// opaque: area averaged when smaller, bilinear when larger, itself at 1024.
// Separable: every map row is first scaled across, then the picture rows are
// weighed together from those.
void DrawMapBackground(const MapPixels& map, PlanetPicture& picture) {
    const int32_t width = picture.width;
    const int32_t height = picture.height;
    if (width == MAP_WIDTH && height == MAP_HEIGHT) {
        std::transform(map.begin(), map.end(), picture.pixels.begin(),
                       [](uint32_t colour) { return colour | OPAQUE; });
        return;
    }
    const AxisTaps across = Taps(MAP_WIDTH, width);
    const AxisTaps down = Taps(MAP_HEIGHT, height);
    // Rounding to nearest by the product of both totals: below 2^16 * 2^10, and
    // a channel's sum below 2^34 stays in 64 bits with room to spare.
    const uint64_t total = uint64_t{TapTotal(MAP_WIDTH, width)} * TapTotal(MAP_HEIGHT, height);

    // Map rows scaled across, the last two kept: picture rows take map rows
    // in ascending order, and the next picture row starts with the last one's
    // last row (shrinking) or both its rows (enlarging).
    std::vector<uint32_t> scaled(size_t{2} * width * 3);
    int32_t held[2] = {-1, -1};
    const auto scaledRow = [&](int32_t y) -> const uint32_t* {
        uint32_t* row = scaled.data() + static_cast<size_t>(y % 2) * width * 3;
        if (held[y % 2] != y) {
            const uint32_t* in = map.data() + static_cast<size_t>(y) * MAP_WIDTH;
            for (int32_t x = 0; x < width; ++x) {
                uint32_t sum[3] = {0, 0, 0};
                for (int32_t k = across.first[x]; k < across.first[x + 1]; ++k) {
                    const uint32_t colour = in[across.source[k]];
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += across.weight[k] * (colour >> (8 * c) & 0xFF);
                    }
                }
                std::copy(sum, sum + 3, row + 3 * static_cast<size_t>(x));
            }
            held[y % 2] = y;
        }
        return row;
    };
    std::vector<uint64_t> sums(static_cast<size_t>(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        if (StopRequested()) {
            return;
        }
        std::fill(sums.begin(), sums.end(), 0);
        for (int32_t k = down.first[y]; k < down.first[y + 1]; ++k) {
            const uint64_t weight = down.weight[k];
            if (weight == 0) {
                continue;
            }
            const uint32_t* row = scaledRow(down.source[k]);
            for (size_t i = 0; i < sums.size(); ++i) {
                sums[i] += weight * row[i];
            }
        }
        uint32_t* out = picture.pixels.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t colour = OPAQUE;
            for (int c = 0; c < 3; ++c) {
                const uint64_t sum = sums[3 * static_cast<size_t>(x) + c];
                colour |= static_cast<uint32_t>((sum + total / 2) / total) << (8 * c);
            }
            out[x] = colour;
        }
    }
}

void DrawGrid(PlanetPicture& picture) {
    const int32_t width = picture.width;
    const int32_t height = picture.height;
    for (int32_t row = 1; row < ROW_COUNT; ++row) {
        uint32_t* line = picture.pixels.data() + static_cast<size_t>(RowTop(row, height)) * width;
        std::fill(line, line + width, PLANET_GRID_COLOUR);
    }
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        const int32_t n = TilesPerRow[row];
        for (int32_t y = RowTop(row, height); y < RowTop(row + 1, height); ++y) {
            uint32_t* line = picture.pixels.data() + static_cast<size_t>(y) * width;
            for (int32_t k = 1; k < n; ++k) {
                line[ColumnLeft(k, n, width)] = PLANET_GRID_COLOUR;
            }
        }
    }
}

// The thumbnail plans of one picture, each made once and shared by the
// drawing threads; a plan, once made, stays where it is.
struct PlanCache {
    std::mutex mutex;
    ThumbnailPlans plans;

    const ThumbnailPlan& PlanFor(PictureSize picture, int32_t width, int32_t height) {
        // Made under the lock: another thread that needs it waits rather than
        // making it again.
        std::lock_guard<std::mutex> lock(mutex);
        return ::PlanFor(plans, picture, width, height);
    }
};

// One drawing thread's own file, buffers and the plans it has looked up.
struct TileDrawer {
    TileImageReader reader;
    std::vector<uint8_t> image = std::vector<uint8_t>(TILE_IMAGE_BYTES);
    std::vector<uint32_t> thumbnail;
    std::vector<const ThumbnailPlan*> plans; // found in the cache already
    std::vector<int32_t> unreadable;

    const ThumbnailPlan& PlanFor(PlanCache& cache, PictureSize picture, int32_t width,
                                 int32_t height) {
        for (const ThumbnailPlan* plan : plans) {
            if (PlanMatches(*plan, picture, width, height)) {
                return *plan;
            }
        }
        plans.push_back(&cache.PlanFor(picture, width, height));
        return *plans.back();
    }

    // Draws one tile into its rectangle; the rectangles of two tiles never
    // share a pixel, so threads draw side by side without a lock.
    void Draw(const TileRegistry& registry, int32_t tile, PlanCache& cache, bool opaque,
              PlanetPicture& picture) {
        const MapRect rect = PlanetTileRect(tile, picture.width);
        const int32_t width = rect.right - rect.left;
        const int32_t height = rect.bottom - rect.top;
        if (!ReadTileImage(reader, registry.slots[tile], image.data())) {
            unreadable.push_back(tile);
            return;
        }
        if (width <= 0 || height <= 0) {
            return;
        }
        const PictureSize size = TilePictureSize(ReadDdsHeader(image.data()));
        thumbnail.resize(static_cast<size_t>(width) * height);
        MakeThumbnail(image.data(), PlanFor(cache, size, width, height), thumbnail.data());
        const uint32_t* from = thumbnail.data();
        for (int32_t y = rect.top; y < rect.bottom; ++y, from += width) {
            uint32_t* to =
                picture.pixels.data() + static_cast<size_t>(y) * picture.width + rect.left;
            if (!opaque) {
                std::copy(from, from + width, to);
                continue;
            }
            for (int32_t x = 0; x < width; ++x) {
                to[x] = BlendOver(from[x], to[x]) | OPAQUE;
            }
        }
    }
};

// The loaded tiles in the order their images lie in their files, so that
// every thread reads forwards through a texture file.
std::vector<int32_t> TilesInFileOrder(const TileRegistry& registry) {
    std::vector<int32_t> tiles;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (registry.slots[tile].loaded()) {
            tiles.push_back(tile);
        }
    }
    std::sort(tiles.begin(), tiles.end(), [&](int32_t a, int32_t b) {
        const TileSlot& x = registry.slots[a];
        const TileSlot& y = registry.slots[b];
        return std::tie(x.path, x.chunkIndex, a) < std::tie(y.path, y.chunkIndex, b);
    });
    return tiles;
}

// Draws every loaded tile on up to four threads, as the map's preview does:
// each takes the next run of tiles in file order until none is left. Only the
// calling thread reports progress, so the listener never hears from another.
void DrawTiles(const TileRegistry& registry, bool opaque, PlanetPicture& picture,
               std::vector<int32_t>& unreadable, const ProgressFunction& progress) {
    const std::vector<int32_t> tiles = TilesInFileOrder(registry);
    const auto total = static_cast<int64_t>(tiles.size());
    constexpr size_t TILES_PER_RUN = 16;
    constexpr size_t TILES_PER_WORKER = 64;
    PlanCache cache;
    std::atomic<size_t> nextRun{0};
    std::atomic<int64_t> done{0};
    const auto work = [&](TileDrawer& drawer, bool reports) {
        for (;;) {
            const size_t begin = nextRun.fetch_add(TILES_PER_RUN);
            if (begin >= tiles.size()) {
                return;
            }
            const size_t end = std::min(tiles.size(), begin + TILES_PER_RUN);
            for (size_t i = begin; i < end; ++i) {
                if (StopRequested()) {
                    return;
                }
                drawer.Draw(registry, tiles[i], cache, opaque, picture);
                const int64_t drawn = done.fetch_add(1) + 1;
                if (reports) {
                    ReportProgress(progress, drawn, total);
                }
            }
        }
    };
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t shared = std::min(workers, std::max<size_t>(1, tiles.size() / TILES_PER_WORKER));
    std::vector<TileDrawer> drawers(shared);
    std::vector<std::thread> threads;
    // Those that find no thread leave the rest to the others.
    StartThreads(threads, shared - 1, [&](size_t w) { work(drawers[w + 1], false); });
    work(drawers[0], true);
    JoinThreads(threads);
    if (done.load() > 0) {
        ReportProgress(progress, total, total);
    }
    for (const TileDrawer& drawer : drawers) {
        unreadable.insert(unreadable.end(), drawer.unreadable.begin(), drawer.unreadable.end());
    }
    std::sort(unreadable.begin(), unreadable.end());
}

} // namespace

MapRect PlanetTileRect(int32_t tile, int32_t width) {
    if (!IsValidTile(tile) || width <= 0) {
        return {0, 0, 0, 0};
    }
    const TilePlace place = TilePlaceOf(tile);
    const int32_t n = TilesPerRow[place.row];
    const int32_t height = PictureHeight(width);
    return {ColumnLeft(place.column, n, width), RowTop(place.row, height),
            ColumnLeft(place.column + 1, n, width), RowTop(place.row + 1, height)};
}

PlanetPicture RenderPlanet(const TileRegistry& registry, const PlanetOptions& options,
                           std::vector<int32_t>* unreadable, const ProgressFunction& progress) {
    PlanetPicture picture;
    picture.width = std::clamp(options.width, PLANET_MIN_WIDTH, PLANET_MAX_WIDTH);
    picture.height = PictureHeight(picture.width);
    const size_t pixels = static_cast<size_t>(picture.width) * picture.height;

    const bool hasMap = options.map != nullptr &&
                        options.map->size() == static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT;
    const PlanetBackground background = options.background == PlanetBackground::Map && !hasMap
                                            ? PlanetBackground::Transparent
                                            : options.background;
    switch (background) {
    case PlanetBackground::Transparent:
        picture.pixels.assign(pixels, 0);
        break;
    case PlanetBackground::White:
        picture.pixels.assign(pixels, WHITE);
        break;
    case PlanetBackground::Map:
        picture.pixels.resize(pixels);
        DrawMapBackground(*options.map, picture);
        break;
    }

    std::vector<int32_t> failed;
    DrawTiles(registry, background != PlanetBackground::Transparent, picture, failed, progress);
    if (options.grid && !StopRequested()) {
        DrawGrid(picture);
    }
    if (unreadable != nullptr) {
        *unreadable = std::move(failed);
    }
    return picture;
}
