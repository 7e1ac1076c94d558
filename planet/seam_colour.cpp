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
// Two sides of a seam whose mean colours differ by more than this (levels, in
// any channel) are not joined into one group either: a patch's ring crosses
// dark or flat land where its change of colour is too small for the seam to
// be bad, yet the means of 256 pixels on each side show it.
constexpr double JOIN_MEAN_DIFFERENCE_MAX = 4.0;
// A seam of a ring taken back through its fit that scores above this is not
// explained by colours (a third of the ring's seams may score between the
// seam limit and this).
constexpr double MAPPED_SCORE_MAX = 1.6 * SEAM_SCORE_LIMIT;
// Levels of the group's edge pixels taken as cut off at black or white by
// the change of colour, and left out of the fit.
constexpr double CUT_OFF_LOW = 1.5;
constexpr double CUT_OFF_HIGH = 253.5;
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

bool HasEdges(const Layout& layout, int32_t place);

// True when the mean colours of the two edge lines of the seam between place
// and n step by more than JOIN_MEAN_DIFFERENCE_MAX in a channel beyond what
// the steps into either tile (lines 0 to 1) continue, over the samples opaque
// on both sides: a picture's slope carries on across a seam, a change of
// colour does not.
bool MeansDiffer(const Layout& layout, int32_t place, const TileNeighbour& n) {
    if (!Present(layout, place) || !Present(layout, n.tile) || !HasEdges(layout, place) ||
        !HasEdges(layout, n.tile)) {
        return false;
    }
    const TileEdges& mine = EdgesAt(layout, place);
    const TileEdges& theirs = EdgesAt(layout, n.tile);
    const int32_t count = SharedSamples(mine, n.side, n.span, theirs, n.otherSpan);
    const std::vector<float> a = ResampleEdge(mine, n.side, n.span, count, 2);
    const std::vector<float> b = ResampleEdge(theirs, OppositeSide(n.side), n.otherSpan, count, 2);
    const auto level = [](const std::vector<float>& line, size_t i, size_t c) {
        return line[i + c] * 255.0 / line[i + 3];
    };
    const size_t next = static_cast<size_t>(count) * 4; // line 1
    double jumps[3] = {};
    double samples = 0;
    for (size_t i = 0; i < next; i += 4) {
        if (a[i + 3] < 128 || b[i + 3] < 128 || a[next + i + 3] < 128 || b[next + i + 3] < 128) {
            continue;
        }
        samples += 1;
        for (size_t c = 0; c < 3; ++c) {
            const double across = level(a, i, c) - level(b, i, c);
            const double slope =
                (level(a, next + i, c) - level(a, i, c) + level(b, i, c) - level(b, next + i, c)) /
                2;
            jumps[c] += across - slope;
        }
    }
    return samples > 0 && std::any_of(std::begin(jumps), std::end(jumps), [&](double sum) {
               return std::abs(sum / samples) > JOIN_MEAN_DIFFERENCE_MAX;
           });
}

// doubtful with the seams whose sides' mean colours differ added, among the
// places whose edges were read.
std::vector<std::vector<int32_t>> WithMeansDiffering(const Layout& layout,
                                                     std::vector<std::vector<int32_t>> doubtful) {
    for (int32_t place = 0; place < TILE_COUNT; ++place) {
        if (!HasEdges(layout, place)) {
            continue;
        }
        for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
            std::vector<int32_t>& mine = doubtful[static_cast<size_t>(place)];
            if (std::find(mine.begin(), mine.end(), n.tile) == mine.end() &&
                MeansDiffer(layout, place, n)) {
                mine.push_back(n.tile);
                doubtful[static_cast<size_t>(n.tile)].push_back(place);
            }
        }
    }
    return doubtful;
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

// Sums for the least squares line and parabola of the group's edge pixels
// (y) on the neighbours' facing ones (x), per channel.
struct FitSums {
    double count[3] = {};
    double x[3] = {};
    double y[3] = {};
    double xx[3] = {};
    double xy[3] = {};
    double xxx[3] = {}; // x in 0..1 from here on, for the parabola
    double xxxx[3] = {};
    double xxy[3] = {};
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
        for (size_t c = 0; c < 3; ++c) {
            const double y = a[i + c] * 255.0 / a[i + 3];
            const double x = b[i + c] * 255.0 / b[i + 3];
            if (y < CUT_OFF_LOW || y > CUT_OFF_HIGH) {
                continue; // cut off at black or white: its true level is unknown
            }
            sums.count[c] += 1;
            sums.x[c] += x;
            sums.y[c] += y;
            sums.xx[c] += x * x;
            sums.xy[c] += x * y;
            const double u = x / 255.0;
            sums.xxx[c] += u * u * u;
            sums.xxxx[c] += u * u * u * u;
            sums.xxy[c] += u * u * y;
        }
    }
}

struct ColourFit {
    std::array<double, 3> gain{1, 1, 1};
    std::array<double, 3> offset{0, 0, 0};
    // y = curve[0] + curve[1] u + curve[2] u^2 with u = x / 255: a change of
    // gamma bends the line, and the ring is judged through the bent one.
    std::array<std::array<double, 3>, 3> curve{};
};

