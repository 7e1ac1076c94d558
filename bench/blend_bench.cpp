// Blending tiles into their neighbours as blend does it: the chosen tiles'
// images read, decoded, solved against their neighbours' edges and encoded
// again. One 256 x 256 tile with its four neighbours (BM_BlendTile, to be
// set against BM_EncodeTile), and a 3 x 3 patch within its ring of sixteen
// (BM_BlendPatch). The tiles are a textured picture cut and encoded as make
// does, each a tile file of its own in a temporary folder.
#include "grid/tile_grid.h"
#include "planet/tile_blend.h"
#include "registry/tile_registry.h"
#include "texture/dxt1_encode.h"
#include "tileset/tile_image.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int SIDE = TILE_PICTURE_SIDE;
constexpr int32_t ROW = 14;    // rows 12 to 16 hold 64 tiles each
constexpr int32_t COLUMN = 20; // the patch's middle

// Waves of colour with deterministic noise over the 5 x 5 tiles around the
// middle, so that every block holds a spread of colours as a photograph's do.
uint32_t PixelAt(int x, int y, uint32_t noise) {
    const auto channel = [noise](double value) {
        const int v = static_cast<int>(value) + static_cast<int>(noise >> 28) - 8;
        return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    const uint32_t r = channel(128 + 100 * std::sin(x / 40.0 + y / 25.0));
    const uint32_t g = channel(128 + 90 * std::cos(x / 57.0 - y / 25.0));
    const uint32_t b = channel(100 + 60 * std::sin(x / 31.0) * std::cos(y / 25.0));
    return 0xFF000000 | r << 16 | g << 8 | b;
}

// The tiles of rows ROW - 2 .. ROW + 2 and columns COLUMN - 2 .. COLUMN + 2,
// each in a tile file of its own; removed with the folder.
struct BenchTiles {
    std::filesystem::path folder;
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();

    BenchTiles() {
        folder = std::filesystem::temp_directory_path() /
                 ("velmora_blend_bench_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        uint32_t random = 12345;
        std::vector<uint32_t> pixels(static_cast<size_t>(SIDE) * SIDE);
        std::vector<uint8_t> image(TILE_IMAGE_BYTES);
        for (int32_t dr = -2; dr <= 2; ++dr) {
            for (int32_t dc = -2; dc <= 2; ++dc) {
                for (int y = 0; y < SIDE; ++y) {
                    for (int x = 0; x < SIDE; ++x) {
                        random = random * 1664525u + 1013904223u;
                        pixels[static_cast<size_t>(y) * SIDE + x] =
                            PixelAt((dc + 2) * SIDE + x, (dr + 2) * SIDE + y, random);
                    }
                }
                EncodeTileImage(pixels.data(), image.data());
                const int32_t tile = TileAtPlace({ROW + dr, COLUMN + dc});
                const std::filesystem::path path =
                    folder / ("Bench_9_" + std::to_string(tile) + ".dds");
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(image.data()),
                           static_cast<std::streamsize>(image.size()));
                registry->slots[static_cast<size_t>(tile)].path = path.string();
            }
        }
    }
    ~BenchTiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void BlendBench(benchmark::State& state, int32_t reach) {
    const BenchTiles tiles;
    std::vector<int32_t> chosen;
    for (int32_t dr = -reach; dr <= reach; ++dr) {
        for (int32_t dc = -reach; dc <= reach; ++dc) {
            chosen.push_back(TileAtPlace({ROW + dr, COLUMN + dc}));
        }
    }
    for (auto _ : state) {
        const TileBlend blend = BlendTiles(*tiles.registry, chosen);
        if (blend.tiles.size() != chosen.size()) {
            state.SkipWithError("the blend left tiles out");
            break;
        }
        benchmark::DoNotOptimize(blend.tiles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(chosen.size()));
}

void BM_BlendTile(benchmark::State& state) {
    BlendBench(state, 0);
}
BENCHMARK(BM_BlendTile)->Unit(benchmark::kMillisecond);

void BM_BlendPatch(benchmark::State& state) {
    BlendBench(state, 1);
}
BENCHMARK(BM_BlendPatch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
