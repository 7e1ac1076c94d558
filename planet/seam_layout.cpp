// The layout the seam check tries its fixes on, and how a place fits its
// neighbours there.
#include "planet/seam_layout.h"

#include "tileset/tile_image.h"

namespace seams {

// The neighbour lists belong to the places and are worked out once here; SetPlace leaves them
// alone. Until a scan sets readable, Present is false for every place, so nothing is compared.
Layout NewLayout() {
    Layout layout;
    layout.readable.assign(TILE_COUNT, 0);
    layout.edges.resize(TILE_COUNT);
    layout.occupant.resize(TILE_COUNT);
    layout.turn.assign(TILE_COUNT, TileTurn::None);
    layout.turned.resize(TILE_COUNT);
    layout.neighbours.resize(TILE_COUNT);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        layout.occupant[static_cast<size_t>(tile)] = tile;
        layout.neighbours[static_cast<size_t>(tile)] = TileNeighbours(tile);
    }
    return layout;
}

// Asks about the tile standing at the place, not the tile of that number: with tile 9 put at place
// 5, Present(5) looks at readable[9].
bool Present(const Layout& layout, int32_t place) {
    return layout.readable[static_cast<size_t>(layout.occupant[static_cast<size_t>(place)])] != 0;
}

// The occupant's strips must have been read, as neither pointer nor optional is checked; readable
// alone does not promise that, since ReadEdgesOf fills edges separately. The reference holds until
// SetPlace is called for this place or the strips are read again.
const TileEdges& EdgesAt(const Layout& layout, int32_t place) {
    const auto p = static_cast<size_t>(place);
    if (layout.turn[p] != TileTurn::None) {
        return *layout.turned[p];
    }
    return *layout.edges[static_cast<size_t>(layout.occupant[p])];
}

// The turn counts from the image as stored, not from how the place stood before, so repeated calls
// do not add up. An exchange takes two calls, one for each place.
void SetPlace(Layout& layout, int32_t place, int32_t occupant, TileTurn turn) {
    const auto p = static_cast<size_t>(place);
    layout.occupant[p] = occupant;
    layout.turn[p] = turn;
    layout.turned[p].reset();
    if (turn != TileTurn::None) {
        layout.turned[p] = std::make_unique<TileEdges>(
            TurnEdges(*layout.edges[static_cast<size_t>(occupant)], turn));
    }
}

// The edges come in as an argument so that another tile or turn can be tried at place without
// changing the layout. Neighbours are taken as they stand now, and absent ones add nothing.
PlaceFit FitOf(const Layout& layout, int32_t place, const TileEdges& mine) {
    PlaceFit fit;
    for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
        if (!Present(layout, n.tile)) {
            continue;
        }
        const Measure m = MeasureSeam(mine, n, EdgesAt(layout, n.tile));
        if (IsBad(m.across, m.inside)) {
            fit.badNeighbours.push_back(n.tile);
        }
        // Weighted sums, divided only by the readers of the fit. Two neighbours on one side with
        // across 10 over 64 samples and 4 over 32 give 768 over 96, a mean of 8.
        Measure& side = fit.sides[Index(n.side)];
        side.across += m.across * m.weight;
        side.inside += m.inside * m.weight;
        side.weight += m.weight;
        fit.present[Index(n.side)] = true;
    }
    return fit;
}

// Judges the side's mean, so one bad seam among several on a side need not make it bad. present
// comes first because a side without neighbours has weight 0.
bool SideBad(const PlaceFit& fit, TileSide side) {
    const Measure& m = fit.sides[Index(side)];
    return fit.present[Index(side)] && IsBad(m.across / m.weight, m.inside / m.weight);
}

bool SideJudged(const PlaceFit& fit, TileSide side) {
    const Measure& m = fit.sides[Index(side)];
    return fit.present[Index(side)] && (m.across / m.weight > SEAM_DIFFERENCE_FLOOR ||
                                        m.inside / m.weight > SEAM_DIFFERENCE_FLOOR);
}

int32_t BadSeams(const PlaceFit& fit) {
    return static_cast<int32_t>(fit.badNeighbours.size());
}

