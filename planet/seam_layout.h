// Inside the seam check (planet/ only): how a seam is measured and scored,
// the layout of tiles that the check tries its fixes on, and how a place fits
// its neighbours in that layout. The explanations (turns, swaps, colours)
// work on one Layout; CheckSeams in seam_check.cpp runs them in order.
#pragma once

#include "fileio/thread_start.h"
#include "grid/tile_grid.h"
#include "grid/tile_neighbours.h"
#include "planet/seam_check.h"
#include "planet/tile_edges.h"
#include "texture/tile_turn.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace seams {

constexpr TileSide SIDES[4] = {TileSide::North, TileSide::East, TileSide::South, TileSide::West};

inline size_t Index(TileSide side) {
    return static_cast<size_t>(side);
}

// Means per colour channel over the samples compared (seam_measure.cpp).
struct Measure {
    double across = 0; // between the two edge lines
    double inside = 0; // between neighbouring lines inside both tiles
    double weight = 0; // samples compared
};

double ScoreOf(double across, double inside);
bool IsBad(double across, double inside);

// The seam between mine and the neighbour n, whose edges are theirs.
Measure MeasureSeam(const TileEdges& mine, const TileNeighbour& n, const TileEdges& theirs);

// The same as a SeamScore of place.
SeamScore ScoreOfSeam(int32_t place, const TileNeighbour& n, const TileEdges& mine,
                      const TileEdges& theirs);

// Runs work(first, last) over TILE_COUNT places cut into one run per core:
// each on a thread of its own, the last, and those that found no thread, on
// the calling thread.
template <typename Work> void ForEachRun(const Work& work) {
    const size_t runs = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    const auto run = [&work, runs](size_t k) {
        work(static_cast<int32_t>(k * TILE_COUNT / runs),
             static_cast<int32_t>((k + 1) * TILE_COUNT / runs));
    };
    std::vector<std::thread> threads;
    for (size_t k = StartThreads(threads, runs - 1, run); k < runs; ++k) {
        run(k);
    }
    JoinThreads(threads);
}

// The state of the check: which tile's image stands at each place, turned
// how. Fixes are tried and made on this layout; the tiles stay as stored.
struct Layout {
    std::vector<char> readable;                         // by tile: loaded, and its image read
    std::vector<std::optional<TileEdges>> edges;        // by tile: its strips as stored, when read
    std::vector<int32_t> occupant;                      // by place
    std::vector<TileTurn> turn;                         // by place
    std::vector<std::unique_ptr<TileEdges>> turned;     // by place, when turn is not None
    std::vector<std::vector<TileNeighbour>> neighbours; // by place
};

// Every tile at its own place, none read yet.
Layout NewLayout();

bool Present(const Layout& layout, int32_t place);
const TileEdges& EdgesAt(const Layout& layout, int32_t place);
void SetPlace(Layout& layout, int32_t place, int32_t occupant, TileTurn turn);

// How a place's sides fit, summed over the neighbours on each side.
struct PlaceFit {
    Measure sides[4];
    bool present[4] = {false, false, false, false};
    std::vector<int32_t> badNeighbours; // the places across the bad seams
};

// How place fits its neighbours with the edges mine standing there.
PlaceFit FitOf(const Layout& layout, int32_t place, const TileEdges& mine);

bool SideBad(const PlaceFit& fit, TileSide side);

// A side that says something: its lines differ by more than the floor across
// the seam or inside, where a wrong tile would show.
bool SideJudged(const PlaceFit& fit, TileSide side);

int32_t BadSeams(const PlaceFit& fit);

// Bad on most of the sides that say something, and on two at least: a tile
// that may be turned, in another's place or off in colour, rather than one
// bad seam.
bool MostlyBad(const PlaceFit& fit);

double TotalScore(const PlaceFit& fit);

// True when every bad seam of fit is with a place in `suspects` (whose own
// tile may be what is wrong there).
bool FitsBesides(const PlaceFit& fit, const std::vector<bool>& suspects);

// The places of region that are MostlyBad (only there can a fix help).
std::vector<bool> MostlyBadPlaces(const Layout& layout, const std::vector<bool>& region);

// Every place within two steps of a changed place: those whose fit, or whose
// neighbours' suspicion, a change can alter.
std::vector<bool> NearChanges(const Layout& layout, const std::vector<int32_t>& changed);

// Every seam once, from the place whose east or south side it is; with
// only, just the seams with a place in it.
std::vector<SeamScore> ScoreSeams(const Layout& layout, const std::vector<bool>* only = nullptr);

// The first look at every seam of the registry's loaded tiles (seam_scan.cpp).
// Fills layout.readable, check.seams, check.unreadable, check.tilesChecked
// and check.stopped; progress is told on the calling thread.
void ScanSeams(const TileRegistry& registry, Layout& layout, SeamCheck& check,
               const ProgressFunction& progress);

// Reads the whole strips of the wanted tiles into layout. A tile that cannot
// be read now (its file changed since the scan) is taken as absent.
void ReadEdgesOf(const TileRegistry& registry, const std::vector<bool>& wanted, Layout& layout);

// Turns tiles of region back, best gain first, while a turn makes a mostly
// bad tile fit every neighbour that is not itself under suspicion
// (seam_turns.cpp).
void FindTurns(Layout& layout, const std::vector<bool>& region);

// Exchanges pairs of mostly bad tiles of region, best gain first, while both
// fit the other's place (apart from neighbours under suspicion); each pair,
// lower place first, into swaps (seam_swaps.cpp).
void FindSwaps(Layout& layout, const std::vector<bool>& region,
               std::vector<std::pair<int32_t, int32_t>>& swaps);

// Explains bad seams left (seams: every seam around them, scored as the
// layout stands) as tiles, alone or as a patch, whose colours differ from
// their neighbours' by a gain and offset per channel; appends a Colour
// finding for each such place and returns them, by place (seam_colour.cpp).
std::vector<bool> FindColours(const Layout& layout, const std::vector<SeamScore>& seams,
                              std::vector<SeamFinding>& findings);

} // namespace seams
