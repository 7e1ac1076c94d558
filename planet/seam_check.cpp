#include "planet/seam_check.h"

#include "fileio/stop_request.h"
#include "fileio/thread_start.h"
#include "planet/tile_edges.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace {

// inside is taken as at least this, so that a smooth tile's tiny line to
// line differences do not turn a faint seam into a high score.
constexpr double INSIDE_MIN = 1.0;
// A candidate place for a swap is compared in full only when the mean colours
// of its sides are this close (per channel) to those of the neighbours there.
constexpr double SWAP_MEAN_LIMIT = 12.0;
// At most this many swaps are compared in full, so that a set whose tiles are
// all in the wrong places ends in reasonable time (its seams are reported).
constexpr int64_t SWAP_TRIALS_MAX = 20000;

constexpr TileSide SIDES[4] = {TileSide::North, TileSide::East, TileSide::South, TileSide::West};

size_t Index(TileSide side) {
    return static_cast<size_t>(side);
}

struct Measure {
    double across = 0;
    double inside = 0;
    double weight = 0; // samples compared
};

double ScoreOf(double across, double inside) {
    return across / std::max(inside, INSIDE_MIN);
}

bool IsBad(double across, double inside) {
    return across > SEAM_DIFFERENCE_FLOOR && ScoreOf(across, inside) > SEAM_SCORE_LIMIT;
}

// Differences are means per colour channel over the pixels that are opaque
// on both lines: a transparent pixel (in DXT1, transparent black) says
// nothing about where a tile belongs, so it never counts.

// Between line a of x and line b of y, both count samples of four floats
// (premultiplied R, G, B and alpha); a sample counts when both are mostly opaque.
double LineDifference(const std::vector<float>& x, int32_t a, const std::vector<float>& y,
                      int32_t b, int32_t count) {
    const float* p = &x[static_cast<size_t>(a) * count * 4];
    const float* q = &y[static_cast<size_t>(b) * count * 4];
    double sum = 0;
    int32_t counted = 0;
    for (int32_t i = 0; i < count; ++i, p += 4, q += 4) {
        if (p[3] >= 128 && q[3] >= 128) {
            sum += std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]);
            ++counted;
        }
    }
    return counted > 0 ? sum / (3.0 * counted) : 0;
}

// Between count pixels of p and q, written so that the compiler vectorises it.
double PixelDifference(const uint32_t* p, const uint32_t* q, int32_t count) {
    uint32_t sum = 0;
    uint32_t counted = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t x = p[i];
        const uint32_t y = q[i];
        const uint32_t both = (x >> 24 != 0) & (y >> 24 != 0);
        uint32_t d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t c = static_cast<int32_t>((x >> shift) & 0xFF) -
                              static_cast<int32_t>((y >> shift) & 0xFF);
            d += static_cast<uint32_t>(c < 0 ? -c : c);
        }
        sum += both * d;
        counted += both;
    }
    return counted > 0 ? sum / (3.0 * counted) : 0;
}

// The mean of the differences between neighbouring lines inside both tiles,
// from FirstInsideLine on.
double InsideMean(double sum, int32_t lines) {
    const int32_t pairs = lines - 1 - FirstInsideLine(lines);
    return pairs > 0 ? sum / (2.0 * pairs) : 0;
}

const uint32_t* StripLine(const TileEdges& edges, TileSide side, int32_t line, int32_t length) {
    return &edges.strips[static_cast<size_t>(side)][static_cast<size_t>(line) * length];
}

bool WholeEdge(EdgeSpan span) {
    return span.start == 0 && span.end == 1;
}

