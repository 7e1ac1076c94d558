// The coarsest level of the solver's multigrid solved directly: a Cholesky
// factor of its solved nodes, made once a solve, used in every V-cycle.
#include "texture/gradient_solver_levels.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int CHANNELS = 3;
// The matrix takes n * n doubles, 1.28 MB at 400 nodes. BuildLevels stops at 32 solved nodes or
// once each grid is a single node, so only a problem of many grids gets past this limit.
constexpr size_t DENSE_NODES = 400; // factored up to this many solved nodes

size_t At(int32_t index) {
    return static_cast<size_t>(index);
}

} // namespace

// The Cholesky factor of the coarsest level's solved nodes, if few enough.
void FactorCoarsest(SolverLevel& level) {
    level.denseNodes.clear();
    level.factor.clear();
    // Maps a node to its matrix row, -1 if not solved. A positive weight adds to the diagonal of
    // both its ends, so couple never looks up a -1.
    std::vector<int32_t> dense(At(level.count), -1);
    for (int32_t p = 0; p < level.count; ++p) {
        if (level.diagonal[At(p)] > 0) {
            dense[At(p)] = static_cast<int32_t>(level.denseNodes.size());
            level.denseNodes.push_back(p);
        }
    }
    const size_t n = level.denseNodes.size();
    if (n > DENSE_NODES) {
        // An empty list is what makes VCycle smooth this level instead of calling SolveDense.
        level.denseNodes.clear();
        return;
    }
    std::vector<double> a(n * n, 0);
    const auto couple = [&](int32_t p, int32_t q, float weight) {
        if (weight > 0) {
            // Subtracting lets parallel links add up: weights 0.5 and 0.25 between the same two
            // nodes give -0.75.
            a[At(dense[At(p)]) * n + At(dense[At(q)])] -= weight;
            a[At(dense[At(q)]) * n + At(dense[At(p)])] -= weight;
        }
    };
    for (size_t i = 0; i < n; ++i) {
        const int32_t p = level.denseNodes[i];
        a[i * n + i] = level.diagonal[At(p)];
        // In a grid's last column east is 0, so couple returns before it looks up p + 1, which may
        // lie past the last node.
        couple(p, p + 1, level.east[At(p)]);
    }
    for (const SolverGrid& grid : level.grids) {
        for (int32_t p = grid.start; p + grid.width < grid.start + grid.width * grid.height; ++p) {
            couple(p, p + grid.width, level.south[At(p)]);
        }
    }
    for (const SolverLink& link : level.links) {
        couple(link.a, link.b, link.weight);
    }
    for (size_t j = 0; j < n; ++j) { // in place, lower triangle
        for (size_t k = 0; k < j; ++k) {
            a[j * n + j] -= a[j * n + k] * a[j * n + k];
        }
        // A linked group without anchors is singular. Two nodes joined by weight 1 give pivots 1
        // and 1 - 1 = 0; the floor makes the second root 1e-6, which keeps the divisions finite.
        a[j * n + j] = std::sqrt(std::max(a[j * n + j], 1e-12));
        for (size_t i = j + 1; i < n; ++i) {
            double sum = a[i * n + j];
            for (size_t k = 0; k < j; ++k) {
                sum -= a[i * n + k] * a[j * n + k];
            }
            a[i * n + j] = sum / a[j * n + j];
        }
    }
    level.factor = std::move(a);
}

// level.x = A^-1 level.b through the factor, channel by channel.
void SolveDense(SolverLevel& level) {
    const size_t n = level.denseNodes.size();
    const std::vector<double>& l = level.factor;
    std::vector<double> v(n);
    std::fill(level.x.values.begin(), level.x.values.end(), 0.0f);
    for (int c = 0; c < CHANNELS; ++c) {
        // Forward substitution, L v = b.
        for (size_t i = 0; i < n; ++i) {
            double sum = level.b.Channel(c)[level.denseNodes[i]];
            for (size_t k = 0; k < i; ++k) {
                sum -= l[i * n + k] * v[k];
            }
            v[i] = sum / l[i * n + i];
        }
        // Back substitution with the transpose of L, in place: entries after i are already final.
        for (size_t i = n; i-- > 0;) {
            double sum = v[i];
            for (size_t k = i + 1; k < n; ++k) {
                sum -= l[k * n + i] * v[k];
            }
            v[i] = sum / l[i * n + i];
        }
        for (size_t i = 0; i < n; ++i) {
            level.x.Channel(c)[level.denseNodes[i]] = static_cast<float>(v[i]);
        }
    }
}
