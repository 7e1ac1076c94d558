// Explaining bad seams as tiles saved turned or mirrored: a mostly bad tile
// that fits its neighbours once turned back.
#include "planet/seam_layout.h"

#include "fileio/stop_request.h"

namespace seams {

namespace {

struct Candidate {
    int32_t place = -1;
    TileTurn turn = TileTurn::None;
    int32_t gain = 0; // bad seams fewer
    double score = 0;
};

bool IsSquare(const TileEdges& edges) {
    return edges.width == edges.height;
}

// The turn of place that mends most of its bad seams, two at least, leaving
// bad only seams with suspects; none (place -1) when there is no such turn.
Candidate BestTurn(const Layout& layout, int32_t place, const std::vector<bool>& suspects) {
    Candidate best;
    const TileEdges& edges = EdgesAt(layout, place);
    const int32_t before = BadSeams(FitOf(layout, place, edges));
    for (int32_t t = 1; t < TILE_TURN_COUNT; ++t) {
        const auto turn = static_cast<TileTurn>(t);
        if (TurnSwapsSides(turn) && !IsSquare(edges)) {
            continue;
        }
        const PlaceFit fit = FitOf(layout, place, TurnEdges(edges, turn));
        const int32_t gain = before - BadSeams(fit);
        if (gain < 2 || !FitsBesides(fit, suspects)) {
            continue;
        }
        const double score = TotalScore(fit);
        if (gain > best.gain || (gain == best.gain && score < best.score)) {
            best = {place, turn, gain, score};
        }
    }
    return best;
}

// Makes the turns found, best gain first; a turn next to one made in this
// round waits for the next round, which sees it. The places turned.
std::vector<int32_t> MakeTurns(Layout& layout, std::vector<Candidate> found,
                               std::vector<Candidate>& best) {
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.gain != b.gain ? a.gain > b.gain : a.score < b.score;
    });
    std::vector<bool> touched(TILE_COUNT, false);
    std::vector<int32_t> changed;
    for (const Candidate& candidate : found) {
        if (touched[static_cast<size_t>(candidate.place)]) {
            continue;
        }
        SetPlace(layout, candidate.place, layout.occupant[static_cast<size_t>(candidate.place)],
                 candidate.turn);
        changed.push_back(candidate.place);
        best[static_cast<size_t>(candidate.place)] = {};
        touched[static_cast<size_t>(candidate.place)] = true;
        for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(candidate.place)]) {
            touched[static_cast<size_t>(n.tile)] = true;
        }
    }
    return changed;
}

} // namespace

void FindTurns(Layout& layout, const std::vector<bool>& region) {
    // Only places near the last round's turns are looked at again; a set
    // with hundreds of turned tiles then takes rounds of shrinking work.
    std::vector<bool> stale = region;
    std::vector<bool> suspects(TILE_COUNT, false);
    std::vector<Candidate> best(TILE_COUNT);
    while (!StopRequested()) {
        std::vector<bool> look(TILE_COUNT, false);
        for (int32_t place = 0; place < TILE_COUNT; ++place) {
            look[static_cast<size_t>(place)] =
                region[static_cast<size_t>(place)] && stale[static_cast<size_t>(place)];
        }
        const std::vector<bool> judged = MostlyBadPlaces(layout, look);
        for (int32_t place = 0; place < TILE_COUNT; ++place) {
            if (look[static_cast<size_t>(place)]) {
                suspects[static_cast<size_t>(place)] = judged[static_cast<size_t>(place)];
            }
        }
        // Each suspect's best turn, worked out on every core.
        ForEachRun([&](int32_t first, int32_t last) {
            for (int32_t place = first; place < last && !StopRequested(); ++place) {
                if (look[static_cast<size_t>(place)]) {
                    const bool turnable = suspects[static_cast<size_t>(place)] &&
                                          layout.turn[static_cast<size_t>(place)] == TileTurn::None;
                    best[static_cast<size_t>(place)] =
                        turnable ? BestTurn(layout, place, suspects) : Candidate{};
                }
            }
        });
        std::vector<Candidate> found;
        for (const Candidate& candidate : best) {
            if (candidate.place >= 0) {
                found.push_back(candidate);
            }
        }
        if (found.empty()) {
            return;
        }
        stale = NearChanges(layout, MakeTurns(layout, std::move(found), best));
    }
}

} // namespace seams
