// The multigrid hierarchy of the gradient-domain solver. A coarse node sums
// the anchors of its 2 x 2 fine nodes, and a coarse link carries half the
// weight of the fine links between two blocks: its nodes lie twice as far
// apart, so the coarse operator is the fine one drawn again at twice the
// spacing. (The plain Galerkin sum would make it twice as stiff, and the
// corrections of piecewise constant interpolation half as large.)
#include "texture/gradient_solver_levels.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int CHANNELS = 3;
constexpr int SMOOTHING_SWEEPS = 1;    // red-black sweeps before and after the coarse correction
constexpr int32_t COARSEST_NODES = 32; // no coarser level below this many solved nodes
constexpr int COARSEST_SWEEPS = 40;    // else it is smoothed this often

size_t At(int32_t index) {
    return static_cast<size_t>(index);
}

int32_t SolvedCount(const SolverLevel& level) {
    return static_cast<int32_t>(
        std::count_if(level.diagonal.begin(), level.diagonal.end(), [](float d) { return d > 0; }));
}

// The mirrored weights, the diagonal (anchors plus every incident link) and
// the scratch fields of a level whose anchors and links are set.
void FinishLevel(SolverLevel& level) {
    const size_t count = At(level.count);
    level.west.assign(count, 0);
    level.north.assign(count, 0);
    level.diagonal = level.anchor;
    for (const SolverGrid& grid : level.grids) {
        for (int32_t y = 0; y < grid.height; ++y) {
            for (int32_t x = 0; x < grid.width; ++x) {
                const size_t p = At(grid.start + y * grid.width + x);
                if (x + 1 < grid.width) {
                    level.west[p + 1] = level.east[p];
                }
                if (y + 1 < grid.height) {
                    level.north[p + At(grid.width)] = level.south[p];
                }
            }
        }
    }
    for (size_t p = 0; p < count; ++p) {
        level.diagonal[p] += level.east[p] + level.west[p] + level.south[p] + level.north[p];
    }
    for (const SolverLink& link : level.links) {
        level.diagonal[At(link.a)] += link.weight;
        level.diagonal[At(link.b)] += link.weight;
    }
    level.colour.assign(count, 0);
    for (const SolverGrid& grid : level.grids) {
        for (int32_t y = 0; y < grid.height; ++y) {
            for (int32_t x = 0; x < grid.width; ++x) {
                level.colour[At(grid.start + y * grid.width + x)] =
                    static_cast<uint8_t>((x + y) % 2);
            }
        }
    }
    level.inverseDiagonal.resize(count);
    for (size_t p = 0; p < count; ++p) {
        level.inverseDiagonal[p] = level.diagonal[p] > 0 ? 1 / level.diagonal[p] : 0;
    }
    level.x.Resize(level.count);
    level.b.Resize(level.count);
    level.r.Resize(level.count);
}

// The next coarser level: blocks of 2 x 2 nodes of each grid become one node.
void CoarsenLevel(SolverLevel& fine, SolverLevel& coarse) {
    std::vector<SolverGrid> grids;
    int32_t total = 0;
    for (const SolverGrid& grid : fine.grids) {
        grids.push_back({(grid.width + 1) / 2, (grid.height + 1) / 2, total});
        total += grids.back().width * grids.back().height;
    }
    ResetLevel(coarse, grids);
    fine.coarse.assign(At(fine.count), -1);
    for (size_t g = 0; g < grids.size(); ++g) {
        const SolverGrid& from = fine.grids[g];
        const SolverGrid& to = grids[g];
        for (int32_t y = 0; y < from.height; ++y) {
            for (int32_t x = 0; x < from.width; ++x) {
                const size_t p = At(from.start + y * from.width + x);
                const int32_t q = to.start + (y / 2) * to.width + x / 2;
                if (fine.diagonal[p] > 0) {
                    fine.coarse[p] = q;
                }
                coarse.anchor[At(q)] += fine.anchor[p];
                if (x % 2 == 1) { // links within a block fall away
                    coarse.east[At(q)] += fine.east[p] / 2;
                }
                if (y % 2 == 1) {
                    coarse.south[At(q)] += fine.south[p] / 2;
                }
            }
        }
    }
    for (const SolverLink& link : fine.links) {
        const int32_t a = fine.coarse[At(link.a)];
        const int32_t b = fine.coarse[At(link.b)];
        if (a != b) {
            coarse.links.push_back({a, b, link.weight / 2});
        }
    }
    FinishLevel(coarse);
}

