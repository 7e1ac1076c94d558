#include "registry/tile_registry.h"

#include "fileio/temporary_names.h"

TileRegistry Registry;

namespace {

// Empties a slot's file part; the caller settles the counts and the test flag.
void EmptySlot(TileSlot& slot) {
    std::string().swap(slot.path); // releases the buffer, not only the text
    slot.chunkIndex = 0;
    slot.active = false;
    slot.stamped = false;
    slot.stamp = FileStamp{};
}

} // namespace

std::string CutTileSetName(std::string_view text) {
    return std::string(CutTitle(text, TILE_SET_NAME_MAX));
}

void ResetRegistry(TileRegistry& registry) {
    for (TileSlot& slot : registry.slots) {
        EmptySlot(slot);
        slot.test = false;
    }
    registry.loadedCount = 0;
    registry.activeCount = 0;
    registry.tileSetName.clear();
}

RemoveResult RemoveTile(TileRegistry& registry, int32_t tile) {
    if (!IsValidTile(tile)) {
        return RemoveResult::InvalidIndex;
    }
    TileSlot& slot = registry.slots[tile];
    if (!slot.loaded()) {
        return RemoveResult::AlreadyEmpty;
    }
    if (slot.active) {
        --registry.activeCount;
    }
    EmptySlot(slot);
    slot.test = false;
    // The name belongs to the tiles: it goes with the last one.
    if (--registry.loadedCount == 0) {
        registry.tileSetName.clear();
    }
    return RemoveResult::Emptied;
}

void ActivateAll(TileRegistry& registry) {
    for (TileSlot& slot : registry.slots) {
        if (slot.loaded() && !slot.active) {
            slot.active = true;
            ++registry.activeCount;
        }
    }
}

void DeactivateAll(TileRegistry& registry) {
    for (TileSlot& slot : registry.slots) {
        if (slot.loaded() && slot.active) {
            slot.active = false;
            --registry.activeCount;
        }
    }
}

void DeleteAll(TileRegistry& registry) {
    // Test flags and the tile set name stay: a set loaded next shows its tested
    // tiles again, and the dialogs keep offering the old name.
    for (TileSlot& slot : registry.slots) {
        if (slot.loaded()) {
            EmptySlot(slot);
        }
    }
    registry.loadedCount = 0;
    registry.activeCount = 0;
}

void ToggleTileActive(TileRegistry& registry, int32_t tile) {
    if (!IsValidTile(tile) || !registry.slots[tile].loaded()) {
        return;
    }
    TileSlot& slot = registry.slots[tile];
    slot.active = !slot.active;
    registry.activeCount += slot.active ? 1 : -1;
}
