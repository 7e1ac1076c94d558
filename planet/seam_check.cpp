/*
 * Compares the edges of neighbouring tiles in a registry and turns the mismatches into an ordered
 * list of findings. A first scan scores the seams; when some are bad, edge strips are read again
 * around them and explanations are tried in a fixed order: turns, swaps, colours, then plain
 * seams. One seams::Layout passes through these steps and carries the neighbours, the edges read
 * and the turns found, so the order of calls matters. The remaining functions word the findings
 * and gather the tile numbers they name.
 */
#include "planet/seam_check.h"

#include "fileio/stop_request.h"
#include "planet/seam_layout.h"

#include <algorithm>
#include <cstdio>

namespace {

// The places with a bad seam and their neighbours: where every fix happens.
std::vector<bool> AroundBadSeams(const seams::Layout& layout, const std::vector<SeamScore>& seams) {
    std::vector<bool> region(TILE_COUNT, false);
    for (const SeamScore& seam : seams) {
        // A bad score does not tell which of the two tiles is at fault, so both ends go in, each
        // with its own neighbours.
        if (seam.bad) {
            for (int32_t place : {seam.tile, seam.other}) {
                region[static_cast<size_t>(place)] = true;
                for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
                    region[static_cast<size_t>(n.tile)] = true;
                }
            }
        }
    }
    return region;
}

// region and the neighbours of its places: the tiles whose edges a fix in
// region is judged with.
std::vector<bool> Widened(const seams::Layout& layout, const std::vector<bool>& region) {
    // Marks go into a copy while the loop tests region itself; testing the copy would let a newly
    // marked tile spread further, and the result would grow by more than one ring.
    std::vector<bool> wanted = region;
    for (int32_t place = 0; place < TILE_COUNT; ++place) {
        if (region[static_cast<size_t>(place)]) {
            for (const TileNeighbour& n : layout.neighbours[static_cast<size_t>(place)]) {
                wanted[static_cast<size_t>(n.tile)] = true;
            }
        }
    }
    return wanted;
}

// Turns are read from the layout, where any value but None is a finding; swaps arrive as pairs,
// taken by value so that they can be sorted here.
void AddTurnsAndSwaps(const seams::Layout& layout, std::vector<std::pair<int32_t, int32_t>> swaps,
                      std::vector<SeamFinding>& findings) {
    for (int32_t place = 0; place < TILE_COUNT; ++place) {
        const TileTurn turn = layout.turn[static_cast<size_t>(place)];
        if (turn != TileTurn::None) {
            findings.push_back({SeamFindingKind::Orientation, place, -1, turn, TileSide::North, 0});
        }
    }
    std::sort(swaps.begin(), swaps.end());
    for (const auto& [a, b] : swaps) {
        findings.push_back({SeamFindingKind::Swapped, a, b, TileTurn::None, TileSide::North, 0});
    }
}

// The bad seams left unexplained, each from its lower tile: those of no
// colour place.
void AddSeamsLeft(const std::vector<SeamScore>& seams, const std::vector<bool>& coloured,
                  std::vector<SeamFinding>& findings) {
    for (const SeamScore& seam : seams) {
        // One coloured end is enough to drop the seam, since the Colour finding already accounts
        // for it.
        if (seam.bad && !coloured[static_cast<size_t>(seam.tile)] &&
            !coloured[static_cast<size_t>(seam.other)]) {
            // When the numbers change places the side must be flipped too, as it is seen from the
            // finding's tile: a seam held as tile 11 with other 0 becomes 0 with 11, its side now
            // the one seen from 0.
            findings.push_back({SeamFindingKind::Seam, std::min(seam.tile, seam.other),
                                std::max(seam.tile, seam.other), TileTurn::None,
                                seam.tile < seam.other ? seam.side : OppositeSide(seam.side),
                                seam.score});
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
        // Leaves the switch for the return below, which also gives the function a result after the
        // last case.
        break;
    }
    return "seam";
}

// Numbers are padded to four digits, so tile 570 reads "0570", and a score of 7.42 reads "7.4".
// The tests compare these texts word for word.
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
    seams::Layout layout = seams::NewLayout();
    seams::ScanSeams(registry, layout, check, progress);
    // The scores, counts and unreadable tiles of the scan are returned even so; only the findings
    // stay empty.
    if (check.stopped || std::none_of(check.seams.begin(), check.seams.end(),
                                      [](const SeamScore& seam) { return seam.bad; })) {
        return check;
    }
    // Only around the bad seams can a fix help; their tiles and the tiles
    // around them are read again, whole strips kept this time.
    const std::vector<bool> region = AroundBadSeams(layout, check.seams);
    // One ring more than region, because a tile at the rim of region can only be judged against
    // the edges of the tiles outside it.
    const std::vector<bool> wanted = Widened(layout, region);
    seams::ReadEdgesOf(registry, wanted, layout);
    seams::FindTurns(layout, region);
    std::vector<std::pair<int32_t, int32_t>> swaps;
    seams::FindSwaps(layout, region, swaps);
    // Nothing has been added to the findings yet, so a stop here returns the scan's scores with an
    // empty list.
    if (StopRequested()) {
        check.stopped = true;
        return check;
    }
    AddTurnsAndSwaps(layout, swaps, check.findings);
    // Scored anew, within region only, now that turns and swaps are known; check.seams keeps the
    // scores of the first scan.
    const std::vector<SeamScore> left = seams::ScoreSeams(layout, &region);
    if (std::any_of(left.begin(), left.end(), [](const SeamScore& seam) { return seam.bad; })) {
        // A patch of tiles in other colours is judged by the ring of tiles
        // around it: two rings more than the turns and swaps need.
        std::vector<bool> further = Widened(layout, Widened(layout, wanted));
        // Leaves just the two new rings, as the strips of the tiles in wanted were read above.
        for (size_t tile = 0; tile < further.size(); ++tile) {
            further[tile] = further[tile] && !wanted[tile];
        }
        seams::ReadEdgesOf(registry, further, layout);
    }
    // The result marks the places explained by colour, which AddSeamsLeft needs in order to pass
    // over their seams.
    const std::vector<bool> coloured = seams::FindColours(layout, left, check.findings);
    AddSeamsLeft(left, coloured, check.findings);
    // Kinds compare by their order in the enum, so moving an enumerator would change the order of
    // the report. Within a kind, seam 569 with 570 comes before 570 with 571, and 570 with 571
    // before 570 with 634.
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const SeamFinding& a, const SeamFinding& b) {
                         if (a.kind != b.kind) {
                             return a.kind < b.kind;
                         }
                         return a.tile != b.tile ? a.tile < b.tile : a.other < b.other;
                     });
    return check;
}

// Sorting comes first because std::unique drops only adjacent repeats: seams 569 with 570 and 570
// with 571 gather 569, 570, 570, 571 and leave 569, 570, 571.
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

// Takes only the finding's own tile, as a Colour finding names no second one.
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
