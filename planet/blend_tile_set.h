// Blending a tile set's tiles into their neighbours (planet/tile_blend.h):
// the chosen tiles, or by default those the seam check finds differing in
// colour from their neighbours, are blended, and the result is a new set in
// which every other tile is bit for bit the tile it was (its bytes copied,
// never decoded and encoded again).
//
// The new set is written as repair writes it (planet/seam_repair.h): by the
// window program's own save with every tile active, all or nothing; never
// over the set being blended (however its path is spelt or linked), over an
// existing set only when forced, nothing half-written on failure or stop.
// The set being blended must be whole, as repair wants it. With nothing to
// blend nothing is written.
#pragma once

#include "tileset/progress.h"
#include "tileset/set_commit.h"

#include <cstdint>
#include <string>
#include <vector>

struct BlendSetOptions {
    bool force = false;         // replace an existing set at the output
    std::vector<int32_t> tiles; // the tiles to blend; empty: the seam check's colour tiles
    ProgressFunction progress;
    SaveFileOps ops; // how files are made and written: the save's, and the staging file's
};

enum class BlendSetStatus {
    Blended,
    NothingToBlend,        // no chosen tile is in the set: nothing was written
    NothingToBlendAgainst, // no chosen tile has a readable neighbour outside the chosen ones
                           // (a patch covering the set): nothing was written
    BadOutput,             // the output path does not end in ".bin"
    SameAsInput,           // the output names a file of the set being blended
    Exists,                // the output set exists and force was not given
    CannotRead,            // the set cannot be read whole (message says why)
    Stopped,               // StopRequested(): nothing was written
    Failed,                // writing failed (message names the file and the cause)
};

struct BlendSetResult {
    BlendSetStatus status = BlendSetStatus::Failed;
    std::string message;             // why it failed, for people; empty otherwise
    std::string description;         // the description file written (or that would have been)
    int32_t tiles = 0;               // tiles blended
    int32_t regions = 0;             // groups of touching tiles solved together
    std::vector<int32_t> notInSet;   // chosen tiles the set does not hold
    std::vector<int32_t> unreadable; // chosen tiles and neighbours whose image could not be
                                     // read: left as they are
    std::vector<int32_t> alone;      // chosen tiles with nothing to blend against: left as they are
    std::vector<int32_t>
        otherShape;         // chosen tiles whose picture is not 256 x 256: left as they are
    bool allChosen = false; // NothingToBlendAgainst: every tile of the set was chosen
    int32_t written = 0;    // tiles in the new set
    std::vector<int32_t> transparentOnly; // tiles not written: every block three-colour
};

// Blends the set inPath (a description file; its texture file beside it) into
// the new set outPath (ending in ".bin"; the files are its base + "bin" and +
// "tex"). progress hears of the check, the blend and the save.
BlendSetResult BlendTileSet(const std::string& inPath, const std::string& outPath,
                            const BlendSetOptions& options = {});
