// Test helper: recounts the registry's slots and checks the invariants that
// every registry operation keeps (counts match the slots, only loaded slots are
// active, empty slots have chunk index 0, no chunk index is negative).
#pragma once

#include "registry/tile_registry.h"

#include <gtest/gtest.h>

#include <cstdint>

inline ::testing::AssertionResult RegistryConsistent(const TileRegistry& registry) {
    int32_t loaded = 0;
    int32_t active = 0;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& slot = registry.slots[tile];
        loaded += slot.loaded() ? 1 : 0;
        active += slot.active ? 1 : 0;
        if (slot.active && !slot.loaded()) {
            return ::testing::AssertionFailure() << "empty slot " << tile << " is active";
        }
        if (!slot.loaded() && slot.chunkIndex != 0) {
            return ::testing::AssertionFailure() << "empty slot " << tile << " has a chunk";
        }
        if (slot.chunkIndex < 0) {
            return ::testing::AssertionFailure() << "slot " << tile << " has a negative chunk";
        }
    }
    if (loaded != registry.loadedCount || active != registry.activeCount) {
        return ::testing::AssertionFailure()
               << "counted " << loaded << " loaded / " << active << " active, registry says "
               << registry.loadedCount << " / " << registry.activeCount;
    }
    if (registry.tileSetName.size() > TILE_SET_NAME_MAX) {
        return ::testing::AssertionFailure() << "tile set name too long";
    }
    return ::testing::AssertionSuccess();
}

// Fills a slot directly, the way a tile set load does, keeping the counts.
inline void LoadSlot(TileRegistry& registry, int32_t tile, const char* path, bool active,
                     int32_t chunkIndex = 0) {
    TileSlot& slot = registry.slots[tile];
    if (!slot.loaded()) {
        ++registry.loadedCount;
    }
    registry.activeCount += static_cast<int32_t>(active) - static_cast<int32_t>(slot.active);
    slot.path = path;
    slot.chunkIndex = chunkIndex;
    slot.active = active;
}