Measure MeasureSeam(const TileEdges& mine, const TileNeighbour& n, const TileEdges& theirs) {
    const TileSide back = OppositeSide(n.side);
    const bool northSouth = n.side == TileSide::North || n.side == TileSide::South;
    const int32_t length = northSouth ? mine.width : mine.height;
    const int32_t lines = std::min(mine.depth, theirs.depth);
    Measure m;
    if (WholeEdge(n.span) && WholeEdge(n.otherSpan) &&
        length == (northSouth ? theirs.width : theirs.height)) {
        // Edges of one length meet whole: the pixels themselves.
        m.weight = length;
        m.across = PixelDifference(StripLine(mine, n.side, 0, length),
                                   StripLine(theirs, back, 0, length), length);
        double inside = 0;
        for (int32_t line = FirstInsideLine(lines); line + 1 < lines; ++line) {
            inside += PixelDifference(StripLine(mine, n.side, line, length),
                                      StripLine(mine, n.side, line + 1, length), length) +
                      PixelDifference(StripLine(theirs, back, line, length),
                                      StripLine(theirs, back, line + 1, length), length);
        }
        m.inside = InsideMean(inside, lines);
        return m;
    }
    // Only the lines compared are resampled: line 0, then the inside ones.
    std::vector<int32_t> wanted = {0};
    for (int32_t line = std::max(1, FirstInsideLine(lines)); line < lines; ++line) {
        wanted.push_back(line);
    }
    const int32_t count = SharedSamples(mine, n.side, n.span, theirs, n.otherSpan);
    const std::vector<float> a = ResampleEdgeLines(mine, n.side, n.span, count, wanted);
    const std::vector<float> b = ResampleEdgeLines(theirs, back, n.otherSpan, count, wanted);
    m.weight = count;
    m.across = LineDifference(a, 0, b, 0, count);
    const int32_t first = FirstInsideLine(lines) == 0 ? 0 : 1; // where the inside lines start
    const auto kept = static_cast<int32_t>(wanted.size());
    double inside = 0;
    for (int32_t k = first; k + 1 < kept; ++k) {
        inside += LineDifference(a, k, a, k + 1, count) + LineDifference(b, k, b, k + 1, count);
    }
    m.inside = InsideMean(inside, lines);
    return m;
}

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

bool Present(const Layout& layout, int32_t place) {
    return layout.readable[static_cast<size_t>(layout.occupant[static_cast<size_t>(place)])] != 0;
}

const TileEdges& EdgesAt(const Layout& layout, int32_t place) {
    const auto p = static_cast<size_t>(place);
    if (layout.turn[p] != TileTurn::None) {
        return *layout.turned[p];
    }
    return *layout.edges[static_cast<size_t>(layout.occupant[p])];
}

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

// How a place's sides fit, summed over the neighbours on each side.
struct PlaceFit {
    Measure sides[4];
    bool present[4] = {false, false, false, false};
    std::vector<int32_t> badNeighbours; // the places across the bad seams
};

bool SideBad(const PlaceFit& fit, TileSide side) {
    const Measure& m = fit.sides[Index(side)];
    return fit.present[Index(side)] && IsBad(m.across / m.weight, m.inside / m.weight);
}

// A side that says something: its lines differ by more than the floor across
// the seam or inside, where a wrong tile would show.
bool SideJudged(const PlaceFit& fit, TileSide side) {
    const Measure& m = fit.sides[Index(side)];
    return fit.present[Index(side)] && (m.across / m.weight > SEAM_DIFFERENCE_FLOOR ||
                                        m.inside / m.weight > SEAM_DIFFERENCE_FLOOR);
}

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
        Measure& side = fit.sides[Index(n.side)];
        side.across += m.across * m.weight;
        side.inside += m.inside * m.weight;
        side.weight += m.weight;
        fit.present[Index(n.side)] = true;
    }
    return fit;
}

int32_t BadSeams(const PlaceFit& fit) {
    return static_cast<int32_t>(fit.badNeighbours.size());
}

// Bad on most of the sides that say something, and on two at least: a tile
// that may be turned or in another's place, rather than one bad seam.
bool MostlyBad(const PlaceFit& fit) {
    int32_t bad = 0;
    int32_t judged = 0;
    for (TileSide side : SIDES) {
        bad += SideBad(fit, side) ? 1 : 0;
        judged += SideJudged(fit, side) || SideBad(fit, side) ? 1 : 0;
    }
    return bad >= 2 && 2 * bad > judged;
}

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

