// Making a whole set (1456 tiles) from a 16384 x 8192 world picture already in
// memory: resampling, DXT1 encoding on every core and the save, into a folder
// of its own under the system temp folder, removed at the end. The picture's
// rows are handed out as a decoder would, a few at a time, so the pipeline's
// overlap of reading and encoding is part of what is measured.
#include "grid/tile_grid.h"
#include "planet/make_tile_set.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t WIDTH = 16384;
constexpr int32_t HEIGHT = 8192;

// Smooth colours with a little texture, as a world picture has them.
std::vector<uint32_t> WorldPicture() {
    std::vector<uint32_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT);
    uint32_t noise = 12345;
    for (int32_t y = 0; y < HEIGHT; ++y) {
        for (int32_t x = 0; x < WIDTH; ++x) {
            noise = noise * 1664525 + 1013904223;
            const uint32_t r = (x >> 6) & 0xFF;
            const uint32_t g = (y >> 5) & 0xFF;
            const uint32_t b = ((x + y) >> 7 & 0xFF) ^ (noise >> 28);
            pixels[static_cast<size_t>(y) * WIDTH + x] = 0xFF000000 | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

void BM_MakeFullSet(benchmark::State& state) {
    const std::vector<uint32_t> picture = WorldPicture();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "velmora-make-bench";
    std::filesystem::create_directories(folder);
    MakeOptions options;
    options.force = true;
    for (auto _ : state) {
        PictureRows rows;
        rows.width = WIDTH;
        rows.height = HEIGHT;
        int32_t next = 0;
        rows.read = [&](int32_t count, uint32_t* pixels, std::string&) {
            std::copy_n(picture.begin() + static_cast<ptrdiff_t>(next) * WIDTH,
                        static_cast<ptrdiff_t>(count) * WIDTH, pixels);
            next += count;
            return true;
        };
        const MakeResult result =
            MakeTileSetFromRows(rows, (folder / "Bench_tile.bin").string(), options);
        if (result.status != MakeStatus::Made || result.made != TILE_COUNT) {
            state.SkipWithError(("the set was not made: " + result.message).c_str());
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_MakeFullSet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
