// DXT1 encoding of one 256 x 256 tile picture: the encoder as the tile set
// maker calls it, once per tile on each core, and stb_dxt's high-quality mode
// alone over the same blocks, the cost the encoder's refinement adds to.
#include "texture/dxt1_encode.h"
#include "texture/stb_dxt_static.h"
#include "tileset/tile_image.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int SIDE = TILE_PICTURE_SIDE;

// Smooth waves of colour with deterministic noise, so that every block holds
// a spread of colours as a photograph's do.
std::vector<uint32_t> TilePicture() {
    std::vector<uint32_t> picture(static_cast<size_t>(SIDE) * SIDE);
    uint32_t random = 12345;
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            random = random * 1664525u + 1013904223u;
            const int noise = static_cast<int>(random >> 28) - 8;
            const auto channel = [noise](double value) {
                const int v = static_cast<int>(value) + noise;
                return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            };
            const uint32_t r = channel(128 + 100 * std::sin(x / 40.0 + y / 25.0));
            const uint32_t g = channel(128 + 90 * std::cos(x / 57.0 - y / 25.0));
            const uint32_t b = channel(100 + 60 * std::sin(x / 31.0) * std::cos(y / 25.0));
            picture[static_cast<size_t>(y) * SIDE + x] = 0xFF000000 | r << 16 | g << 8 | b;
        }
    }
    return picture;
}

void BM_EncodeTile(benchmark::State& state) {
    const std::vector<uint32_t> picture = TilePicture();
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    for (auto _ : state) {
        EncodeTileImage(picture.data(), image.data());
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeTile)->Unit(benchmark::kMillisecond);

void BM_EncodeTileStbDxtAlone(benchmark::State& state) {
    const std::vector<uint32_t> picture = TilePicture();
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    for (auto _ : state) {
        uint8_t* block = image.data() + TILE_HEADER_BYTES;
        for (int top = 0; top < SIDE; top += 4) {
            for (int left = 0; left < SIDE; left += 4, block += DXT1_BLOCK_BYTES) {
                alignas(uint32_t) unsigned char rgba[64];
                for (int p = 0; p < 16; ++p) {
                    const uint32_t pixel =
                        picture[static_cast<size_t>(top + p / 4) * SIDE + left + p % 4];
                    rgba[4 * p] = static_cast<unsigned char>(pixel >> 16);
                    rgba[4 * p + 1] = static_cast<unsigned char>(pixel >> 8);
                    rgba[4 * p + 2] = static_cast<unsigned char>(pixel);
                    rgba[4 * p + 3] = 0xFF;
                }
                stb_compress_dxt_block(block, rgba, 0, STB_DXT_HIGHQUAL);
            }
        }
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeTileStbDxtAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
