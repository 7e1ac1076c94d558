// The seam check: does every tile continue its neighbours' edges? For every
// pair of loaded tiles that share an edge, the lines on both sides of the edge
// are compared with how much neighbouring lines differ inside the two tiles,
// so busy and smooth textures are judged alike; a seam whose two sides differ
// by less than an absolute floor never counts, so flat ocean, ice and
// transparent pixels are never blamed. Then the bad seams are explained:
// first tiles that fit when turned or mirrored, then pairs of tiles that fit
// each other's places, then tiles (alone or as a patch) whose colours differ
// from their neighbours' by a gain and offset per channel; whatever is left is
// reported seam by seam. Tiles whose
// image cannot be read are skipped, as if absent.
#pragma once

#include "grid/tile_neighbours.h"
#include "registry/tile_registry.h"
#include "texture/tile_turn.h"
#include "tileset/progress.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A seam is bad when its score is above this (and its lines differ by more
// than the floor below).
constexpr double SEAM_SCORE_LIMIT = 2.5;
// Mean difference per channel (0..255) across a seam below which it is never bad.
constexpr double SEAM_DIFFERENCE_FLOOR = 6.0;

enum class SeamFindingKind {
    Orientation, // tile fits its neighbours when turned by turn
    Swapped,     // tile and other fit each other's places
    Colour,      // tile fits once its channels take gain and offset (alone or with its patch)
    Seam,        // the edge between tile and other (on tile's side `side`) does not match
};

// "orientation", "swapped", "colour", "seam": verify's names.
const char* SeamFindingKindName(SeamFindingKind kind);

struct SeamFinding {
    SeamFindingKind kind = SeamFindingKind::Seam;
    int32_t tile = -1;
    int32_t other = -1;              // Swapped, Seam; -1 for Orientation
    TileTurn turn = TileTurn::None;  // Orientation
    TileSide side = TileSide::North; // Seam: where other lies, seen from tile
    double score = 0;                // Seam
    // Colour: the tile's channel c (R, G, B, 0..255) is about gain[c] * its
    // neighbours' + offset[c]; fitted on the edge lines of the tile, or of
    // the ring around its patch.
    std::array<double, 3> gain{1, 1, 1};
    std::array<double, 3> offset{0, 0, 0};
};

// As verify words it: "tile 0123: fits its neighbours when turned 180°",
// "tiles 0123 and 0456 fit each other's places", "tiles 0123 and 0124: edge
// does not match (score 7.4)".
std::string SeamFindingText(const SeamFinding& finding);

// One compared seam, from the tile whose side it is (each seam once).
struct SeamScore {
    int32_t tile = -1;
    int32_t other = -1;
    TileSide side = TileSide::North;
    double across = 0; // mean difference per channel between the two edge lines
    double inside = 0; // mean difference per channel between neighbouring lines inside
    double score = 0;  // across / inside, inside taken as at least 1
    bool bad = false;
};

struct SeamCheck {
    // Orientation findings first, then Swapped, then Colour, then Seam; each by tile.
    std::vector<SeamFinding> findings;
    std::vector<SeamScore> seams;    // every seam compared, as the tiles stand
    std::vector<int32_t> unreadable; // loaded tiles whose image could not be read
    int32_t tilesChecked = 0;        // loaded tiles read
    bool stopped = false;            // StopRequested(): findings are unfinished
};

// Checks the loaded slots of registry. progress hears of every tile read.
SeamCheck CheckSeams(const TileRegistry& registry, const ProgressFunction& progress = {});

// Every tile named by a finding (tile and other), ascending, each once.
std::vector<int32_t> TilesWithFindings(const SeamCheck& check);

// The tiles of the Colour findings, ascending, each once.
std::vector<int32_t> ColourTiles(const SeamCheck& check);
