// The gradient-domain solver: conjugate gradients on the correction c = u - g,
// three channels at once (one operator, each channel its own step lengths),
// preconditioned by a multigrid V-cycle (gradient_solver_levels.h). Pixels
// that are not free, and groups of linked pixels that no anchor reaches, are
// left out of the system and keep their guide.
#include "texture/gradient_solver.h"

#include "texture/gradient_solver_levels.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int CHANNELS = BLEND_CHANNELS;
// Iterations end once the preconditioned residual, the V-cycle's estimate of
// the remaining error, is below this in every pixel (levels of 0..255). The
// true error has stayed within two or three times the estimate, inside half
// a level: the colours are rounded to whole levels and DXT1-encoded after.
constexpr float ERROR_ESTIMATE_LIMIT = 0.25f;
constexpr int MOST_ITERATIONS = 300;

size_t At(int32_t index) {
    return static_cast<size_t>(index);
}

struct Groups {
    std::vector<int32_t> parent;
    int32_t Find(int32_t x) {
        while (parent[At(x)] != x) {
            x = parent[At(x)] = parent[At(parent[At(x)])];
        }
        return x;
    }
    void Join(int32_t a, int32_t b) { parent[At(Find(a))] = Find(b); }
};

// Where each grid's pixels lie among all pixels; a grid whose vectors do not
// match its size has no free pixel.
struct Layout {
    std::vector<SolverGrid> grids;
    std::vector<uint8_t> free; // per pixel of all grids
};

void LayOut(const BlendProblem& problem, Layout& layout) {
    layout.grids.clear();
    layout.free.clear();
    int32_t total = 0;
    for (const BlendGrid& grid : problem.grids) {
        const bool sized = grid.width > 0 && grid.height > 0 &&
                           grid.free.size() == At(grid.width) * At(grid.height) &&
                           grid.guide.size() == grid.free.size() * CHANNELS;
        const int32_t width = sized ? grid.width : 0;
        const int32_t height = sized ? grid.height : 0;
        layout.grids.push_back({width, height, total});
        total += width * height;
        if (sized) {
            layout.free.insert(layout.free.end(), grid.free.begin(), grid.free.end());
        }
    }
}

// The node of a link's or anchor's pixel, -1 for one out of range or not free.
int32_t FreeNode(const Layout& layout, int32_t grid, int32_t pixel) {
    if (grid < 0 || At(grid) >= layout.grids.size() || pixel < 0) {
        return -1;
    }
    const SolverGrid& where = layout.grids[At(grid)];
    if (pixel >= where.width * where.height || !layout.free[At(where.start + pixel)]) {
        return -1;
    }
    return where.start + pixel;
}

// The problem's free pixels, their grid links, given links and anchors on
// the fine level.
void FineLevel(const BlendProblem& problem, const Layout& layout, SolverLevel& level) {
    ResetLevel(level, layout.grids);
    for (const SolverGrid& grid : layout.grids) {
        for (int32_t y = 0; y < grid.height; ++y) {
            for (int32_t x = 0; x < grid.width; ++x) {
                const size_t p = At(grid.start + y * grid.width + x);
                if (x + 1 < grid.width && layout.free[p] && layout.free[p + 1]) {
                    level.east[p] = 1;
                }
                if (y + 1 < grid.height && layout.free[p] && layout.free[p + At(grid.width)]) {
                    level.south[p] = 1;
                }
            }
        }
    }
    for (const BlendLink& link : problem.links) {
        const int32_t a = FreeNode(layout, link.gridA, link.pixelA);
        const int32_t b = FreeNode(layout, link.gridB, link.pixelB);
        if (a >= 0 && b >= 0 && a != b && link.weight > 0) {
            level.links.push_back({a, b, link.weight});
        }
    }
    for (const BlendAnchor& anchor : problem.anchors) {
        const int32_t node = FreeNode(layout, anchor.grid, anchor.pixel);
        if (node >= 0 && anchor.weight > 0) {
            level.anchor[At(node)] += anchor.weight;
        }
    }
}

