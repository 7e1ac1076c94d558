// The colour fit of a group of tiles on the ring of seams around it: per
// channel, the least squares line of the group's edge pixels on the
// neighbours' facing ones (what the colour finding reports) and a parabola
// (through which the ring is judged, as a change of gamma bends the line).
// Internal to the seam check.
#pragma once

#include "planet/seam_layout.h"

#include <array>
#include <vector>

namespace seams {

// A seam of a group's ring: place inside, n across it outside.
struct RingSeam {
    int32_t place;
    TileNeighbour n;
};

struct ColourFit {
    std::array<double, 3> gain{1, 1, 1};
    std::array<double, 3> offset{0, 0, 0};
    // y = curve[0] + curve[1] u + curve[2] u^2 with u = x / 255.
    std::array<std::array<double, 3>, 3> curve{};
};

// The fit through the ring's samples opaque on both sides (levels cut off at
// black or white on the group's side left out); false when there are too
// few samples or a gain is implausible.
bool FitRing(const Layout& layout, const std::vector<RingSeam>& ring, ColourFit& fit);

// The edges with every pixel's colour put through fit's curve, cut off at
// black and white: the neighbours as they would be in the group's colours.
TileEdges MappedForward(const TileEdges& edges, const ColourFit& fit);

} // namespace seams