// True when every bad seam of fit is with a place in `suspects` (whose own
// tile may be what is wrong there).
bool FitsBesides(const PlaceFit& fit, const std::vector<bool>& suspects) {
    return std::all_of(fit.badNeighbours.begin(), fit.badNeighbours.end(),
                       [&suspects](int32_t other) { return suspects[static_cast<size_t>(other)]; });
}

// Only places in region (those with a bad seam and their neighbours, where
// every fix happens) can be mostly bad.
std::vector<bool> MostlyBadPlaces(const Layout& layout, const std::vector<bool>& region) {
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

bool IsSquare(const TileEdges& edges) {
    return edges.width == edges.height;
}

// Turns tiles back, best gain first, while a turn makes a mostly bad tile fit
// every neighbour that is not itself under suspicion.
// Marks every place within two steps of a changed place: those whose fit,
// or whose neighbours' suspicion, a change can alter.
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

void FindTurns(Layout& layout, const std::vector<bool>& region) {
    struct Candidate {
        int32_t place = -1;
        TileTurn turn = TileTurn::None;
        int32_t gain = 0;
        double score = 0;
    };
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
                if (!look[static_cast<size_t>(place)]) {
                    continue;
                }
                Candidate& mine = best[static_cast<size_t>(place)];
                mine = {};
                if (!suspects[static_cast<size_t>(place)] ||
                    layout.turn[static_cast<size_t>(place)] != TileTurn::None) {
                    continue;
                }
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
                    if (gain > mine.gain || (gain == mine.gain && score < mine.score)) {
                        mine = {place, turn, gain, score};
                    }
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
        // Best gain first; a turn next to one made in this round waits for
        // the next round, which sees it.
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
        stale = NearChanges(layout, changed);
    }
}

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