// The right-hand side: at each pixel the anchors' pulls sum w (v - g).
void WritePulls(const BlendProblem& problem, const Layout& layout, SolverField& pull) {
    std::fill(pull.values.begin(), pull.values.end(), 0.0f);
    for (const BlendAnchor& anchor : problem.anchors) {
        const int32_t node = FreeNode(layout, anchor.grid, anchor.pixel);
        if (node < 0 || !(anchor.weight > 0)) {
            continue;
        }
        const std::vector<float>& guide = problem.grids[At(anchor.grid)].guide;
        for (int c = 0; c < CHANNELS; ++c) {
            pull.Channel(c)[node] +=
                anchor.weight * (anchor.value[At(c)] - guide[At(anchor.pixel) * CHANNELS + At(c)]);
        }
    }
}

// Takes every pixel of a group that no anchor reaches out of the level: its
// links go and its correction stays 0. The groups are found over runs of
// linked pixels in a row, not pixel by pixel.
void DropUnanchoredGroups(SolverLevel& level, Groups& groups, std::vector<int32_t>& runOf,
                          std::vector<uint8_t>& anchored) {
    runOf.resize(At(level.count));
    int32_t runs = 0;
    for (int32_t p = 0; p < level.count; ++p) {
        runs += p == 0 || level.east[At(p - 1)] == 0 ? 1 : 0;
        runOf[At(p)] = runs - 1;
    }
    groups.parent.resize(At(runs));
    std::iota(groups.parent.begin(), groups.parent.end(), 0);
    for (const SolverGrid& grid : level.grids) {
        int32_t joinedA = -1, joinedB = -1;
        for (int32_t p = grid.start; p + grid.width < grid.start + grid.width * grid.height; ++p) {
            const int32_t a = runOf[At(p)], b = runOf[At(p + grid.width)];
            if (level.south[At(p)] > 0 && (a != joinedA || b != joinedB)) {
                groups.Join(a, b);
                joinedA = a;
                joinedB = b;
            }
        }
    }
    for (const SolverLink& link : level.links) {
        groups.Join(runOf[At(link.a)], runOf[At(link.b)]);
    }
    anchored.assign(At(runs), 0);
    for (int32_t p = 0; p < level.count; ++p) {
        if (level.anchor[At(p)] > 0) {
            anchored[At(groups.Find(runOf[At(p)]))] = 1;
        }
    }
    for (int32_t run = 0; run < runs; ++run) {
        anchored[At(run)] = anchored[At(groups.Find(run))];
    }
    for (int32_t p = 0; p < level.count; ++p) {
        if (!anchored[At(runOf[At(p)])]) {
            level.east[At(p)] = level.south[At(p)] = 0;
        }
    }
    std::erase_if(level.links,
                  [&](const SolverLink& link) { return !anchored[At(runOf[At(link.a)])]; });
}

// Sums and maxima in eight lanes, which the compiler keeps in vector
// registers (one running sum would be a chain of dependent additions).
constexpr int LANES = 8;

double Dot(const SolverField& a, const SolverField& b, int channel) {
    const float* __restrict x = a.Channel(channel);
    const float* __restrict y = b.Channel(channel);
    double sum = 0;
    int32_t p = 0;
    for (; p + 1024 <= a.count; p += 1024) { // float lanes, summed in double by blocks
        float lanes[LANES] = {};
        for (int32_t i = 0; i < 1024; i += LANES) {
            for (int k = 0; k < LANES; ++k) {
                lanes[k] += x[p + i + k] * y[p + i + k];
            }
        }
        for (const float lane : lanes) {
            sum += lane;
        }
    }
    for (; p < a.count; ++p) {
        sum += static_cast<double>(x[p]) * y[p];
    }
    return sum;
}

float LargestValue(const SolverField& field) {
    float lanes[LANES] = {};
    const float* values = field.values.data();
    const size_t size = field.values.size();
    size_t p = 0;
    for (; p + LANES <= size; p += LANES) {
        for (size_t k = 0; k < LANES; ++k) {
            const float value = std::fabs(values[p + k]);
            lanes[k] = lanes[k] < value ? value : lanes[k];
        }
    }
    for (; p < size; ++p) {
        lanes[0] = std::max(lanes[0], std::fabs(values[p]));
    }
    return *std::max_element(lanes, lanes + LANES);
}

// x += step * direction, channel by channel.
void AddScaled(SolverField& x, const SolverField& direction, const double (&step)[CHANNELS]) {
    for (int c = 0; c < CHANNELS; ++c) {
        float* __restrict to = x.Channel(c);
        const float* __restrict from = direction.Channel(c);
        const auto scale = static_cast<float>(step[c]);
        for (int32_t p = 0; p < x.count; ++p) {
            to[p] += scale * from[p];
        }
    }
}

