// Navigator map BMP benchmarks over a 21600 x 10800 24-bit picture (700 MB), made
// once in a folder of its own under the system temp folder and removed at the
// end; after the first pass it is read from the page cache. BM_ReadLargeBmpBytes
// is the floor for a load: the same bytes read through the same file functions
// in the same chunks, and thrown away.
#include "bench/heap_counter.h"
#include "fileio/file_io.h"
#include "map/bmp_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t WIDTH = 21600;
constexpr int64_t HEIGHT = 10800;
constexpr int64_t OFF_BITS = 54;
constexpr int64_t ROW_BYTES = BmpRowBytes(WIDTH, 24);

std::filesystem::path Folder;
std::string Picture;

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A picture with detail in every row, so nothing is uniform by accident.
bool MakePicture() {
    std::random_device random;
    Folder =
        std::filesystem::temp_directory_path() / ("velmora-bmp-bench-" + std::to_string(random()));
    std::error_code error;
    if (!std::filesystem::create_directories(Folder, error)) {
        return false;
    }
    Picture = (Folder / "world.bmp").string();
    uint8_t header[OFF_BITS] = {'B', 'M'};
    PutU32(header + 2, static_cast<uint32_t>(OFF_BITS + ROW_BYTES * HEIGHT));
    PutU32(header + 10, OFF_BITS);
    PutU32(header + 14, 40);
    PutU32(header + 18, WIDTH);
    PutU32(header + 22, HEIGHT);
    header[26] = 1;  // planes
    header[28] = 24; // bits per pixel
    const FileHandle file = OpenBinaryFile(Picture, "wb");
    if (!file || !WriteAll(file.get(), header, sizeof header)) {
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(ROW_BYTES));
    for (int64_t y = 0; y < HEIGHT; ++y) {
        for (size_t i = 0; i < row.size(); ++i) {
            row[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(y) * 13 + (i >> 9));
        }
        if (!WriteAll(file.get(), row.data(), row.size())) {
            return false;
        }
    }
    return std::fflush(file.get()) == 0;
}

void BM_LoadLargeBmp(benchmark::State& state) {
    MapPixels map;
    size_t heapBytes = 0;
    for (auto _ : state) {
        BmpError error = BmpError::None;
        HeapBytes = 0;
        CountHeap = true;
        const bool loaded = ReadBmpMap(Picture, map, error);
        CountHeap = false;
        heapBytes = HeapBytes;
        if (!loaded) {
            state.SkipWithError("the picture does not load");
            return;
        }
        benchmark::DoNotOptimize(map.data());
    }
    state.counters["heap_bytes"] = static_cast<double>(heapBytes);
    state.SetBytesProcessed(state.iterations() * ROW_BYTES * HEIGHT);
}
BENCHMARK(BM_LoadLargeBmp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadLargeBmpBytes(benchmark::State& state) {
    const int64_t chunkRows = std::max<int64_t>(1, BMP_CHUNK_BYTES / ROW_BYTES);
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkRows * ROW_BYTES));
    for (auto _ : state) {
        const FileHandle file = OpenRegularFile(Picture);
        bool ok = file && FileSize(file.get()) >= OFF_BITS + ROW_BYTES * HEIGHT &&
                  SeekTo(file.get(), OFF_BITS);
        for (int64_t row = 0; ok && row < HEIGHT; row += chunkRows) {
            const int64_t count = std::min(chunkRows, HEIGHT - row);
            ok = ReadExact(file.get(), chunk.data(), static_cast<size_t>(count * ROW_BYTES));
            benchmark::DoNotOptimize(chunk.data());
        }
        if (!ok) {
            state.SkipWithError("read failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * ROW_BYTES * HEIGHT);
}
BENCHMARK(BM_ReadLargeBmpBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const bool made = MakePicture();
    if (made) {
        benchmark::RunSpecifiedBenchmarks();
    }
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
    benchmark::Shutdown();
    return made ? 0 : 1;
}
