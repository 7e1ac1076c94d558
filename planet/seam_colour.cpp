// Explaining bad seams as colours: a tile, or a patch of tiles from one
// source, whose edges continue its neighbours' once a gain and offset per
// channel are taken off. The tiles joined by seams that clearly fit form
// groups; a group that bad seams ring round on most of its sides, and that is
// the smaller side of that ring, has a line per channel fitted on the ring's
// edge lines and its ring scored again through it. A tile bad on most of its
// sides that a fitting seam joins to the rest is then tried alone.
#include "planet/seam_colour_fit.h"
#include "planet/seam_layout.h"

#include <cmath>

namespace seams {

namespace {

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