// Exchanges pairs of mostly bad tiles, best gain first, while both fit the
// other's place (apart from neighbours under suspicion).
void FindSwaps(Layout& layout, const std::vector<bool>& region,
               std::vector<std::pair<int32_t, int32_t>>& swaps) {
    std::vector<bool> swapped(TILE_COUNT, false);
    int64_t trials = 0;
    while (!StopRequested()) {
        const std::vector<bool> suspects = MostlyBadPlaces(layout, region);
        std::vector<int32_t> places;
        for (int32_t place = 0; place < TILE_COUNT; ++place) {
            if (suspects[static_cast<size_t>(place)] && !swapped[static_cast<size_t>(place)] &&
                layout.turn[static_cast<size_t>(place)] == TileTurn::None) {
                places.push_back(place);
            }
        }
        std::vector<SideMeans> own;
        std::vector<SideMeans> facing;
        std::vector<int32_t> badBefore;
        for (int32_t place : places) {
            own.push_back(TileSideMeans(EdgesAt(layout, place)));
            facing.push_back(FacingMeans(layout, place));
            badBefore.push_back(BadSeams(FitOf(layout, place, EdgesAt(layout, place))));
        }
        struct Pair {
            int32_t a;
            int32_t b;
            int32_t gain;
            double score;
        };
        std::vector<Pair> found;
        for (size_t i = 0; i < places.size() && !StopRequested(); ++i) {
            for (size_t j = i + 1; j < places.size(); ++j) {
                // Neighbours face each other's wrong tile now: no cheap look.
                const bool neighbours =
                    std::any_of(layout.neighbours[static_cast<size_t>(places[i])].begin(),
                                layout.neighbours[static_cast<size_t>(places[i])].end(),
                                [&](const TileNeighbour& n) { return n.tile == places[j]; });
                if ((!neighbours &&
                     (!MeansClose(own[i], facing[j]) || !MeansClose(own[j], facing[i]))) ||
                    trials >= SWAP_TRIALS_MAX) {
                    continue;
                }
                ++trials;
                const int32_t a = places[i];
                const int32_t b = places[j];
                const int32_t tileA = layout.occupant[static_cast<size_t>(a)];
                const int32_t tileB = layout.occupant[static_cast<size_t>(b)];
                SetPlace(layout, a, tileB, TileTurn::None);
                SetPlace(layout, b, tileA, TileTurn::None);
                const PlaceFit fitA = FitOf(layout, a, EdgesAt(layout, a));
                const PlaceFit fitB = FitOf(layout, b, EdgesAt(layout, b));
                const int32_t gain = badBefore[i] + badBefore[j] - BadSeams(fitA) - BadSeams(fitB);
                // Neighbours that fit each other's places fit each other too.
                const bool apart = std::find(fitA.badNeighbours.begin(), fitA.badNeighbours.end(),
                                             b) == fitA.badNeighbours.end();
                if (gain >= 2 && apart && FitsBesides(fitA, suspects) &&
                    FitsBesides(fitB, suspects)) {
                    found.push_back({a, b, gain, TotalScore(fitA) + TotalScore(fitB)});
                }
                SetPlace(layout, a, tileA, TileTurn::None);
                SetPlace(layout, b, tileB, TileTurn::None);
            }
        }
        if (found.empty()) {
            return;
        }
        // Best gain first; an exchange next to one made in this round waits
        // for the next round, which sees it.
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
}

SeamScore ScoreOfSeam(int32_t place, const TileNeighbour& n, const TileEdges& mine,
                      const TileEdges& theirs) {
    const Measure m = MeasureSeam(mine, n, theirs);
    SeamScore seam;
    seam.tile = place;
    seam.other = n.tile;
    seam.side = n.side;
    seam.across = m.across;
    seam.inside = m.inside;
    seam.score = ScoreOf(m.across, m.inside);
    seam.bad = IsBad(m.across, m.inside);
    return seam;
}

// Every seam once, from the place whose east or south side it is; with
// only, just the seams with a place in it.
std::vector<SeamScore> ScoreSeams(const Layout& layout, const std::vector<bool>* only = nullptr) {
    std::vector<std::vector<SeamScore>> byPlace(TILE_COUNT);
    ForEachRun([&](int32_t first, int32_t last) {
        for (int32_t place = first; place < last; ++place) {
            if (!Present(layout, place)) {
                continue;
            }
            for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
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

// The first look at every seam, row by row from the north, keeping only two
// rows of edges at a time: the rows are cut into one run per core, and each
// run reads the row after its last too, for the seams across. Fills
// layout.readable and seams by place; progress is told on the calling thread.
void ScanRows(const TileRegistry& registry, Layout& layout,
              std::vector<std::vector<SeamScore>>& byPlace, SeamCheck& check,
              const ProgressFunction& progress) {
    std::vector<char> unreadable(TILE_COUNT, 0);
    std::atomic<int32_t> done{0};
    std::atomic<bool> stopped{false};
    const std::thread::id caller = std::this_thread::get_id();
    const auto scan = [&](int32_t firstRow, int32_t lastRow) {
        std::vector<uint8_t> image(TILE_IMAGE_BYTES);
        TileImageReader reader;
        // Edges of the row before and of this row, by tile - RowFirstTile.
        // Reused from row to row, so that their memory is too.
        std::vector<TileEdges> above(64);
        std::vector<TileEdges> here(64);
        std::vector<char> aboveRead(64, 0);
        std::vector<char> hereRead(64, 0);
        for (int32_t row = firstRow; row <= lastRow && row < ROW_COUNT && !stopped; ++row) {
            const bool own = row < lastRow; // the row after the run is read for its seams only
            const int32_t first = RowFirstTile[row];
            std::fill(hereRead.begin(), hereRead.end(), 0);
            for (int32_t k = 0; k < TilesPerRow[row]; ++k) {
                if (StopRequested()) {
                    stopped = true;
                    return;
                }
                const int32_t tile = first + k;
                const TileSlot& slot = registry.slots[static_cast<size_t>(tile)];
                if (!slot.loaded()) {
                    continue;
                }
                const bool read = ReadTileImage(reader, slot, image.data());
                if (read) {
                    ReadTileEdgesInto(image.data(), EDGE_DEPTH, here[static_cast<size_t>(k)],
                                      EdgeLines::Compared);
                    hereRead[static_cast<size_t>(k)] = 1;
                }
                if (own) { // only the row's own run writes its flags
                    (read ? layout.readable : unreadable)[static_cast<size_t>(tile)] = 1;
                }
                if (own) {
                    const int32_t count = ++done;
                    if (std::this_thread::get_id() == caller) {
                        ReportProgress(progress, count, TILE_COUNT);
                    }
                }
            }
            // The edges of a tile of row r, or null when it was not read.
            const auto edgesOf = [&](const std::vector<TileEdges>& edges,
                                     const std::vector<char>& read, int32_t r,
                                     int32_t tile) -> const TileEdges* {
                const auto k = static_cast<size_t>(tile - RowFirstTile[r]);
                return read[k] ? &edges[k] : nullptr;
            };
            for (int32_t k = 0; k < TilesPerRow[row]; ++k) {
                const int32_t tile = first + k;
                const TileEdges* mine = edgesOf(here, hereRead, row, tile);
                if (!mine) {
                    continue;
                }
                for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(tile)]) {
                    if (n.side == TileSide::East && own) {
                        const TileEdges* theirs = edgesOf(here, hereRead, row, n.tile);
                        if (theirs) {
                            byPlace[static_cast<size_t>(tile)].push_back(
                                ScoreOfSeam(tile, n, *mine, *theirs));
                        }
                    }
                    // The seams of the row above, across to this row.
                    if (n.side == TileSide::North && row > firstRow) {
                        const TileEdges* theirs = edgesOf(above, aboveRead, row - 1, n.tile);
                        if (theirs) {
                            const TileNeighbour back = {tile, TileSide::South, n.otherSpan, n.span};
                            byPlace[static_cast<size_t>(n.tile)].push_back(
                                ScoreOfSeam(n.tile, back, *theirs, *mine));
                        }
                    }
                }
            }
            std::swap(aboveRead, hereRead);
            std::swap(above, here);
        }
    };
    // Runs of rows with about as many tiles each.
    const int32_t runs =
        static_cast<int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<int32_t> starts = {0};
    int32_t tiles = 0;
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        tiles += TilesPerRow[row];
        if (tiles * runs >= TILE_COUNT * static_cast<int32_t>(starts.size()) &&
            row + 1 < ROW_COUNT) {
            starts.push_back(row + 1);
        }
    }
    starts.push_back(ROW_COUNT);
    // The last run, and those that found no thread, on this one.
    const auto run = [&](size_t k) { scan(starts[k], starts[k + 1]); };
    std::vector<std::thread> threads;
    for (size_t k = StartThreads(threads, starts.size() - 2, run); k + 1 < starts.size(); ++k) {
        run(k);
    }
    JoinThreads(threads);
    check.stopped = stopped || StopRequested();
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (unreadable[static_cast<size_t>(tile)]) {
            check.unreadable.push_back(tile);
            layout.readable[static_cast<size_t>(tile)] = 0;
        } else if (layout.readable[static_cast<size_t>(tile)]) {
            ++check.tilesChecked;
        }
    }
}

// Reads the edges of the tiles the diagnosis looks at. A tile that cannot be
// read now (its file changed since the scan) is taken as absent.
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

} // namespace

