// Tile set file benchmarks over a full set (1456 tiles, a 47.9 MB texture file)
// in a folder of its own under the system temp folder, removed at the end.
// BM_CopyTexture is the floor for a save: the same bytes read and written
// through the same file functions and flushed the same way. The map preview
// of the whole set must cost at most half of it; packing 1456 tile files into
// a set at most 1.3 times it, extracting the set into a folder at most 1.5
// times it.
#include "bench/heap_counter.h"
#include "bench/texture_image.h"
#include "fileio/file_io.h"
#include "grid/tile_groups.h"
#include "planet/make_tile_set.h"
#include "planet/planet_picture.h"
#include "planet/seam_check.h"
#include "registry/tile_registry.h"
#include "texture/dxt1.h"
#include "texture/tile_preview.h"
#include "texture/tile_turn.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_extract.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_pack.h"
#include "tileset/tile_set_save.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct BenchSet {
    std::filesystem::path folder;
    std::string base;
    std::string description;
    std::string texture;
};

BenchSet Set;

// An image of one kind (all blocks GE), so that classifying scans every block.
std::vector<uint8_t> GeImage(uint8_t tag) {
    std::vector<uint8_t> image(TILE_IMAGE_BYTES, tag);
    for (size_t i = 0; i < TILE_BLOCK_COUNT; ++i) {
        uint8_t* block = image.data() + TILE_HEADER_BYTES + i * DXT1_BLOCK_BYTES;
        block[0] = 0x34;
        block[1] = 0x12;
        block[2] = 0x34;
        block[3] = 0x12;
    }
    return image;
}

bool MakeSet() {
    std::random_device random;
    Set.folder = std::filesystem::temp_directory_path() /
                 ("velmora-tileset-bench-" + std::to_string(random()));
    std::error_code error;
    if (!std::filesystem::create_directories(Set.folder, error)) {
        return false;
    }
    Set.base = (Set.folder / "Earth_tile.").string();
    Set.description = Set.base + "bin";
    Set.texture = Set.base + "tex";

    DescriptionBytes description;
    for (int32_t n = 0; n < TILE_COUNT; ++n) {
        EncodeTileEntry(TileEntry{n, HAS_GE_BLOCK}, description.data() + n * TILE_ENTRY_BYTES);
    }
    const FileHandle bin = OpenBinaryFile(Set.description, "wb");
    const FileHandle tex = OpenBinaryFile(Set.texture, "wb");
    if (!bin || !tex || !WriteAll(bin.get(), description.data(), description.size())) {
        return false;
    }
    for (int32_t n = 0; n < TILE_COUNT; ++n) {
        const std::vector<uint8_t> image = TextureImage(static_cast<uint32_t>(n));
        if (!WriteAll(tex.get(), image.data(), image.size())) {
            return false;
        }
    }
    return FlushToDisk(bin.get()) && FlushToDisk(tex.get());
}