// The nodes first, first + 2, ... of one row of one channel take the value
// that satisfies their equation without the given links (HalfSweep adds them).
void RelaxRow(const SolverLevel& level, int32_t row, int32_t first, int32_t width, float* x,
              const float* up, const float* down, const float* b) {
    const float* __restrict inverse = level.inverseDiagonal.data() + row;
    const float* __restrict e = level.east.data() + row;
    const float* __restrict w = level.west.data() + row;
    const float* __restrict n = level.north.data() + row;
    const float* __restrict s = level.south.data() + row;
    for (int32_t i = first; i < width; i += 2) {
        x[i] =
            (b[i] + e[i] * x[i + 1] + w[i] * x[i - 1] + n[i] * up[i] + s[i] * down[i]) * inverse[i];
    }
}

// One row of out = b - A x for one channel (b null: out = -A x); x, up and
// down are the row and the rows above and below it (any row where there is
// none: its weight is 0).
template <bool WITH_B>
void StencilRow(const SolverLevel& level, int32_t row, int32_t width, const float* x,
                const float* up, const float* down, const float* __restrict b,
                float* __restrict out) {
    const float* __restrict d = level.diagonal.data() + row;
    const float* __restrict e = level.east.data() + row;
    const float* __restrict w = level.west.data() + row;
    const float* __restrict n = level.north.data() + row;
    const float* __restrict s = level.south.data() + row;
    for (int32_t i = 0; i < width; ++i) {
        const float ax =
            d[i] * x[i] - e[i] * x[i + 1] - w[i] * x[i - 1] - n[i] * up[i] - s[i] * down[i];
        if constexpr (WITH_B) {
            out[i] = b[i] - ax;
        } else {
            out[i] = -ax;
        }
    }
}

// One half-sweep of Gauss-Seidel over the nodes of one colour (x + y even,
// or odd, in their grid): each takes the value that satisfies its equation
// given the others as they were. Its four grid neighbours have the other
// colour; a given link may join two nodes of one colour, so the values
// across links are read before any changes.
void HalfSweep(SolverLevel& level, int colour) {
    std::vector<float>& across = level.across;
    across.assign(level.links.size() * 2 * CHANNELS, 0.0f);
    for (size_t i = 0; i < level.links.size(); ++i) {
        const SolverLink& link = level.links[i];
        for (int c = 0; c < CHANNELS; ++c) {
            across[(i * 2) * CHANNELS + At(c)] = level.x.Channel(c)[link.b];
            across[(i * 2 + 1) * CHANNELS + At(c)] = level.x.Channel(c)[link.a];
        }
    }
    for (const SolverGrid& grid : level.grids) {
        for (int32_t y = 0; y < grid.height; ++y) {
            const int32_t row = grid.start + y * grid.width;
            const int32_t up = y > 0 ? row - grid.width : row;
            const int32_t down = y + 1 < grid.height ? row + grid.width : row;
            const int32_t first = (y + colour) % 2;
            for (int c = 0; c < CHANNELS; ++c) {
                float* x = level.x.Channel(c);
                RelaxRow(level, row, first, grid.width, x + row, x + up, x + down,
                         level.b.Channel(c) + row);
            }
        }
    }
    for (size_t i = 0; i < level.links.size(); ++i) {
        const SolverLink& link = level.links[i];
        for (int end = 0; end < 2; ++end) {
            const int32_t node = end == 0 ? link.a : link.b;
            if (level.colour[At(node)] != colour) {
                continue;
            }
            const float scale = link.weight * level.inverseDiagonal[At(node)];
            for (int c = 0; c < CHANNELS; ++c) {
                level.x.Channel(c)[node] += scale * across[(i * 2 + At(end)) * CHANNELS + At(c)];
            }
        }
    }
}

