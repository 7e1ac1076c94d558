// The gradient-domain solver alone: one 256 x 256 tile
// anchored on its four sides to its neighbours' adjoining pixels, and a 3 x 3
// patch of tiles linked edge to edge and anchored around its ring. Compare
// with BM_EncodeTile (dxt1_encode_bench) run in the same session: a blended
// tile (decode, solve, encode) should cost at most twice an encoded one.
#include "texture/gradient_solver.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t SIDE = 256;

// A photograph-like colour at a point of a large picture: smooth waves plus
// deterministic noise.
std::array<float, 3> PictureColour(int32_t x, int32_t y) {
    uint32_t hash = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    hash = (hash ^ (hash >> 13)) * 1274126177u;
    const float noise = static_cast<float>(hash >> 28) - 8;
    return {static_cast<float>(128 + 100 * std::sin(x / 40.0 + y / 25.0)) + noise,
            static_cast<float>(128 + 90 * std::cos(x / 57.0 - y / 25.0)) + noise,
            static_cast<float>(100 + 60 * std::sin(x / 31.0) * std::cos(y / 25.0)) + noise};
}

// The tile whose top left pixel lies at (left, top) of the picture, its
// colours altered as a tile from another source is: a gain and an offset.
BlendGrid AlteredTile(int32_t left, int32_t top) {
    BlendGrid grid{SIDE, SIDE, {}, std::vector<uint8_t>(SIDE * SIDE, 1)};
    grid.guide.reserve(SIDE * SIDE * 3);
    for (int32_t y = 0; y < SIDE; ++y) {
        for (int32_t x = 0; x < SIDE; ++x) {
            const std::array<float, 3> colour = PictureColour(left + x, top + y);
            grid.guide.push_back(colour[0] * 1.2f + 10);
            grid.guide.push_back(colour[1] * 0.8f - 15);
            grid.guide.push_back(colour[2] + 20);
        }
    }
    return grid;
}

// Anchors on a tile's pixels along the given sides of the block of tiles
// that starts at (left, top), each the picture's pixel just beyond it.
void AnchorRing(BlendProblem& problem, int32_t grid, int32_t left, int32_t top, bool west,
                bool east, bool north, bool south) {
    const auto anchor = [&](int32_t x, int32_t y, int32_t outX, int32_t outY) {
        problem.anchors.push_back({grid, y * SIDE + x, 1, PictureColour(outX, outY)});
    };
    for (int32_t i = 0; i < SIDE; ++i) {
        if (west) {
            anchor(0, i, left - 1, top + i);
        }
        if (east) {
            anchor(SIDE - 1, i, left + SIDE, top + i);
        }
        if (north) {
            anchor(i, 0, left + i, top - 1);
        }
        if (south) {
            anchor(i, SIDE - 1, left + i, top + SIDE);
        }
    }
}

BlendProblem TileProblem() {
    BlendProblem problem;
    problem.grids.push_back(AlteredTile(1000, 500));
    AnchorRing(problem, 0, 1000, 500, true, true, true, true);
    return problem;
}

// Tiles of a 3 x 3 patch, row by row, linked along the edges they share.
BlendProblem PatchProblem() {
    BlendProblem problem;
    for (int32_t i = 0; i < 9; ++i) {
        const int32_t left = 1000 + (i % 3) * SIDE, top = 500 + (i / 3) * SIDE;
        problem.grids.push_back(AlteredTile(left, top));
        AnchorRing(problem, i, left, top, i % 3 == 0, i % 3 == 2, i / 3 == 0, i / 3 == 2);
    }
    for (int32_t i = 0; i < 9; ++i) {
        for (int32_t k = 0; k < SIDE; ++k) {
            if (i % 3 < 2) {
                problem.links.push_back({i, k * SIDE + SIDE - 1, i + 1, k * SIDE, 1});
            }
            if (i / 3 < 2) {
                problem.links.push_back({i, (SIDE - 1) * SIDE + k, i + 3, k, 1});
            }
        }
    }
    return problem;
}

void BM_SolveTile(benchmark::State& state) {
    const BlendProblem problem = TileProblem();
    for (auto _ : state) {
        std::vector<std::vector<float>> solved = SolveBlend(problem);
        benchmark::DoNotOptimize(solved.data());
    }
    state.SetItemsProcessed(state.iterations());
}
// Warmed up: a solve keeps its memory for the next one on the thread, and the
// first one pays for fresh pages.
BENCHMARK(BM_SolveTile)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

void BM_SolvePatch(benchmark::State& state) {
    const BlendProblem problem = PatchProblem();
    for (auto _ : state) {
        std::vector<std::vector<float>> solved = SolveBlend(problem);
        benchmark::DoNotOptimize(solved.data());
    }
    state.SetItemsProcessed(state.iterations() * 9);
}
BENCHMARK(BM_SolvePatch)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
