#include "registry/tile_snapshot.h"

void TakeTileSnapshot(TileSnapshot& snapshot, const TileRegistry& registry) {
    // Assigning slot by slot reuses the snapshot's string buffers.
    snapshot.slots = registry.slots;
}

bool TilesDiffer(const TileSnapshot& snapshot, const TileRegistry& registry) {
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (snapshot.slots[tile] != registry.slots[tile]) {
            return true;
        }
    }
    return false;
}