// One row of x = 0, then of the red half-sweep: red nodes take b / diagonal.
void StartRow(SolverLevel& level, const SolverGrid& grid, int32_t y) {
    const int32_t row = grid.start + y * grid.width;
    const float* __restrict inverse = level.inverseDiagonal.data() + row;
    for (int c = 0; c < CHANNELS; ++c) {
        float* __restrict x = level.x.Channel(c) + row;
        const float* __restrict b = level.b.Channel(c) + row;
        std::fill(x, x + grid.width, 0.0f);
        for (int32_t i = y % 2; i < grid.width; i += 2) {
            x[i] = inverse[i] * b[i];
        }
    }
}

// The nodes of one colour in one row relaxed, in every channel (no links).
void RelaxRowOf(SolverLevel& level, const SolverGrid& grid, int32_t y, int colour) {
    const int32_t row = grid.start + y * grid.width;
    const int32_t up = y > 0 ? row - grid.width : row;
    const int32_t down = y + 1 < grid.height ? row + grid.width : row;
    for (int c = 0; c < CHANNELS; ++c) {
        float* x = level.x.Channel(c);
        RelaxRow(level, row, (y + colour) % 2, grid.width, x + row, x + up, x + down,
                 level.b.Channel(c) + row);
    }
}

// The half-sweep of one colour, then of the other, as HalfSweep gives them on
// a level without given links, in one pass over the rows (half the memory
// traffic): a row takes the second colour once the rows around it have had
// the first. fromZero: x = 0 and the first is the red half-sweep.
void SweepPair(SolverLevel& level, int colour, bool fromZero) {
    for (const SolverGrid& grid : level.grids) {
        for (int32_t y = 0; y <= grid.height; ++y) {
            if (y < grid.height) {
                if (fromZero) {
                    StartRow(level, grid, y);
                } else {
                    RelaxRowOf(level, grid, y, colour);
                }
            }
            if (y > 0) {
                RelaxRowOf(level, grid, y - 1, 1 - colour);
            }
        }
    }
}

// The coarse b: the sums of the fine residuals over each block of 2 x 2.
// (Nodes that are not solved have a zero residual.)
void Restrict(const SolverLevel& fine, SolverLevel& coarse) {
    for (size_t g = 0; g < fine.grids.size(); ++g) {
        const SolverGrid& from = fine.grids[g];
        const SolverGrid& to = coarse.grids[g];
        for (int32_t y = 0; y < to.height; ++y) {
            const int32_t top = from.start + 2 * y * from.width;
            const int32_t below = 2 * y + 1 < from.height ? from.width : 0;
            const int32_t last = from.width - 1;
            for (int c = 0; c < CHANNELS; ++c) {
                const float* __restrict r = fine.r.Channel(c) + top;
                float* __restrict b = coarse.b.Channel(c) + to.start + y * to.width;
                for (int32_t x = 0; x < to.width; ++x) {
                    const int32_t right = 2 * x + 1 <= last ? 1 : 0;
                    float sum = r[2 * x] + r[2 * x + right] * right;
                    if (below) {
                        sum += r[below + 2 * x] + r[below + 2 * x + right] * right;
                    }
                    b[x] = sum;
                }
            }
        }
    }
}

// x += the coarse correction of each node's block (solved nodes only: the
// transpose of Restrict, which takes no residual from the others).
void Prolong(SolverLevel& fine, const SolverLevel& coarse) {
    for (size_t g = 0; g < fine.grids.size(); ++g) {
        const SolverGrid& from = fine.grids[g];
        const SolverGrid& to = coarse.grids[g];
        for (int32_t y = 0; y < from.height; ++y) {
            const int32_t row = from.start + y * from.width;
            const float* __restrict solved = fine.inverseDiagonal.data() + row;
            for (int c = 0; c < CHANNELS; ++c) {
                float* __restrict x = fine.x.Channel(c) + row;
                const float* __restrict k = coarse.x.Channel(c) + to.start + (y / 2) * to.width;
                for (int32_t j = 0; j < from.width / 2; ++j) { // the two nodes of a block
                    x[2 * j] += solved[2 * j] > 0 ? k[j] : 0.0f;
                    x[2 * j + 1] += solved[2 * j + 1] > 0 ? k[j] : 0.0f;
                }
                if (from.width % 2 == 1) {
                    const int32_t last = from.width - 1;
                    x[last] += solved[last] > 0 ? k[last / 2] : 0.0f;
                }
            }
        }
    }
}