// The memory of a solve, kept for the next one on the same thread: fresh
// pages cost more than the solve itself.
struct Workspace {
    Layout layout;
    Groups groups;
    std::vector<int32_t> runOf;
    std::vector<uint8_t> anchored;
    std::vector<SolverLevel> levels;
    SolverField x, direction, product;
};

// Solves up to this many pixels keep their memory for the next solve.
constexpr int32_t KEPT_PIXELS = 1 << 20;

// Preconditioned conjugate gradients from the nested start on the finest
// level, whose b holds the pulls; false when stopped. The residual r lives in the finest
// level's b and the preconditioned residual z in its x.
bool ConjugateGradients(Workspace& work, const BlendStopFunction& stopped) {
    std::vector<SolverLevel>& levels = work.levels;
    SolverField& r = levels[0].b;
    SolverField& z = levels[0].x;
    SolverField& x = work.x;
    NestedStart(levels, x);
    work.product.Resize(levels[0].count);
    Precondition(levels);
    work.direction = z;
    double rz[CHANNELS];
    for (int c = 0; c < CHANNELS; ++c) {
        rz[c] = Dot(r, z, c);
    }
    for (int iteration = 0; iteration < MOST_ITERATIONS; ++iteration) {
        if (LargestValue(z) < ERROR_ESTIMATE_LIMIT) {
            break;
        }
        if (stopped && stopped()) {
            return false;
        }
        Residual(levels[0], work.direction, nullptr, work.product); // -A direction
        double step[CHANNELS];
        for (int c = 0; c < CHANNELS; ++c) {
            const double curvature = -Dot(work.direction, work.product, c);
            step[c] = curvature > 0 ? rz[c] / curvature : 0;
        }
        AddScaled(x, work.direction, step);
        AddScaled(r, work.product, step); // r -= step * A direction
        Precondition(levels);
        double keep[CHANNELS];
        for (int c = 0; c < CHANNELS; ++c) {
            const double next = Dot(r, z, c);
            keep[c] = rz[c] > 0 ? next / rz[c] : 0;
            rz[c] = next;
        }
        for (int c = 0; c < CHANNELS; ++c) { // direction = z + keep * direction
            float* __restrict d = work.direction.Channel(c);
            const float* __restrict v = z.Channel(c);
            const auto scale = static_cast<float>(keep[c]);
            for (int32_t p = 0; p < x.count; ++p) {
                d[p] = v[p] + scale * d[p];
            }
        }
    }
    return true;
}

// The correction of each pixel into work.x; false when stopped.
bool SolveCorrection(const BlendProblem& problem, Workspace& work,
                     const BlendStopFunction& stopped) {
    LayOut(problem, work.layout);
    if (work.levels.empty()) {
        work.levels.emplace_back();
    }
    SolverLevel& fine = work.levels[0];
    FineLevel(problem, work.layout, fine);
    DropUnanchoredGroups(fine, work.groups, work.runOf, work.anchored);
    if (std::none_of(fine.anchor.begin(), fine.anchor.end(), [](float a) { return a > 0; })) {
        work.x.Resize(0);
        return true;
    }
    BuildLevels(work.levels);
    WritePulls(problem, work.layout, work.levels[0].b);
    return ConjugateGradients(work, stopped);
}

} // namespace

std::vector<std::vector<float>> SolveBlend(const BlendProblem& problem,
                                           const BlendStopFunction& stopped) {
    if (stopped && stopped()) {
        return {};
    }
    thread_local Workspace work;
    const bool solved = SolveCorrection(problem, work, stopped);
    std::vector<std::vector<float>> colours;
    if (solved) {
        for (size_t g = 0; g < problem.grids.size(); ++g) {
            colours.push_back(problem.grids[g].guide);
            const SolverGrid& grid = work.layout.grids[g];
            for (int32_t p = 0; work.x.count > 0 && p < grid.width * grid.height; ++p) {
                for (int c = 0; c < CHANNELS; ++c) {
                    colours.back()[At(p) * CHANNELS + At(c)] += work.x.Channel(c)[grid.start + p];
                }
            }
        }
    }
    if (work.layout.free.size() > At(KEPT_PIXELS)) {
        work = Workspace{};
    }
    return colours;
}
