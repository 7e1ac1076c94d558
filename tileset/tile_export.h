// Exporting a tile: a slot's image copied out to a tile file of its own.
#pragma once

#include "registry/tile_registry.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ExportResult {
    Exported,
    CannotRead,       // bad index, empty slot, or its image cannot be read
    CannotWrite,      // the destination cannot be replaced or written
    HoldsLoadedTiles, // the destination is a file that a loaded slot reads from
    HeldForUndo,      // the destination is a file that only a slot of ExportGuard::undoSlots reads
};

// A tile set's two files, as a set was loaded or saved.
struct SetFilePair {
    std::string description;
    std::string texture;
};

// What an export must leave alone besides the files the registry's slots read.
struct ExportGuard {
    // The slots that Undo or Redo can bring back: their files are in use too.
    std::vector<const TileSlot*> undoSlots;
    // Sets that tiles were loaded from or saved to: a set's description file
    // is in use while a slot (the registry's, or one of undoSlots) reads its
    // texture file, as loading the set again needs it.
    std::vector<SetFilePair> sets;
};

struct ExportOutcome {
    ExportResult result = ExportResult::CannotRead;
    // Why, naming the file and the cause: "P is in use by loaded tiles", "P is
    // in use by a step that Undo or Redo can bring back", "cannot write P:
    // the disk is full"; empty when exported.
    std::string message;
};

// Writes the tile's 32896-byte image to destination, replacing any file there.
// A destination that any loaded slot reads from (compared by file identity, so
// another spelling or a link of that file counts too) is refused: writing it
// would change the images of those slots. So is one that a slot of
// guard.undoSlots reads, or the description file of a set of guard.sets whose
// texture such a slot reads. The image is read whole first; the copy is
// written under a temporary name beside the destination (created
// exclusively, so no file of the user's is overwritten), flushed, and renamed
// over it. On any result but Exported no file is left behind and an old
// destination file is as it was.
ExportOutcome ExportTileImageGuarded(const TileRegistry& registry, int32_t tile,
                                     const std::string& destination, const ExportGuard& guard);

// The same with nothing to guard but the registry's slots.
ExportResult ExportTileImage(const TileRegistry& registry, int32_t tile,
                             const std::string& destination);
