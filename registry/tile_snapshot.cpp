#include "registry/tile_snapshot.h"

namespace {

bool SameSlot(const TileSlot& a, const TileSlot& b) {
    return a.path == b.path && a.chunkIndex == b.chunkIndex && a.active == b.active &&
           a.test == b.test;
}

} // namespace

void TakeTileSnapshot(TileSnapshot& snapshot, const TileRegistry& registry) {
    // Assigning slot by slot reuses the snapshot's string buffers.
    snapshot.slots = registry.slots;
}

bool TilesDiffer(const TileSnapshot& snapshot, const TileRegistry& registry) {
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (!SameSlot(snapshot.slots[tile], registry.slots[tile])) {
            return true;
        }
    }
    return false;
}
