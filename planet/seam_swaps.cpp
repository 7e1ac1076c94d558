// Explaining bad seams as two tiles in each other's places: mostly bad tiles
// that each fit the other's place.
#include "planet/seam_layout.h"

#include "fileio/stop_request.h"

#include <cmath>

namespace seams {

namespace {

// A candidate place for a swap is compared in full only when the mean colours
// of its sides are this close (per channel) to those of the neighbours there.
constexpr double SWAP_MEAN_LIMIT = 12.0;
// At most this many swaps are compared in full, so that a set whose tiles are
// all in the wrong places ends in reasonable time (its seams are reported).
constexpr int64_t SWAP_TRIALS_MAX = 20000;

// Mean colour of line 0 of each side of a tile, and of the lines that face
// each side of a place: a cheap first look before a swap is compared in full.
struct SideMeans {
    double rgb[4][3] = {};
    bool present[4] = {false, false, false, false};
};

SideMeans TileSideMeans(const TileEdges& edges) {
    SideMeans means;
    for (TileSide side : SIDES) {
        const std::vector<float> line = ResampleEdge(edges, side, {}, 1, 1);
        for (int c = 0; c < 3; ++c) {
            means.rgb[Index(side)][c] = line[static_cast<size_t>(c)];
        }
        means.present[Index(side)] = true;
    }
    return means;
}

SideMeans FacingMeans(const Layout& layout, int32_t place) {
    SideMeans means;
    double weights[4] = {0, 0, 0, 0};
    for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
        if (!Present(layout, n.tile)) {
            continue;
        }
        const std::vector<float> line =
            ResampleEdge(EdgesAt(layout, n.tile), OppositeSide(n.side), n.otherSpan, 1, 1);
        const double w = n.span.end - n.span.start;
        for (int c = 0; c < 3; ++c) {
            means.rgb[Index(n.side)][c] += w * line[static_cast<size_t>(c)];
        }
        weights[Index(n.side)] += w;
        means.present[Index(n.side)] = true;
    }
    for (TileSide side : SIDES) {
        for (int c = 0; c < 3; ++c) {
            if (weights[Index(side)] > 0) {
                means.rgb[Index(side)][c] /= weights[Index(side)];
            }
        }
    }
    return means;
}

bool MeansClose(const SideMeans& tile, const SideMeans& facing) {
    for (TileSide side : SIDES) {
        if (!facing.present[Index(side)]) {
            continue;
        }
        double difference = 0;
        for (int c = 0; c < 3; ++c) {
            difference += std::fabs(tile.rgb[Index(side)][c] - facing.rgb[Index(side)][c]);
        }
        if (difference / 3 > SWAP_MEAN_LIMIT) {
            return false;
        }
    }
    return true;
}

// The places that may take part in a swap this round, with what the cheap
// first look and the gain need of each.
struct SwapPlaces {
    std::vector<int32_t> places;
    std::vector<SideMeans> own;
    std::vector<SideMeans> facing;
    std::vector<int32_t> badBefore;
};

SwapPlaces SwapPlacesOf(const Layout& layout, const std::vector<bool>& suspects,
                        const std::vector<bool>& swapped) {
    SwapPlaces s;
    for (int32_t place = 0; place < TILE_COUNT; ++place) {
        if (suspects[static_cast<size_t>(place)] && !swapped[static_cast<size_t>(place)] &&
            layout.turn[static_cast<size_t>(place)] == TileTurn::None) {
            s.places.push_back(place);
            s.own.push_back(TileSideMeans(EdgesAt(layout, place)));
            s.facing.push_back(FacingMeans(layout, place));
            s.badBefore.push_back(BadSeams(FitOf(layout, place, EdgesAt(layout, place))));
        }
    }
    return s;
}

struct Pair {
    int32_t a;
    int32_t b;
    int32_t gain;
    double score;
};

bool AreNeighbours(const Layout& layout, int32_t a, int32_t b) {
    const std::vector<TileNeighbour>& around = layout.neighbours[static_cast<size_t>(a)];
    return std::any_of(around.begin(), around.end(),
                       [b](const TileNeighbour& n) { return n.tile == b; });
}

// Exchanges places i and j of s on trial; true, with the pair, when both fit
// the other's place apart from suspects. The layout is as it was after.
bool TrySwap(Layout& layout, const SwapPlaces& s, size_t i, size_t j,
             const std::vector<bool>& suspects, Pair& pair) {
    const int32_t a = s.places[i];
    const int32_t b = s.places[j];
    const int32_t tileA = layout.occupant[static_cast<size_t>(a)];
    const int32_t tileB = layout.occupant[static_cast<size_t>(b)];
    SetPlace(layout, a, tileB, TileTurn::None);
    SetPlace(layout, b, tileA, TileTurn::None);
    const PlaceFit fitA = FitOf(layout, a, EdgesAt(layout, a));
    const PlaceFit fitB = FitOf(layout, b, EdgesAt(layout, b));
    const int32_t gain = s.badBefore[i] + s.badBefore[j] - BadSeams(fitA) - BadSeams(fitB);
    // Neighbours that fit each other's places fit each other too.
    const bool apart = std::find(fitA.badNeighbours.begin(), fitA.badNeighbours.end(), b) ==
                       fitA.badNeighbours.end();
    const bool fits =
        gain >= 2 && apart && FitsBesides(fitA, suspects) && FitsBesides(fitB, suspects);
    if (fits) {
        pair = {a, b, gain, TotalScore(fitA) + TotalScore(fitB)};
    }
    SetPlace(layout, a, tileA, TileTurn::None);
    SetPlace(layout, b, tileB, TileTurn::None);
    return fits;
}

// Every pair of s that fits exchanged, within the budget of trials.
std::vector<Pair> FittingPairs(Layout& layout, const SwapPlaces& s,
                               const std::vector<bool>& suspects, int64_t& trials) {
    std::vector<Pair> found;
    for (size_t i = 0; i < s.places.size() && !StopRequested(); ++i) {
        for (size_t j = i + 1; j < s.places.size(); ++j) {
            // Neighbours face each other's wrong tile now: no cheap look.
            if ((!AreNeighbours(layout, s.places[i], s.places[j]) &&
                 (!MeansClose(s.own[i], s.facing[j]) || !MeansClose(s.own[j], s.facing[i]))) ||
                trials >= SWAP_TRIALS_MAX) {
                continue;
            }
            ++trials;
            Pair pair{};
            if (TrySwap(layout, s, i, j, suspects, pair)) {
                found.push_back(pair);
            }
        }
    }
    return found;
}

// Makes the exchanges found, best gain first; an exchange next to one made
// in this round waits for the next round, which sees it.
void MakeSwaps(Layout& layout, std::vector<Pair> found, std::vector<bool>& swapped,
               std::vector<std::pair<int32_t, int32_t>>& swaps) {
    std::stable_sort(found.begin(), found.end(), [](const Pair& x, const Pair& y) {
        return x.gain != y.gain ? x.gain > y.gain : x.score < y.score;
    });
    std::vector<bool> touched(TILE_COUNT, false);
    for (const Pair& pair : found) {
        if (touched[static_cast<size_t>(pair.a)] || touched[static_cast<size_t>(pair.b)]) {
            continue;
        }
        const int32_t tileA = layout.occupant[static_cast<size_t>(pair.a)];
        SetPlace(layout, pair.a, layout.occupant[static_cast<size_t>(pair.b)], TileTurn::None);
        SetPlace(layout, pair.b, tileA, TileTurn::None);
        for (int32_t place : {pair.a, pair.b}) {
            swapped[static_cast<size_t>(place)] = true;
            touched[static_cast<size_t>(place)] = true;
            for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
                touched[static_cast<size_t>(n.tile)] = true;
            }
        }
        swaps.emplace_back(std::min(pair.a, pair.b), std::max(pair.a, pair.b));
    }
}

} // namespace

void FindSwaps(Layout& layout, const std::vector<bool>& region,
               std::vector<std::pair<int32_t, int32_t>>& swaps) {
    std::vector<bool> swapped(TILE_COUNT, false);
    int64_t trials = 0;
    while (!StopRequested()) {
        const std::vector<bool> suspects = MostlyBadPlaces(layout, region);
        const SwapPlaces s = SwapPlacesOf(layout, suspects, swapped);
        std::vector<Pair> found = FittingPairs(layout, s, suspects, trials);
        if (found.empty()) {
            return;
        }
        MakeSwaps(layout, std::move(found), swapped, swaps);
    }
}

} // namespace seams