void BM_SaveFullSet(benchmark::State& state) {
    auto registry = std::make_unique<TileRegistry>();
    if (LoadTileSet(*registry, Set.description, Set.texture) != TILE_COUNT) {
        state.SkipWithError("the set does not load");
        return;
    }
    size_t heapBytes = 0;
    for (auto _ : state) {
        HeapBytes = 0;
        CountHeap = true;
        const bool saved = SaveTileSet(*registry, Set.base);
        CountHeap = false;
        heapBytes = HeapBytes;
        if (!saved) {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.counters["heap_bytes"] = static_cast<double>(heapBytes);
    state.SetBytesProcessed(state.iterations() * TILE_COUNT *
                            static_cast<int64_t>(TILE_IMAGE_BYTES));
}
BENCHMARK(BM_SaveFullSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CopyTexture(benchmark::State& state) {
    const std::string copy = Set.base + "copy";
    std::vector<uint8_t> buffer(TILE_IMAGE_BYTES);
    for (auto _ : state) {
        const FileHandle in = OpenBinaryFile(Set.texture, "rb");
        const FileHandle out = OpenBinaryFile(copy, "wb");
        bool ok = in && out;
        for (int32_t n = 0; ok && n < TILE_COUNT; ++n) {
            ok = ReadExact(in.get(), buffer.data(), buffer.size()) &&
                 WriteAll(out.get(), buffer.data(), buffer.size());
        }
        if (!ok || !FlushToDisk(out.get())) {
            state.SkipWithError("copy failed");
            return;
        }
    }
    RemoveFile(copy);
    state.SetBytesProcessed(state.iterations() * TILE_COUNT *
                            static_cast<int64_t>(TILE_IMAGE_BYTES));
}
BENCHMARK(BM_CopyTexture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadFullSet(benchmark::State& state) {
    auto registry = std::make_unique<TileRegistry>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadTileSet(*registry, Set.description, Set.texture));
    }
}
BENCHMARK(BM_LoadFullSet)->Unit(benchmark::kMicrosecond);

void BM_ClassifyBlocks(benchmark::State& state) {
    const std::vector<uint8_t> image = GeImage(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClassifyBlocks(image.data()));
    }
}
BENCHMARK(BM_ClassifyBlocks)->Unit(benchmark::kMicrosecond);

// Every tile's thumbnail for the map, from scratch: the texture file read in
// chunk order, each image scaled into its cell.
void BM_PreviewFullSet(benchmark::State& state) {
    auto registry = std::make_unique<TileRegistry>();
    if (LoadTileSet(*registry, Set.description, Set.texture) != TILE_COUNT) {
        state.SkipWithError("the set does not load");
        return;
    }
    auto previews = std::make_unique<TilePreviews>();
    for (auto _ : state) {
        ForgetPreviews(*previews);
        if (RefreshPreviews(*previews, *registry).size() != static_cast<size_t>(TILE_COUNT)) {
            state.SkipWithError("not every tile was previewed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * TILE_COUNT *
                            static_cast<int64_t>(TILE_IMAGE_BYTES));
}
BENCHMARK(BM_PreviewFullSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeTile(benchmark::State& state) {
    const std::vector<uint8_t> image = TextureImage(1);
    std::vector<uint32_t> pixels(65536);
    for (auto _ : state) {
        DecodeTileImage(image.data(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["pixels_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 65536, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeTile)->Unit(benchmark::kMicrosecond);

// The full set written out as 1456 tile files into a folder made anew for
// each run. The removal of the last run's folder is not timed, nor is putting
// that removal on the disk: the extract's one flush of the whole file system
// would otherwise pay for it.
void BM_ExtractFullSet(benchmark::State& state) {
    const std::string folder = (Set.folder / "extracted").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        FlushBatch(Set.folder.string());
        state.ResumeTiming();
        const ExtractResult result = ExtractTileSet(Set.description, folder, "Earth", false);
        if (result.status != ExtractStatus::Extracted || result.tiles != TILE_COUNT) {
            state.SkipWithError(("extract failed: " + result.message).c_str());
            return;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.SetBytesProcessed(state.iterations() * TILE_COUNT *
                            static_cast<int64_t>(TILE_IMAGE_BYTES));
}
BENCHMARK(BM_ExtractFullSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A folder of 1456 tile files packed into a set, replacing the one packed
// before, as "pack --force" does.
void BM_PackFullSet(benchmark::State& state) {
    const std::string folder = (Set.folder / "tiles").string();
    const std::string packed = (Set.folder / "Packed_tile.bin").string();
    const ExtractResult extracted = ExtractTileSet(Set.description, folder, "Earth", true);
    if (extracted.status != ExtractStatus::Extracted) {
        state.SkipWithError(("extract failed: " + extracted.message).c_str());
        return;
    }
    for (auto _ : state) {
        const PackResult result = PackTileSet(packed, {folder}, true);
        if (result.status != PackStatus::Packed || result.written != TILE_COUNT) {
            state.SkipWithError(("pack failed: " + result.message).c_str());
            return;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.SetBytesProcessed(state.iterations() * TILE_COUNT *
                            static_cast<int64_t>(TILE_IMAGE_BYTES));
}
BENCHMARK(BM_PackFullSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole planet at 4096 x 2048 from the full set over a transparent background.
void BM_RenderFullSet(benchmark::State& state) {
    auto registry = std::make_unique<TileRegistry>();
    if (LoadTileSet(*registry, Set.description, Set.texture) != TILE_COUNT) {
        state.SkipWithError("the set does not load");
        return;
    }
    PlanetOptions options;
    options.width = 4096;
    options.background = PlanetBackground::Transparent;
    for (auto _ : state) {
        std::vector<int32_t> unreadable;
        const PlanetPicture picture = RenderPlanet(*registry, options, &unreadable);
        if (picture.width != options.width || !unreadable.empty()) {
            state.SkipWithError("the planet was not rendered whole");
            return;
        }
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * TILE_COUNT *
                            static_cast<int64_t>(TILE_IMAGE_BYTES));
}
BENCHMARK(BM_RenderFullSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A seamless whole set for the seam check, made once by the maker from a
// world picture whose rows are computed as they are read: each channel a sum
// of products of sines, whole cycles round the world, detail from 16 to 400
// pixels. Then a copy with 20 faults planted: 14 tiles turned or mirrored
// and 3 pairs exchanged, in textured places.
struct SeamSets {
    std::string clean;   // description file
    std::string planted; // a set whose texture has the faults
};

const SeamSets* MadeSeamSets() {
    static const SeamSets* sets = []() -> const SeamSets* {
        auto* made = new SeamSets;
        constexpr int32_t width = 8192;
        constexpr int32_t height = 4096;
        constexpr int terms = 8;
        std::mt19937 random(20);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<std::vector<float>> across(3 * terms);
        std::vector<std::vector<float>> down(3 * terms);
        std::vector<float> amplitude(3 * terms);
        constexpr double TAU = 6.283185307179586;
        for (int t = 0; t < 3 * terms; ++t) {
            const double period = 16 * std::pow(25.0, unit(random));
            const double cycles = std::max(1.0, std::round(width / period));
            const double phaseX = TAU * unit(random);
            const double phaseY = TAU * unit(random);
            amplitude[t] = static_cast<float>(30 * std::sqrt(period / 400));
            for (int32_t x = 0; x < width; ++x) {
                across[t].push_back(
                    static_cast<float>(std::sin(TAU * cycles * x / width + phaseX)));
            }
            for (int32_t y = 0; y < height; ++y) {
                down[t].push_back(static_cast<float>(std::sin(TAU * y / period + phaseY)));
            }
        }
        PictureRows rows;
        rows.width = width;
        rows.height = height;
        auto next = std::make_shared<int32_t>(0);
        rows.read = [=](int32_t count, uint32_t* pixels, std::string&) {
            for (int32_t r = 0; r < count; ++r, ++*next) {
                for (int32_t x = 0; x < width; ++x) {
                    uint32_t pixel = 0xFF000000;
                    for (int c = 0; c < 3; ++c) {
                        float value = 128;
                        for (int t = c * terms; t < (c + 1) * terms; ++t) {
                            value += amplitude[t] * across[t][x] * down[t][*next];
                        }
                        pixel |= static_cast<uint32_t>(std::clamp(value, 0.0f, 255.0f))
                                 << (16 - 8 * c);
                    }
                    pixels[static_cast<size_t>(r) * width + x] = pixel;
                }
            }
            return true;
        };
        made->clean = (Set.folder / "Seams_tile.bin").string();
        if (MakeTileSetFromRows(rows, made->clean, {}).status != MakeStatus::Made) {
            return nullptr;
        }
        // The planted copy: the same description, a texture with the faults.
        auto registry = std::make_unique<TileRegistry>();
        LoadTileSet(*registry, made->clean, Set.folder.string() + "/Seams_tile.tex");
        std::ifstream in(Set.folder / "Seams_tile.tex", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        const auto image = [&](int32_t tile) {
            return bytes.data() +
                   TileImageOffset(registry->slots[static_cast<size_t>(tile)].chunkIndex);
        };
        const int32_t turned[14] = {30,  100, 222, 300, 410,  505,  506,
                                    570, 640, 700, 900, 1100, 1147, 1300};
        for (int32_t n = 0; n < 14; ++n) {
            std::vector<uint8_t> out(TILE_IMAGE_BYTES);
            TurnTileImage(image(turned[n]), static_cast<TileTurn>(1 + n % 7), out.data());
            std::copy(out.begin(), out.end(), image(turned[n]));
        }
        for (const auto& [a, b] :
             {std::pair{500, 510}, std::pair{1000, 1010}, std::pair{1400, 1420}}) {
            std::swap_ranges(image(a), image(a) + TILE_IMAGE_BYTES, image(b));
        }
        made->planted = (Set.folder / "Planted_tile.bin").string();
        std::filesystem::copy_file(made->clean, made->planted);
        std::ofstream(Set.folder / "Planted_tile.tex", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return made;
    }();
    return sets;
}

void CheckSeamsOf(benchmark::State& state, bool planted) {
    const SeamSets* sets = MadeSeamSets();
    if (sets == nullptr) {
        state.SkipWithError("the seamless set could not be made");
        return;
    }
    const std::string& description = planted ? sets->planted : sets->clean;
    auto registry = std::make_unique<TileRegistry>();
    LoadTileSet(*registry, description, description.substr(0, description.size() - 3) + "tex");
    size_t findings = 0;
    for (auto _ : state) {
        const SeamCheck check = CheckSeams(*registry);
        findings = check.findings.size();
        if (check.tilesChecked != TILE_COUNT) {
            state.SkipWithError("tiles were not read");
            return;
        }
    }
    state.counters["findings"] = static_cast<double>(findings);
}

// The whole seamless set: at most a quarter of BM_CopyTexture.
void BM_CheckSeams(benchmark::State& state) {
    CheckSeamsOf(state, false);
}
BENCHMARK(BM_CheckSeams)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CheckSeamsPlanted(benchmark::State& state) {
    CheckSeamsOf(state, true);
}
BENCHMARK(BM_CheckSeamsPlanted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const bool made = MakeSet();
    if (made) {
        benchmark::RunSpecifiedBenchmarks();
    }
    std::error_code ignored;
    std::filesystem::remove_all(Set.folder, ignored);
    RemoveScratchFiles();
    benchmark::Shutdown();
    return made ? 0 : 1;
}
