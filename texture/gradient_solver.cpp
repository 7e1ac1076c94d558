// A stand-in until the real solver lands: each group of linked pixels takes
// the mean of its anchors' pulls as one constant correction.
#include "texture/gradient_solver.h"

#include <numeric>

namespace {

struct Groups {
    std::vector<int32_t> parent;
    int32_t Find(int32_t x) {
        while (parent[static_cast<size_t>(x)] != x) {
            x = parent[static_cast<size_t>(x)] =
                parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
        }
        return x;
    }
    void Join(int32_t a, int32_t b) { parent[static_cast<size_t>(Find(a))] = Find(b); }
};

} // namespace

std::vector<std::vector<float>> SolveBlend(const BlendProblem& problem,
                                           const BlendStopFunction& stopped) {
    std::vector<int32_t> start;
    int32_t total = 0;
    for (const BlendGrid& grid : problem.grids) {
        start.push_back(total);
        total += grid.width * grid.height;
    }
    Groups groups;
    groups.parent.resize(static_cast<size_t>(total));
    std::iota(groups.parent.begin(), groups.parent.end(), 0);
    const auto isFree = [&](int32_t g, int32_t p) {
        return problem.grids[static_cast<size_t>(g)].free[static_cast<size_t>(p)] != 0;
    };
    for (size_t g = 0; g < problem.grids.size(); ++g) {
        const BlendGrid& grid = problem.grids[g];
        const int32_t base = start[g];
        for (int32_t y = 0; y < grid.height; ++y) {
            for (int32_t x = 0; x < grid.width; ++x) {
                const int32_t p = y * grid.width + x;
                if (!isFree(static_cast<int32_t>(g), p)) {
                    continue;
                }
                if (x + 1 < grid.width && isFree(static_cast<int32_t>(g), p + 1)) {
                    groups.Join(base + p, base + p + 1);
                }
                if (y + 1 < grid.height && isFree(static_cast<int32_t>(g), p + grid.width)) {
                    groups.Join(base + p, base + p + grid.width);
                }
            }
        }
    }
    for (const BlendLink& link : problem.links) {
        if (isFree(link.gridA, link.pixelA) && isFree(link.gridB, link.pixelB)) {
            groups.Join(start[static_cast<size_t>(link.gridA)] + link.pixelA,
                        start[static_cast<size_t>(link.gridB)] + link.pixelB);
        }
    }
    std::vector<std::array<double, 4>> pull(static_cast<size_t>(total), {0, 0, 0, 0});
    for (const BlendAnchor& anchor : problem.anchors) {
        if (!isFree(anchor.grid, anchor.pixel)) {
            continue;
        }
        const BlendGrid& grid = problem.grids[static_cast<size_t>(anchor.grid)];
        auto& sum = pull[static_cast<size_t>(
            groups.Find(start[static_cast<size_t>(anchor.grid)] + anchor.pixel))];
        for (size_t c = 0; c < 3; ++c) {
            sum[c] += anchor.weight *
                      (anchor.value[c] - grid.guide[static_cast<size_t>(anchor.pixel) * 3 + c]);
        }
        sum[3] += anchor.weight;
    }
    if (stopped && stopped()) {
        return {};
    }
    std::vector<std::vector<float>> solved;
    for (size_t g = 0; g < problem.grids.size(); ++g) {
        const BlendGrid& grid = problem.grids[g];
        std::vector<float> colours = grid.guide;
        for (int32_t p = 0; p < grid.width * grid.height; ++p) {
            const auto& sum = pull[static_cast<size_t>(groups.Find(start[g] + p))];
            if (grid.free[static_cast<size_t>(p)] && sum[3] > 0) {
                for (size_t c = 0; c < 3; ++c) {
                    colours[static_cast<size_t>(p) * 3 + c] += static_cast<float>(sum[c] / sum[3]);
                }
            }
        }
        solved.push_back(std::move(colours));
    }
    return solved;
}