// level.x = B level.b on the levels from this one down.
void VCycle(std::vector<SolverLevel>& levels, size_t index) {
    SolverLevel& level = levels[index];
    if (index + 1 == levels.size() && !level.denseNodes.empty()) {
        SolveDense(level);
        return;
    }
    const bool coarsest = index + 1 == levels.size();
    if (level.links.empty()) {
        SweepPair(level, 0, true);
    } else {
        for (const SolverGrid& grid : level.grids) {
            for (int32_t y = 0; y < grid.height; ++y) {
                StartRow(level, grid, y);
            }
        }
        HalfSweep(level, 1);
    }
    for (int sweep = 1; sweep < (coarsest ? COARSEST_SWEEPS : SMOOTHING_SWEEPS); ++sweep) {
        if (level.links.empty()) {
            SweepPair(level, 0, false);
        } else {
            HalfSweep(level, 0);
            HalfSweep(level, 1);
        }
    }
    if (coarsest) {
        HalfSweep(level, 0); // red first and last: the same forwards and backwards
        return;
    }
    Residual(level, level.x, &level.b, level.r);
    SolverLevel& next = levels[index + 1];
    Restrict(level, next);
    VCycle(levels, index + 1);
    Prolong(level, next);
    for (int sweep = 0; sweep < SMOOTHING_SWEEPS; ++sweep) { // the pre-smoothing reversed
        if (level.links.empty()) {
            SweepPair(level, 1, false);
        } else {
            HalfSweep(level, 1);
            HalfSweep(level, 0);
        }
    }
}

} // namespace

void SolverField::Resize(int32_t nodes) {
    count = nodes;
    values.assign(static_cast<size_t>(CHANNELS) * (At(nodes) + 2), 0.0f);
}

void ResetLevel(SolverLevel& level, const std::vector<SolverGrid>& grids) {
    level.grids = grids;
    level.count = 0;
    level.links.clear();
    for (const SolverGrid& grid : grids) {
        level.count = std::max(level.count, grid.start + grid.width * grid.height);
    }
    level.anchor.assign(At(level.count), 0);
    level.east.assign(At(level.count), 0);
    level.south.assign(At(level.count), 0);
}

void BuildLevels(std::vector<SolverLevel>& levels) {
    FinishLevel(levels[0]);
    size_t used = 1;
    while (SolvedCount(levels[used - 1]) > COARSEST_NODES &&
           std::any_of(levels[used - 1].grids.begin(), levels[used - 1].grids.end(),
                       [](const SolverGrid& grid) { return grid.width > 1 || grid.height > 1; })) {
        if (levels.size() == used) {
            levels.emplace_back();
        }
        CoarsenLevel(levels[used - 1], levels[used]);
        ++used;
    }
    levels.resize(used);
    FactorCoarsest(levels.back());
}

void Residual(const SolverLevel& level, const SolverField& x, const SolverField* b,
              SolverField& out) {
    for (const SolverGrid& grid : level.grids) {
        for (int32_t y = 0; y < grid.height; ++y) {
            const int32_t row = grid.start + y * grid.width;
            const int32_t up = y > 0 ? row - grid.width : row;
            const int32_t down = y + 1 < grid.height ? row + grid.width : row;
            for (int c = 0; c < CHANNELS; ++c) {
                const float* v = x.Channel(c);
                if (b) {
                    StencilRow<true>(level, row, grid.width, v + row, v + up, v + down,
                                     b->Channel(c) + row, out.Channel(c) + row);
                } else {
                    StencilRow<false>(level, row, grid.width, v + row, v + up, v + down, nullptr,
                                      out.Channel(c) + row);
                }
            }
        }
    }
    for (const SolverLink& link : level.links) {
        for (int c = 0; c < CHANNELS; ++c) {
            out.Channel(c)[link.a] += link.weight * x.Channel(c)[link.b];
            out.Channel(c)[link.b] += link.weight * x.Channel(c)[link.a];
        }
    }
}

void Precondition(std::vector<SolverLevel>& levels) {
    VCycle(levels, 0);
}

void CycleFrom(std::vector<SolverLevel>& levels, size_t index) {
    VCycle(levels, index);
}

void RestrictResidual(const SolverLevel& fine, SolverLevel& coarse) {
    Restrict(fine, coarse);
}
