// The multigrid hierarchy behind the gradient-domain solver. A level holds
// the nodes of every grid row by row (on a coarser level one node stands for
// a block of 2 x 2 nodes of the finer one), each node's link weights to its
// east and south neighbours, the further links between any two nodes, and
// each node's anchor weight. Its operator is the links' weighted Laplacian
// plus the anchor weights on the diagonal. A node that is not solved has no
// links and a zero diagonal, and its values stay 0. A V-cycle over the levels
// (red-black Gauss-Seidel smoothing, coarse levels rediscretised from the
// fine one)
// is symmetric and positive definite: the preconditioner of the solver's
// conjugate gradients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SolverGrid {
    int32_t width = 0;
    int32_t height = 0;
    int32_t start = 0; // index of its top left node on the level
};

struct SolverLink {
    int32_t a = 0;
    int32_t b = 0;
    float weight = 0;
};

// One value per node in each of the three channels, stored channel after
// channel, each channel with a zero before its first and after its last node
// (the stencil reads them with weight 0 at the ends of a level).
struct SolverField {
    int32_t count = 0;
    std::vector<float> values;

    void Resize(int32_t nodes);
    float* Channel(int channel) {
        return values.data() + 1 + static_cast<size_t>(channel) * (static_cast<size_t>(count) + 2);
    }
    const float* Channel(int channel) const {
        return values.data() + 1 + static_cast<size_t>(channel) * (static_cast<size_t>(count) + 2);
    }
};

struct SolverLevel {
    std::vector<SolverGrid> grids;
    int32_t count = 0;
    std::vector<float> anchor; // summed anchor weight of each node
    std::vector<float> east;   // weight of the link to the node at x + 1, else 0
    std::vector<float> south;  // weight of the link to the node at y + 1, else 0
    std::vector<SolverLink> links;
    // Filled by FinishLevel: the mirrored weights, the diagonal and its inverse
    // (0 for a node that is not solved), and scratch fields for the V-cycle.
    std::vector<float> west, north, diagonal, inverseDiagonal;
    std::vector<uint8_t> colour; // (x + y) % 2 in its grid: the red-black order
    SolverField x, b, r;
    SolverField start, pull; // the nested start's solution and right-hand side
    // Values across the links during a half-sweep; a row of the coarse
    // solution blended between two rows during the nested start.
    std::vector<float> across;
    // Each node's node on the next level, -1 for a node that is not solved.
    std::vector<int32_t> coarse;
    // On the coarsest level: the solved nodes' Cholesky factor (row-major,
    // lower triangle), empty when there are too many of them to factor.
    std::vector<int32_t> denseNodes;
    std::vector<double> factor;
};

// Makes the level one of the given grids, no anchors and no links, keeping
// the memory its arrays hold (a solve reuses the levels of the last one).
void ResetLevel(SolverLevel& level, const std::vector<SolverGrid>& grids);

// Builds the coarser levels below levels[0], whose anchors and links are set;
// levels ends with the coarsest.
void BuildLevels(std::vector<SolverLevel>& levels);

// out = b - A x on the level (b null: out = -A x).
void Residual(const SolverLevel& level, const SolverField& x, const SolverField* b,
              SolverField& out);

// The Cholesky factor of the coarsest level's solved nodes, none when there
// are too many of them (the V-cycle then smooths there instead).
void FactorCoarsest(SolverLevel& level);

// level.x = A^-1 level.b on a level with a factor, channel by channel.
void SolveDense(SolverLevel& level);

// levels[0].x = B levels[0].b, B the V-cycle preconditioner.
void Precondition(std::vector<SolverLevel>& levels);

// levels[index].x = B levels[index].b with the V-cycle from that level down
// (it overwrites x and b of the levels below).
void CycleFrom(std::vector<SolverLevel>& levels, size_t index);

// The coarse b: the sums of the fine r over each block of 2 x 2.
void RestrictResidual(const SolverLevel& fine, SolverLevel& coarse);

// A start for the iterations on levels[0], whose b holds the pulls: the
// problem solved on the coarsest level, carried up level by level (bilinear
// interpolation, then one V-cycle on what remains). Writes it to x and
// leaves b - A x in levels[0].b.
void NestedStart(std::vector<SolverLevel>& levels, SolverField& x);