const char* SeamFindingKindName(SeamFindingKind kind) {
    switch (kind) {
    case SeamFindingKind::Orientation:
        return "orientation";
    case SeamFindingKind::Swapped:
        return "swapped";
    case SeamFindingKind::Colour:
        return "colour";
    case SeamFindingKind::Seam:
        break;
    }
    return "seam";
}

std::string SeamFindingText(const SeamFinding& finding) {
    char text[160];
    switch (finding.kind) {
    case SeamFindingKind::Orientation:
        std::snprintf(text, sizeof text, "tile %04d: fits its neighbours when %s",
                      static_cast<int>(finding.tile), TileTurnWords(finding.turn));
        break;
    case SeamFindingKind::Swapped:
        std::snprintf(text, sizeof text, "tiles %04d and %04d fit each other's places",
                      static_cast<int>(finding.tile), static_cast<int>(finding.other));
        break;
    case SeamFindingKind::Colour:
        std::snprintf(text, sizeof text, "tile %04d: colours differ from its neighbours",
                      static_cast<int>(finding.tile));
        break;
    case SeamFindingKind::Seam:
        std::snprintf(text, sizeof text, "tiles %04d and %04d: edge does not match (score %.1f)",
                      static_cast<int>(finding.tile), static_cast<int>(finding.other),
                      finding.score);
        break;
    }
    return text;
}

