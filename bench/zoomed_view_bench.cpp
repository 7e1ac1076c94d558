// The zoomed map's picture over a full set (1456 textured tiles in one
// texture file, in a folder of its own under the system temp folder, removed
// at the end): a whole 1024 x 512 area at 16x with the tile pictures read
// afresh (cold) or taken from the cache (warm), and one step of a drag.
// A drag step must take a few milliseconds at most.
#include "bench/texture_image.h"
#include "fileio/file_io.h"
#include "map/map_zoom.h"
#include "planet/zoomed_view.h"
#include "registry/tile_registry.h"
#include "texture/zoomed_tiles.h"
#include "tileset/tile_image.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::filesystem::path Folder;
std::string Texture;

constexpr MapColours COLOURS{0x202020, 0x00C000, 0xE0E000, 0x4040FF, 0xFF00FF};

bool MakeSet() {
    std::random_device random;
    Folder =
        std::filesystem::temp_directory_path() / ("velmora-zoom-bench-" + std::to_string(random()));
    std::error_code error;
    if (!std::filesystem::create_directories(Folder, error)) {
        return false;
    }
    Texture = (Folder / "Earth_tile.tex").string();
    const FileHandle tex = OpenBinaryFile(Texture, "wb");
    if (!tex) {
        return false;
    }
    for (int32_t n = 0; n < TILE_COUNT; ++n) {
        const std::vector<uint8_t> image = TextureImage(static_cast<uint32_t>(n));
        if (!WriteAll(tex.get(), image.data(), image.size())) {
            return false;
        }
    }
    return FlushToDisk(tex.get());
}

struct Scene {
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
    std::unique_ptr<ZoomedTiles> tiles = std::make_unique<ZoomedTiles>();
    std::vector<uint32_t> plainMap;
    std::vector<int32_t> seams{600, 601, 664};
    std::vector<uint32_t> pixels;
};

// Every tile loaded from the set, active; a map of smooth colours.
Scene MakeScene(const PixelView& view) {
    Scene scene;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        TileSlot& slot = scene.registry->slots[tile];
        slot.path = Texture;
        slot.chunkIndex = tile;
        slot.active = tile % 3 != 0;
        slot.test = tile % 5 == 0;
    }
    scene.registry->loadedCount = TILE_COUNT;
    for (int32_t y = 0; y < MAP_HEIGHT; ++y) {
        for (int32_t x = 0; x < MAP_WIDTH; ++x) {
            scene.plainMap.push_back(static_cast<uint32_t>(x / 4) << 16 |
                                     static_cast<uint32_t>(y / 2) << 8 | 0x40);
        }
    }
    scene.pixels.resize(static_cast<size_t>(AreaWidth(view.dpi)) * AreaHeight(view.dpi));
    return scene;
}

void Compose(Scene& scene, const PixelView& view) {
    ComposeZoomedView(view, scene.plainMap.data(), *scene.registry, scene.tiles.get(), scene.seams,
                      COLOURS, {0, 0, AreaWidth(view.dpi), AreaHeight(view.dpi)},
                      scene.pixels.data());
}

// Near the equator: the tiles of the rows of 64, 256 x 256 pixels each.
constexpr PixelView VIEW{16, 96, 5000, 3700};

void BM_ComposeZoomedView(benchmark::State& state) {
    const bool cold = state.range(0) == 0;
    Scene scene = MakeScene(VIEW);
    Compose(scene, VIEW);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            ForgetZoomedTiles(*scene.tiles);
            state.ResumeTiming();
        }
        Compose(scene, VIEW);
        benchmark::DoNotOptimize(scene.pixels.data());
    }
    state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(BM_ComposeZoomedView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A drag by (8, 5) pixels, back and forth.
void BM_MoveZoomedView(benchmark::State& state) {
    Scene scene = MakeScene(VIEW);
    Compose(scene, VIEW);
    PixelView from = VIEW;
    PixelView to = VIEW;
    to.originX += 8;
    to.originY += 5;
    for (auto _ : state) {
        MoveZoomedView(from, to, scene.plainMap.data(), *scene.registry, scene.tiles.get(),
                       scene.seams, COLOURS, scene.pixels.data());
        benchmark::DoNotOptimize(scene.pixels.data());
        std::swap(from, to);
    }
}
BENCHMARK(BM_MoveZoomedView)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const bool made = MakeSet();
    if (made) {
        benchmark::RunSpecifiedBenchmarks();
    }
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
    benchmark::Shutdown();
    return made ? 0 : 1;
}
