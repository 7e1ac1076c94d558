// The nested start of the gradient-domain solver: the correction is smooth
// away from the anchors, so the coarse levels' solutions, interpolated
// upwards, leave the fine level's iterations little to do.
#include "texture/gradient_solver_levels.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int CHANNELS = 3;

size_t At(int32_t index) {
    return static_cast<size_t>(index);
}

// The coarse node nearest to a fine row or column and the next nearest
// (within the grid): fine node i lies a quarter of a coarse spacing from
// the centre of its coarse node i / 2, towards the neighbour.
struct Pair {
    int32_t near, far;
};

Pair Neighbours(int32_t i, int32_t coarseSize) {
    const int32_t near = i / 2;
    const int32_t far = std::clamp(i % 2 == 0 ? near - 1 : near + 1, 0, coarseSize - 1);
    return {near, far};
}

// One fine row of to = the bilinear interpolation of from, over the coarse
// nodes that are solved (weights 9, 3, 3, 1 sixteenths, shared out among
// those); 0 at nodes that are not solved.
void InterpolateRow(const SolverLevel& fine, const SolverLevel& coarse, size_t g, int32_t y,
                    const SolverField& from, SolverField& to) {
    const SolverGrid& f = fine.grids[g];
    const SolverGrid& c = coarse.grids[g];
    const Pair rows = Neighbours(y, c.height);
    const int32_t nearRow = c.start + rows.near * c.width;
    const int32_t farRow = c.start + rows.far * c.width;
    const int32_t row = f.start + y * f.width;
    for (int32_t x = 0; x < f.width; ++x) {
        if (!(fine.diagonal[At(row + x)] > 0)) {
            for (int ch = 0; ch < CHANNELS; ++ch) {
                to.Channel(ch)[row + x] = 0;
            }
            continue;
        }
        const Pair columns = Neighbours(x, c.width);
        const int32_t nodes[4] = {nearRow + columns.near, nearRow + columns.far,
                                  farRow + columns.near, farRow + columns.far};
        const float shares[4] = {9, 3, 3, 1};
        float weights[4], total = 0;
        for (int k = 0; k < 4; ++k) {
            weights[k] = coarse.diagonal[At(nodes[k])] > 0 ? shares[k] : 0;
            total += weights[k];
        }
        for (int ch = 0; ch < CHANNELS; ++ch) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += weights[k] * from.Channel(ch)[nodes[k]];
            }
            to.Channel(ch)[row + x] = total > 0 ? sum / total : 0;
        }
    }
}

// InterpolateRow where every node of both levels is solved: the two
// coarse rows blended into a row of the coarse width, then spread along it.
void InterpolateSolvedRow(const SolverLevel& fine, const SolverLevel& coarse, size_t g, int32_t y,
                          const SolverField& from, SolverField& to, std::vector<float>& blended) {
    const SolverGrid& f = fine.grids[g];
    const SolverGrid& c = coarse.grids[g];
    const Pair rows = Neighbours(y, c.height);
    blended.resize(At(c.width));
    float* __restrict v = blended.data();
    for (int ch = 0; ch < CHANNELS; ++ch) {
        const float* __restrict near = from.Channel(ch) + c.start + rows.near * c.width;
        const float* __restrict far = from.Channel(ch) + c.start + rows.far * c.width;
        for (int32_t j = 0; j < c.width; ++j) {
            v[j] = 0.75f * near[j] + 0.25f * far[j];
        }
        float* __restrict out = to.Channel(ch) + f.start + y * f.width;
        for (int32_t j = 0; j < c.width; ++j) {
            out[2 * j] = 0.75f * v[j] + 0.25f * v[std::max(j - 1, 0)];
            if (2 * j + 1 < f.width) {
                out[2 * j + 1] = 0.75f * v[j] + 0.25f * v[std::min(j + 1, c.width - 1)];
            }
        }
    }
}

bool EverySolved(const SolverLevel& level) {
    return std::all_of(level.diagonal.begin(), level.diagonal.end(), [](float d) { return d > 0; });
}

void Interpolate(const SolverLevel& fine, SolverLevel& coarse, const SolverField& from,
                 SolverField& to) {
    const bool solved = EverySolved(fine) && EverySolved(coarse);
    for (size_t g = 0; g < fine.grids.size(); ++g) {
        for (int32_t y = 0; y < fine.grids[g].height; ++y) {
            if (solved) {
                InterpolateSolvedRow(fine, coarse, g, y, from, to, coarse.across);
            } else {
                InterpolateRow(fine, coarse, g, y, from, to);
            }
        }
    }
}

void Add(SolverField& to, const SolverField& from) {
    float* __restrict t = to.values.data();
    const float* __restrict f = from.values.data();
    for (size_t i = 0; i < to.values.size(); ++i) {
        t[i] += f[i];
    }
}

} // namespace

void NestedStart(std::vector<SolverLevel>& levels, SolverField& x) {
    x.Resize(levels[0].count);
    if (levels.size() == 1) {
        return;
    }
    levels[0].r.values = levels[0].b.values;
    for (size_t i = 1; i < levels.size(); ++i) { // the pulls of each level
        RestrictResidual(levels[i - 1], levels[i]);
        levels[i].pull.values = levels[i].b.values;
        levels[i].pull.count = levels[i].b.count;
        levels[i].r.values = levels[i].b.values;
        levels[i].start.Resize(levels[i].count);
    }
    CycleFrom(levels, levels.size() - 1);
    levels.back().start.values = levels.back().x.values;
    for (size_t i = levels.size() - 2; i > 0; --i) {
        SolverLevel& level = levels[i];
        Interpolate(level, levels[i + 1], levels[i + 1].start, level.start);
        Residual(level, level.start, &level.pull, level.b);
        CycleFrom(levels, i);
        Add(level.start, level.x);
    }
    Interpolate(levels[0], levels[1], levels[1].start, x);
    Residual(levels[0], x, &levels[0].b, levels[0].r);
    std::swap(levels[0].b.values, levels[0].r.values);
}
