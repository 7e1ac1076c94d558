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
// the remaining error, is below this in every pixel (levels of 0..255).
constexpr float ERROR_ESTIMATE_LIMIT = 0.005f;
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

Layout LayOut(const BlendProblem& problem) {
    Layout layout;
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
    return layout;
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

// The problem's free pixels, their grid links and given links on the fine
// level; the right-hand side holds the anchors' pulls sum w (v - g).
SolverLevel FineLevel(const BlendProblem& problem, const Layout& layout, SolverField& pull) {
    SolverLevel level = EmptyLevel(layout.grids);
    pull.Resize(level.count);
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
        if (node < 0 || !(anchor.weight > 0)) {
            continue;
        }
        const std::vector<float>& guide = problem.grids[At(anchor.grid)].guide;
        level.anchor[At(node)] += anchor.weight;
        for (int c = 0; c < CHANNELS; ++c) {
            pull.Channel(c)[node] +=
                anchor.weight * (anchor.value[At(c)] - guide[At(anchor.pixel) * CHANNELS + At(c)]);
        }
    }
    return level;
}

// Takes every pixel of a group that no anchor reaches out of the level: its
// links go and its correction stays 0.
void DropUnanchoredGroups(SolverLevel& level) {
    Groups groups;
    groups.parent.resize(At(level.count));
    std::iota(groups.parent.begin(), groups.parent.end(), 0);
    for (const SolverGrid& grid : level.grids) {
        for (int32_t p = grid.start; p < grid.start + grid.width * grid.height; ++p) {
            if (level.east[At(p)] > 0) {
                groups.Join(p, p + 1);
            }
            if (level.south[At(p)] > 0) {
                groups.Join(p, p + grid.width);
            }
        }
    }
    for (const SolverLink& link : level.links) {
        groups.Join(link.a, link.b);
    }
    std::vector<uint8_t> anchored(At(level.count), 0);
    for (int32_t p = 0; p < level.count; ++p) {
        anchored[At(groups.Find(p))] |= level.anchor[At(p)] > 0 ? 1 : 0;
    }
    for (int32_t p = 0; p < level.count; ++p) {
        if (!anchored[At(groups.Find(p))]) {
            level.east[At(p)] = level.south[At(p)] = 0;
        }
    }
    std::erase_if(level.links,
                  [&](const SolverLink& link) { return !anchored[At(groups.Find(link.a))]; });
}

double Dot(const SolverField& a, const SolverField& b, int channel) {
    const float* x = a.Channel(channel);
    const float* y = b.Channel(channel);
    double sum = 0;
    for (int32_t p = 0; p < a.count; ++p) {
        sum += static_cast<double>(x[p]) * y[p];
    }
    return sum;
}

float LargestValue(const SolverField& field) {
    float largest = 0;
    for (const float value : field.values) {
        largest = std::max(largest, std::fabs(value));
    }
    return largest;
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

// Preconditioned conjugate gradients from x = 0; false when stopped.
bool ConjugateGradients(std::vector<SolverLevel>& levels, const SolverField& pull, SolverField& x,
                        const BlendStopFunction& stopped) {
    const SolverLevel& fine = levels[0];
    x.Resize(fine.count);
    SolverField r = pull, z, direction, product;
    product.Resize(fine.count);
    Precondition(levels, r, z);
    direction = z;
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
        Residual(fine, direction, nullptr, product); // -A direction
        double step[CHANNELS];
        for (int c = 0; c < CHANNELS; ++c) {
            const double curvature = -Dot(direction, product, c);
            step[c] = curvature > 0 ? rz[c] / curvature : 0;
        }
        AddScaled(x, direction, step);
        AddScaled(r, product, step); // r -= step * A direction
        Precondition(levels, r, z);
        double keep[CHANNELS];
        for (int c = 0; c < CHANNELS; ++c) {
            const double next = Dot(r, z, c);
            keep[c] = rz[c] > 0 ? next / rz[c] : 0;
            rz[c] = next;
        }
        for (int c = 0; c < CHANNELS; ++c) { // direction = z + keep * direction
            float* d = direction.Channel(c);
            const float* v = z.Channel(c);
            for (int32_t p = 0; p < x.count; ++p) {
                d[p] = v[p] + static_cast<float>(keep[c]) * d[p];
            }
        }
    }
    return true;
}

} // namespace

std::vector<std::vector<float>> SolveBlend(const BlendProblem& problem,
                                           const BlendStopFunction& stopped) {
    if (stopped && stopped()) {
        return {};
    }
    const Layout layout = LayOut(problem);
    SolverField pull;
    SolverLevel fine = FineLevel(problem, layout, pull);
    DropUnanchoredGroups(fine);
    SolverField correction;
    if (std::any_of(fine.anchor.begin(), fine.anchor.end(), [](float a) { return a > 0; })) {
        std::vector<SolverLevel> levels = BuildLevels(std::move(fine));
        if (!ConjugateGradients(levels, pull, correction, stopped)) {
            return {};
        }
    }
    std::vector<std::vector<float>> solved;
    for (size_t g = 0; g < problem.grids.size(); ++g) {
        std::vector<float> colours = problem.grids[g].guide;
        const SolverGrid& grid = layout.grids[g];
        for (int32_t p = 0; correction.count > 0 && p < grid.width * grid.height; ++p) {
            for (int c = 0; c < CHANNELS; ++c) {
                colours[At(p) * CHANNELS + At(c)] += correction.Channel(c)[grid.start + p];
            }
        }
        solved.push_back(std::move(colours));
    }
    return solved;
}
