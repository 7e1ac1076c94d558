// Repairing a tile set from its seam check (planet/seam_check.h): every tile
// found turned or mirrored is turned back and every pair of tiles found in
// each other's places is exchanged, losslessly (DXT1 blocks moved and their
// indices permuted, never decoded and encoded again), so that a repaired tile
// is bit for bit the tile as it was before an image editor turned it. Bad
// seams that neither explains are left as they are and counted.
//
// The repaired set is a new set, written by the window program's own save
// with every tile active, all or nothing, as pack and make write it: never
// over the set being repaired (however its path is spelt or linked), over an
// existing set only when forced, and nothing half-written stays on failure.
// The set being repaired must be whole, as pack wants a set it packs: a save
// of it that was cut short is finished or undone first, and a texture file
// that ends before its last image fails the repair.
#pragma once

#include "tileset/progress.h"
#include "tileset/set_commit.h"

#include <cstdint>
#include <string>
#include <vector>

struct RepairOptions {
    bool force = false; // replace an existing set at the output
    ProgressFunction progress;
    SaveFileOps ops; // how files are made and written: the save's, and the staging file's
};

enum class RepairStatus {
    Repaired,
    NothingToRepair, // no tile is turned or in another's place: nothing was written
    BadOutput,       // the output path does not end in ".bin"
    SameAsInput,     // the output names a file of the set being repaired
    Exists,          // the output set exists and force was not given
    CannotRead,      // the set cannot be read whole (message says why)
    Stopped,         // StopRequested(): nothing was written
    Failed,          // writing failed (message names the file and the cause)
};

struct RepairResult {
    RepairStatus status = RepairStatus::Failed;
    std::string message;     // why it failed, for people; empty otherwise
    std::string description; // the description file written (or that would have been)
    int32_t turned = 0;      // tiles turned back
    int32_t swapped = 0;     // pairs of tiles exchanged
    int32_t seamsLeft = 0;   // bad seams that no turn or exchange explains, left as they are
    int32_t written = 0;     // tiles in the repaired set
    // Tiles of the set not written: every block three-colour, which a set
    // does not keep (as the window program's Save leaves them out).
    std::vector<int32_t> transparentOnly;
};

// Checks the set inPath (a description file; its texture file beside it) and
// writes the repaired set outPath (ending in ".bin"; the files are its base +
// "bin" and + "tex"). progress hears of the check and of the save.
RepairResult RepairTileSet(const std::string& inPath, const std::string& outPath,
                           const RepairOptions& options = {});