bool MostlyBad(const PlaceFit& fit) {
    int32_t bad = 0;
    int32_t judged = 0;
    for (TileSide side : SIDES) {
        bad += SideBad(fit, side) ? 1 : 0;
        judged += SideJudged(fit, side) || SideBad(fit, side) ? 1 : 0;
    }
    // Two bad sides of three judged pass (4 > 3), two of four do not (4 > 4), and a single bad
    // side never does.
    return bad >= 2 && 2 * bad > judged;
}

// A sum, not a mean: totals compare fairly only between fits with the same sides present.
double TotalScore(const PlaceFit& fit) {
    double total = 0;
    for (TileSide side : SIDES) {
        const Measure& m = fit.sides[Index(side)];
        if (fit.present[Index(side)]) {
            total += ScoreOf(m.across / m.weight, m.inside / m.weight);
        }
    }
    return total;
}

// Also true when there are no bad seams at all.
bool FitsBesides(const PlaceFit& fit, const std::vector<bool>& suspects) {
    return std::all_of(fit.badNeighbours.begin(), fit.badNeighbours.end(),
                       [&suspects](int32_t other) { return suspects[static_cast<size_t>(other)]; });
}

std::vector<bool> MostlyBadPlaces(const Layout& layout, const std::vector<bool>& region) {
    // vector<bool> packs neighbouring places into one word, so two threads could write the same
    // word; chars are separate objects.
    std::vector<char> mostlyBad(TILE_COUNT, 0); // not vector<bool>: written from every core
    ForEachRun([&](int32_t first, int32_t last) {
        for (int32_t place = first; place < last; ++place) {
            if (region[static_cast<size_t>(place)] && Present(layout, place)) {
                mostlyBad[static_cast<size_t>(place)] =
                    MostlyBad(FitOf(layout, place, EdgesAt(layout, place))) ? 1 : 0;
            }
        }
    });
    return std::vector<bool>(mostlyBad.begin(), mostlyBad.end());
}

std::vector<bool> NearChanges(const Layout& layout, const std::vector<int32_t>& changed) {
    std::vector<bool> near(TILE_COUNT, false);
    std::vector<int32_t> ring = changed;
    for (int32_t place : changed) {
        near[static_cast<size_t>(place)] = true;
    }
    for (int step = 0; step < 2; ++step) {
        std::vector<int32_t> next;
        for (int32_t place : ring) {
            for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
                // Marking a place as it is found keeps it from entering the next ring twice.
                if (!near[static_cast<size_t>(n.tile)]) {
                    near[static_cast<size_t>(n.tile)] = true;
                    next.push_back(n.tile);
                }
            }
        }
        ring = std::move(next);
    }
    return near;
}

std::vector<SeamScore> ScoreSeams(const Layout& layout, const std::vector<bool>* only) {
    // One list per place lets the threads write without a lock and keeps the result in place
    // order, whatever the number of runs.
    std::vector<std::vector<SeamScore>> byPlace(TILE_COUNT);
    ForEachRun([&](int32_t first, int32_t last) {
        for (int32_t place = first; place < last; ++place) {
            if (!Present(layout, place)) {
                continue;
            }
            for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
                // Both places list the seam they share, so only its east or south view is taken.
                // With only given, one end in it is enough.
                if ((n.side != TileSide::East && n.side != TileSide::South) ||
                    !Present(layout, n.tile) ||
                    (only && !(*only)[static_cast<size_t>(place)] &&
                     !(*only)[static_cast<size_t>(n.tile)])) {
                    continue;
                }
                byPlace[static_cast<size_t>(place)].push_back(
                    ScoreOfSeam(place, n, EdgesAt(layout, place), EdgesAt(layout, n.tile)));
            }
        }
    });
    std::vector<SeamScore> seams;
    for (const std::vector<SeamScore>& place : byPlace) {
        seams.insert(seams.end(), place.begin(), place.end());
    }
    return seams;
}

// Goes by tile number, not by place, and needs readable filled beforehand.
void ReadEdgesOf(const TileRegistry& registry, const std::vector<bool>& wanted, Layout& layout) {
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    TileImageReader reader;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (!wanted[static_cast<size_t>(tile)] || !layout.readable[static_cast<size_t>(tile)]) {
            continue;
        }
        if (ReadTileImage(reader, registry.slots[static_cast<size_t>(tile)], image.data())) {
            layout.edges[static_cast<size_t>(tile)] = ReadTileEdges(image.data());
        } else {
            layout.readable[static_cast<size_t>(tile)] = 0;
        }
    }
}

} // namespace seams