SeamCheck CheckSeams(const TileRegistry& registry, const ProgressFunction& progress) {
    SeamCheck check;
    Layout layout;
    layout.edges.resize(TILE_COUNT);
    layout.occupant.resize(TILE_COUNT);
    layout.turn.assign(TILE_COUNT, TileTurn::None);
    layout.turned.resize(TILE_COUNT);
    layout.neighbours.resize(TILE_COUNT);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        layout.occupant[static_cast<size_t>(tile)] = tile;
        layout.neighbours[static_cast<size_t>(tile)] = TileNeighbours(tile);
    }
    layout.readable.assign(TILE_COUNT, 0);
    std::vector<std::vector<SeamScore>> byPlace(TILE_COUNT);
    ScanRows(registry, layout, byPlace, check, progress);
    if (check.stopped) {
        return check;
    }
    for (const std::vector<SeamScore>& place : byPlace) {
        check.seams.insert(check.seams.end(), place.begin(), place.end());
    }
    if (std::none_of(check.seams.begin(), check.seams.end(),
                     [](const SeamScore& seam) { return seam.bad; })) {
        return check;
    }

    // Only around the bad seams can a fix help; their tiles and the tiles
    // around them are read again, whole strips kept this time.
    std::vector<bool> region(TILE_COUNT, false);
    for (const SeamScore& seam : check.seams) {
        if (seam.bad) {
            for (int32_t place : {seam.tile, seam.other}) {
                region[static_cast<size_t>(place)] = true;
                for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
                    region[static_cast<size_t>(n.tile)] = true;
                }
            }
        }
    }
    std::vector<bool> wanted = region;
    for (int32_t place = 0; place < TILE_COUNT; ++place) {
        if (region[static_cast<size_t>(place)]) {
            for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
                wanted[static_cast<size_t>(n.tile)] = true;
            }
        }
    }
    ReadEdgesOf(registry, wanted, layout);
    FindTurns(layout, region);
    std::vector<std::pair<int32_t, int32_t>> swaps;
    FindSwaps(layout, region, swaps);
    if (StopRequested()) {
        check.stopped = true;
        return check;
    }
    for (int32_t place = 0; place < TILE_COUNT; ++place) {
        const TileTurn turn = layout.turn[static_cast<size_t>(place)];
        if (turn != TileTurn::None) {
            check.findings.push_back(
                {SeamFindingKind::Orientation, place, -1, turn, TileSide::North, 0});
        }
    }
    std::sort(swaps.begin(), swaps.end());
    for (const auto& [a, b] : swaps) {
        check.findings.push_back(
            {SeamFindingKind::Swapped, a, b, TileTurn::None, TileSide::North, 0});
    }
    for (const SeamScore& seam : ScoreSeams(layout, &region)) {
        if (seam.bad) {
            check.findings.push_back({SeamFindingKind::Seam, std::min(seam.tile, seam.other),
                                      std::max(seam.tile, seam.other), TileTurn::None,
                                      seam.tile < seam.other ? seam.side : OppositeSide(seam.side),
                                      seam.score});
        }
    }
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const SeamFinding& a, const SeamFinding& b) {
                         if (a.kind != b.kind) {
                             return a.kind < b.kind;
                         }
                         return a.tile != b.tile ? a.tile < b.tile : a.other < b.other;
                     });
    return check;
}

std::vector<int32_t> TilesWithFindings(const SeamCheck& check) {
    std::vector<int32_t> tiles;
    for (const SeamFinding& finding : check.findings) {
        tiles.push_back(finding.tile);
        if (finding.other >= 0) {
            tiles.push_back(finding.other);
        }
    }
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return tiles;
}

std::vector<int32_t> ColourTiles(const SeamCheck& check) {
    std::vector<int32_t> tiles;
    for (const SeamFinding& finding : check.findings) {
        if (finding.kind == SeamFindingKind::Colour) {
            tiles.push_back(finding.tile);
        }
    }
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return tiles;
}
