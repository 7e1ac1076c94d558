// The tiles as they were when they last matched the files on disk: every
// slot's file, chunk index and active and test flags. Closing the window
// compares the registry with it to tell whether there is anything to save.
// Only the slots count: the counts follow from them, and the tile set name
// changes only together with them.
#pragma once

#include "registry/tile_registry.h"

#include <array>

struct TileSnapshot {
    std::array<TileSlot, TILE_COUNT> slots;
};

// Copies every slot of the registry into the snapshot.
void TakeTileSnapshot(TileSnapshot& snapshot, const TileRegistry& registry);

// True when any slot's path, chunk index, active or test flag differs from the
// snapshot. A registry brought back to the snapshot's state (a tile toggled
// twice) does not differ.
bool TilesDiffer(const TileSnapshot& snapshot, const TileRegistry& registry);
