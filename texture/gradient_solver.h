// Gradient-domain blending (Poisson image editing): pixels that keep their own
// detail, their differences from their neighbours, but take their colours at
// a border from fixed pixels beyond it. The pixels solved lie in grids (tiles)
// whose neighbouring pixels are linked with weight 1, plus links given
// between pixels of two grids and anchors that tie a pixel to a fixed colour
// outside. Per channel, the solution u minimises
//   sum over links (a, b) of  w * ((u_a - u_b) - (g_a - g_b))^2
//   + sum over anchors (p, v) of  w * (u_p - v)^2
// where g is the pixels' own colour (the guide). So u = g + c, with the
// correction c harmonic (the links' weighted Laplacian of c is zero) and
// pulled towards v - g_p at the anchors: smooth away from them. A group of
// linked pixels that no anchor reaches keeps its guide.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

constexpr int32_t BLEND_CHANNELS = 3; // R, G, B

struct BlendGrid {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> guide;  // width * height * 3: R, G, B in 0..255, top row first
    std::vector<uint8_t> free; // width * height: 1 for a pixel solved; 0 for one kept as
                               // it is that neither pulls nor is pulled (transparent)
};

// Pixels are numbered y * width + x in their grid.
struct BlendLink {
    int32_t gridA = 0;
    int32_t pixelA = 0;
    int32_t gridB = 0;
    int32_t pixelB = 0;
    float weight = 1;
};

struct BlendAnchor {
    int32_t grid = 0;
    int32_t pixel = 0;
    float weight = 1;
    std::array<float, 3> value{}; // the fixed colour beyond the border
};

struct BlendProblem {
    std::vector<BlendGrid> grids;
    std::vector<BlendLink> links;     // between free pixels; others are ignored
    std::vector<BlendAnchor> anchors; // on free pixels; others are ignored
};

// Returns true when the work should end early.
using BlendStopFunction = std::function<bool()>;

// The solved colours, one vector per grid (width * height * 3, pixels that
// are not free hold their guide), close to the exact minimum (within half a
// level, ahead of rounding to whole levels); empty when stopped says so
// before the end.
// stopped is polled between iterations. Single-threaded; the working memory
// of a solve of up to a million pixels stays with the calling thread for its
// next solve (fresh pages cost more than a tile's solve).
std::vector<std::vector<float>> SolveBlend(const BlendProblem& problem,
                                           const BlendStopFunction& stopped = {});
