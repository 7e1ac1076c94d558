// Explaining bad seams as colours: a tile, or a patch of tiles from one
// source, whose edges continue its neighbours' once a gain and offset per
// channel are taken off. The tiles joined by seams that clearly fit form
// groups; a group that bad seams ring round on most of its sides, and that is
// the smaller side of that ring, has a line per channel fitted on the ring's
// edge lines and its ring scored again through it. A tile bad on most of its
// sides that a fitting seam joins to the rest is then tried alone.
#include "planet/seam_layout.h"

#include <cmath>

namespace seams {

namespace {

// A fitted gain outside this range is no colour change of the same picture:
// an unrelated tile's pixels fit its neighbours' by a gain near 0.
constexpr double GAIN_MIN = 0.4;
constexpr double GAIN_MAX = 2.5;
// Groups are joined only across seams that clearly fit: a seam scoring
// above this (with lines that differ by more than the floor) may be part of
// a patch's ring that is only just not bad, and would join the patch to the
// rest of the set.
constexpr double JOIN_SCORE_MAX = 2.0;
// A ring with fewer samples opaque on both sides than this is not fitted.
constexpr double SAMPLES_MIN = 16;
// Below this variance (levels squared) of the neighbours' edge pixels a
// channel holds too little to fit a gain: only the offset is fitted.
constexpr double VARIANCE_MIN = 4.0;

using Group = std::vector<int32_t>;

// The places each place meets across a bad seam or, with limit
// JOIN_SCORE_MAX, across a seam that does not clearly fit.
std::vector<std::vector<int32_t>> NeighboursAbove(const std::vector<SeamScore>& seams,
                                                  double limit) {
    std::vector<std::vector<int32_t>> above(TILE_COUNT);
    for (const SeamScore& seam : seams) {
        if (seam.across > SEAM_DIFFERENCE_FLOOR && seam.score > limit) {
            above[static_cast<size_t>(seam.tile)].push_back(seam.other);
            above[static_cast<size_t>(seam.other)].push_back(seam.tile);
        }
    }
    return above;
}

bool Contains(const std::vector<int32_t>& places, int32_t place) {
    return std::find(places.begin(), places.end(), place) != places.end();
}

// A place that may be in a group: present, and not found turned (a turned
// tile is never a colour).
bool Groupable(const Layout& layout, int32_t place) {
    return Present(layout, place) && layout.turn[static_cast<size_t>(place)] == TileTurn::None;
}

// The groups of places joined by seams that clearly fit (apart across those
// of doubtful), each holding a place with a bad seam.
std::vector<Group> GroupsAtBadSeams(const Layout& layout,
                                    const std::vector<std::vector<int32_t>>& badWith,
                                    const std::vector<std::vector<int32_t>>& doubtful) {
    std::vector<Group> groups;
    std::vector<bool> seen(TILE_COUNT, false);
    for (int32_t start = 0; start < TILE_COUNT; ++start) {
        if (badWith[static_cast<size_t>(start)].empty() || seen[static_cast<size_t>(start)] ||
            !Groupable(layout, start)) {
            continue;
        }
        Group group = {start};
        seen[static_cast<size_t>(start)] = true;
        for (size_t k = 0; k < group.size(); ++k) {
            const int32_t place = group[k];
            for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
                if (!seen[static_cast<size_t>(n.tile)] && Groupable(layout, n.tile) &&
                    !Contains(doubtful[static_cast<size_t>(place)], n.tile)) {
                    seen[static_cast<size_t>(n.tile)] = true;
                    group.push_back(n.tile);
                }
            }
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// A seam of a group's ring: place inside, n across it outside.
struct RingSeam {
    int32_t place;
    TileNeighbour n;
};

bool HasEdges(const Layout& layout, int32_t place) {
    return layout.edges[static_cast<size_t>(layout.occupant[static_cast<size_t>(place)])]
        .has_value();
}

// The seams between group and the present places outside it; false when the
// edges of one of them were not read (it lies too far from every bad seam
// to be judged).
bool RingOf(const Layout& layout, const Group& group, std::vector<RingSeam>& ring) {
    std::vector<bool> inside(TILE_COUNT, false);
    for (int32_t place : group) {
        inside[static_cast<size_t>(place)] = true;
    }
    for (int32_t place : group) {
        for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
            if (!inside[static_cast<size_t>(n.tile)] && Present(layout, n.tile)) {
                if (!HasEdges(layout, place) || !HasEdges(layout, n.tile)) {
                    return false;
                }
                ring.push_back({place, n});
            }
        }
    }
    return true;
}

// Bad on most of the ring's seams that say something, and on two at least,
// as MostlyBad judges a tile's sides.
bool RingMostlyBad(const Layout& layout, const std::vector<RingSeam>& ring,
                   const std::vector<std::vector<int32_t>>& badWith) {
    int32_t bad = 0;
    int32_t judged = 0;
    for (const RingSeam& seam : ring) {
        if (Contains(badWith[static_cast<size_t>(seam.place)], seam.n.tile)) {
            ++bad;
            ++judged;
            continue;
        }
        const Measure m =
            MeasureSeam(EdgesAt(layout, seam.place), seam.n, EdgesAt(layout, seam.n.tile));
        judged += m.across > SEAM_DIFFERENCE_FLOOR || m.inside > SEAM_DIFFERENCE_FLOOR ? 1 : 0;
    }
    return bad >= 2 && 2 * bad > judged;
}

// Sums for the least squares line of the group's edge pixels (y) on the
// neighbours' facing ones (x), per channel.
struct FitSums {
    double count = 0;
    double x[3] = {};
    double y[3] = {};
    double xx[3] = {};
    double xy[3] = {};
};

// Adds the samples of one ring seam that are opaque on both sides, resampled
// over the span the two edges share, colours taken back from premultiplied.
void AddSeamSamples(const Layout& layout, const RingSeam& seam, FitSums& sums) {
    const TileEdges& mine = EdgesAt(layout, seam.place);
    const TileEdges& theirs = EdgesAt(layout, seam.n.tile);
    const int32_t count = SharedSamples(mine, seam.n.side, seam.n.span, theirs, seam.n.otherSpan);
    const std::vector<float> a = ResampleEdge(mine, seam.n.side, seam.n.span, count, 1);
    const std::vector<float> b =
        ResampleEdge(theirs, OppositeSide(seam.n.side), seam.n.otherSpan, count, 1);
    for (size_t i = 0; i < a.size(); i += 4) {
        if (a[i + 3] < 128 || b[i + 3] < 128) {
            continue;
        }
        sums.count += 1;
        for (size_t c = 0; c < 3; ++c) {
            const double y = a[i + c] * 255.0 / a[i + 3];
            const double x = b[i + c] * 255.0 / b[i + 3];
            sums.x[c] += x;
            sums.y[c] += y;
            sums.xx[c] += x * x;
            sums.xy[c] += x * y;
        }
    }
}

struct ColourFit {
    std::array<double, 3> gain{1, 1, 1};
    std::array<double, 3> offset{0, 0, 0};
};

// The line per channel through the ring's samples; false when there are too
// few of them or a gain is implausible.
bool FitRing(const Layout& layout, const std::vector<RingSeam>& ring, ColourFit& fit) {
    FitSums sums;
    for (const RingSeam& seam : ring) {
        AddSeamSamples(layout, seam, sums);
    }
    if (sums.count < SAMPLES_MIN) {
        return false;
    }
    for (size_t c = 0; c < 3; ++c) {
        const double meanX = sums.x[c] / sums.count;
        const double meanY = sums.y[c] / sums.count;
        const double varX = sums.xx[c] / sums.count - meanX * meanX;
        const double covXY = sums.xy[c] / sums.count - meanX * meanY;
        fit.gain[c] = varX < VARIANCE_MIN ? 1.0 : covXY / varX;
        if (fit.gain[c] < GAIN_MIN || fit.gain[c] > GAIN_MAX) {
            return false;
        }
        fit.offset[c] = meanY - fit.gain[c] * meanX;
    }
    return true;
}

// The edges with every pixel's colour taken back through fit: what the tile
// would be at its neighbours' colours.
TileEdges MappedBack(const TileEdges& edges, const ColourFit& fit) {
    TileEdges mapped = edges;
    for (std::vector<uint32_t>& strip : mapped.strips) {
        for (uint32_t& pixel : strip) {
            uint32_t out = pixel & 0xFF000000;
            for (size_t c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * static_cast<int>(c);
                const double value = ((pixel >> shift) & 0xFF);
                const double back = (value - fit.offset[c]) / fit.gain[c];
                out |= static_cast<uint32_t>(std::lround(std::clamp(back, 0.0, 255.0))) << shift;
            }
            pixel = out;
        }
    }
    return mapped;
}

// True when every seam of the ring fits with the group's pixels taken back
// through fit.
bool RingFitsMapped(const Layout& layout, const std::vector<RingSeam>& ring, const ColourFit& fit) {
    int32_t mappedPlace = -1;
    TileEdges mapped;
    for (const RingSeam& seam : ring) { // a place's ring seams come one after another
        if (seam.place != mappedPlace) {
            mapped = MappedBack(EdgesAt(layout, seam.place), fit);
            mappedPlace = seam.place;
        }
        const Measure m = MeasureSeam(mapped, seam.n, EdgesAt(layout, seam.n.tile));
        if (IsBad(m.across, m.inside)) {
            return false;
        }
    }
    return true;
}

int32_t PresentPlaces(const Layout& layout) {
    int32_t present = 0;
    for (int32_t place = 0; place < TILE_COUNT; ++place) {
        present += Present(layout, place) ? 1 : 0;
    }
    return present;
}

// The colour fit that explains group's ring, if there is one.
bool ExplainGroup(const Layout& layout, const Group& group,
                  const std::vector<std::vector<int32_t>>& badWith, int32_t present,
                  ColourFit& fit) {
    std::vector<RingSeam> ring;
    return 2 * static_cast<int32_t>(group.size()) < present && RingOf(layout, group, ring) &&
           RingMostlyBad(layout, ring, badWith) && FitRing(layout, ring, fit) &&
           RingFitsMapped(layout, ring, fit);
}

// Explains group as a colour when its ring fits through a colour fit: a
// finding for each of its places, marked in explained.
void ExplainAsColour(const Layout& layout, const Group& group,
                     const std::vector<std::vector<int32_t>>& badWith, int32_t present,
                     std::vector<bool>& explained, std::vector<SeamFinding>& findings) {
    ColourFit fit;
    if (!ExplainGroup(layout, group, badWith, present, fit)) {
        return;
    }
    for (int32_t place : group) {
        SeamFinding finding;
        finding.kind = SeamFindingKind::Colour;
        finding.tile = place;
        finding.gain = fit.gain;
        finding.offset = fit.offset;
        findings.push_back(finding);
        explained[static_cast<size_t>(place)] = true;
    }
}

// badWith without the seams to explained places.
std::vector<std::vector<int32_t>> BadLeft(std::vector<std::vector<int32_t>> badWith,
                                          const std::vector<bool>& explained) {
    for (std::vector<int32_t>& others : badWith) {
        others.erase(
            std::remove_if(others.begin(), others.end(),
                           [&](int32_t other) { return explained[static_cast<size_t>(other)]; }),
            others.end());
    }
    return badWith;
}

} // namespace

std::vector<bool> FindColours(const Layout& layout, const std::vector<SeamScore>& seams,
                              std::vector<SeamFinding>& findings) {
    std::vector<bool> explained(TILE_COUNT, false);
    const std::vector<std::vector<int32_t>> badWith = NeighboursAbove(seams, SEAM_SCORE_LIMIT);
    const int32_t present = PresentPlaces(layout);
    // Patches (and tiles) that doubtful seams cut off from the rest first;
    // then single tiles that a seam which still fits joins to the rest.
    for (const Group& group :
         GroupsAtBadSeams(layout, badWith, NeighboursAbove(seams, JOIN_SCORE_MAX))) {
        ExplainAsColour(layout, group, badWith, present, explained, findings);
    }
    const std::vector<std::vector<int32_t>> left = BadLeft(badWith, explained);
    for (int32_t place = 0; place < TILE_COUNT; ++place) {
        if (!left[static_cast<size_t>(place)].empty() && !explained[static_cast<size_t>(place)] &&
            Groupable(layout, place)) {
            ExplainAsColour(layout, {place}, left, present, explained, findings);
        }
    }
    return explained;
}

} // namespace seams