// The least squares parabola of channel c, or the line when the samples
// cannot tell one (determinant near 0).
std::array<double, 3> ParabolaOf(const FitSums& sums, size_t c, double gain, double offset) {
    const double n = sums.count[c];
    const double s1 = sums.x[c] / 255.0;
    const double s2 = sums.xx[c] / (255.0 * 255.0);
    const double s3 = sums.xxx[c];
    const double s4 = sums.xxxx[c];
    const double t0 = sums.y[c];
    const double t1 = sums.xy[c] / 255.0;
    const double t2 = sums.xxy[c];
    // Normal equations [n s1 s2; s1 s2 s3; s2 s3 s4] (a b c) = (t0 t1 t2), by Cramer.
    const auto det = [](double a, double b, double c, double d, double e, double f, double g,
                        double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double d = det(n, s1, s2, s1, s2, s3, s2, s3, s4);
    if (std::abs(d) < 1e-9 * n * n * n) {
        return {offset, gain * 255.0, 0};
    }
    return {det(t0, s1, s2, t1, s2, s3, t2, s3, s4) / d, det(n, t0, s2, s1, t1, s3, s2, t2, s4) / d,
            det(n, s1, t0, s1, s2, t1, s2, s3, t2) / d};
}

// The line per channel through the ring's samples; false when there are too
// few of them or a gain is implausible.
bool FitRing(const Layout& layout, const std::vector<RingSeam>& ring, ColourFit& fit) {
    FitSums sums;
    for (const RingSeam& seam : ring) {
        AddSeamSamples(layout, seam, sums);
    }
    for (size_t c = 0; c < 3; ++c) {
        const double count = sums.count[c];
        if (count < SAMPLES_MIN) {
            return false;
        }
        const double meanX = sums.x[c] / count;
        const double meanY = sums.y[c] / count;
        const double varX = sums.xx[c] / count - meanX * meanX;
        const double covXY = sums.xy[c] / count - meanX * meanY;
        fit.gain[c] = varX < VARIANCE_MIN ? 1.0 : covXY / varX;
        if (fit.gain[c] < GAIN_MIN || fit.gain[c] > GAIN_MAX) {
            return false;
        }
        fit.offset[c] = meanY - fit.gain[c] * meanX;
        fit.curve[c] = varX < VARIANCE_MIN
                           ? std::array<double, 3>{fit.offset[c], fit.gain[c] * 255.0, 0}
                           : ParabolaOf(sums, c, fit.gain[c], fit.offset[c]);
    }
    return true;
}

// The edges with every pixel's colour put through fit's curve, cut off at black and
// white: the neighbours as they would be in the group's colours.
TileEdges MappedForward(const TileEdges& edges, const ColourFit& fit) {
    TileEdges mapped = edges;
    for (std::vector<uint32_t>& strip : mapped.strips) {
        for (uint32_t& pixel : strip) {
            uint32_t out = pixel & 0xFF000000;
            for (size_t c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * static_cast<int>(c);
                const double value = ((pixel >> shift) & 0xFF);
                const double u = value / 255.0;
                const std::array<double, 3>& k = fit.curve[c];
                const double forward = k[0] + u * (k[1] + u * k[2]);
                out |= static_cast<uint32_t>(std::lround(std::clamp(forward, 0.0, 255.0))) << shift;
            }
            pixel = out;
        }
    }
    return mapped;
}

// True when the ring fits with the neighbours' pixels put through fit:
// at most a third of its seams stay bad, and none far off. A gain and
// offset only approach a change of gamma, or colours cut off at black or
// white, so a seam may stay just above the limit; a tile turned or from
// another place stays far above it on most of its seams.
bool RingFitsMapped(const Layout& layout, const std::vector<RingSeam>& ring, const ColourFit& fit) {
    int32_t bad = 0;
    for (const RingSeam& seam : ring) {
        const TileEdges mapped = MappedForward(EdgesAt(layout, seam.n.tile), fit);
        const Measure m = MeasureSeam(EdgesAt(layout, seam.place), seam.n, mapped);
        if (IsBad(m.across, m.inside)) {
            if (ScoreOf(m.across, m.inside) > MAPPED_SCORE_MAX) {
                return false;
            }
            ++bad;
        }
    }
    return 3 * bad <= static_cast<int32_t>(ring.size());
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
    // then those that seams whose sides' mean colours differ cut off too
    // (on real photographs a ring crosses land where the change is too
    // small to be bad); then single tiles that a seam which still fits
    // joins to the rest.
    const std::vector<std::vector<int32_t>> doubtful = NeighboursAbove(seams, JOIN_SCORE_MAX);
    for (const Group& group : GroupsAtBadSeams(layout, badWith, doubtful)) {
        ExplainAsColour(layout, group, badWith, present, explained, findings);
    }
    const std::vector<std::vector<int32_t>> badLeft = BadLeft(badWith, explained);
    const bool anyLeft = std::any_of(badLeft.begin(), badLeft.end(),
                                     [](const std::vector<int32_t>& bad) { return !bad.empty(); });
    for (const Group& group :
         anyLeft ? GroupsAtBadSeams(layout, badLeft, WithMeansDiffering(layout, doubtful))
                 : std::vector<Group>{}) {
        if (std::none_of(group.begin(), group.end(),
                         [&](int32_t place) { return explained[static_cast<size_t>(place)]; })) {
            ExplainAsColour(layout, group, badLeft, present, explained, findings);
        }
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
