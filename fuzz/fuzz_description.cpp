// Loading a description file "<set>_tile.bin" of any length and content: into
// a fresh registry as the window program loads it, and read for the command
// line's info. Both must agree on which tiles are present.
#include "fuzz/fuzz_support.h"
#include "registry/tile_registry.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_check.h"
#include "tileset/tile_set_load.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The registry's invariants, and that the load put the set's tiles at
// chunks 0 .. loaded - 1 of texturePath, each once.
void CheckLoaded(const TileRegistry& registry, int32_t loaded, const std::string& texturePath) {
    // Counted afresh from the slots, so that the registry's own counters and LoadTileSet's return
    // value are compared with something they did not produce.
    int32_t loadedSlots = 0;
    int32_t activeSlots = 0;
    std::vector<bool> chunkSeen(TILE_COUNT, false);
    for (const TileSlot& slot : registry.slots) {
        fuzz::Check(!slot.test, "loading a set marks no tile for test");
        if (!slot.loaded()) {
            // The chunk is 0 here, not NO_CHUNK, so chunkIndex alone can't tell an empty slot from
            // the tile at chunk 0; ask loaded() first.
            fuzz::Check(!slot.active && slot.chunkIndex == 0, "an empty slot is inactive, chunk 0");
            continue;
        }
        ++loadedSlots;
        fuzz::Check(slot.active, "a loaded tile of a set is active");
        fuzz::Check(slot.path == texturePath, "a loaded tile points into the texture file");
        // Must come before chunkSeen is indexed: a failed Check aborts, so the index below stays
        // within the vector.
        fuzz::Check(slot.chunkIndex >= 0 && slot.chunkIndex < loaded, "chunk within the loaded");
        fuzz::Check(!chunkSeen[slot.chunkIndex], "no two tiles share a chunk");
        chunkSeen[slot.chunkIndex] = true;
        activeSlots += slot.active ? 1 : 0;
    }
    // With distinct chunks all below loaded, an equal count leaves no gaps: for loaded = 3 the
    // chunks are 0, 1 and 2.
    fuzz::Check(loadedSlots == loaded, "LoadTileSet counts the slots it filled");
    fuzz::Check(registry.loadedCount == loadedSlots, "loadedCount counts the loaded slots");
    fuzz::Check(registry.activeCount == activeSlots, "activeCount counts the active slots");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string descriptionPath = fuzz::WriteScratchFile("X_tile.bin", data, size);
    const std::string texturePath = fuzz::ScratchPath("X_tile.tex"); // never written

    // Big (1456 slots): on the heap, fresh for every input.
    const auto registry = std::make_unique<TileRegistry>();
    const int32_t loaded = LoadTileSet(*registry, descriptionPath, texturePath);
    // CheckLoaded relies on this bound, as its chunkSeen has TILE_COUNT elements.
    fuzz::Check(loaded >= 0 && loaded <= TILE_COUNT, "LoadTileSet loads 0 .. TILE_COUNT tiles");
    CheckLoaded(*registry, loaded, texturePath);
    // One direction only: a file of full length may also load nothing, when every entry holds
    // NO_CHUNK.
    if (size < DESCRIPTION_FILE_BYTES) {
        fuzz::Check(loaded == 0, "a short description file loads nothing");
    }

    DescriptionFile description;
    std::string error;
    fuzz::Check(ReadDescriptionFile(descriptionPath, description, error), "a regular file is read");
    // The length is not capped, unlike the bytes: a file 5 bytes too long reports
    // DESCRIPTION_FILE_BYTES + 5 but keeps DESCRIPTION_FILE_BYTES.
    fuzz::Check(description.length == static_cast<int64_t>(size), "length is the file's");
    const size_t kept = std::min(size, DESCRIPTION_FILE_BYTES);
    // Sizes are compared first, so std::equal never runs past the end of data.
    fuzz::Check(description.bytes.size() == kept &&
                    std::equal(description.bytes.begin(), description.bytes.end(), data),
                "bytes are the file's first");

    TileSetInfo info;
    const bool hasInfo = ReadTileSetInfo(descriptionPath, texturePath, info, error);
    // Surplus bytes at the end don't prevent info; only a short file does.
    fuzz::Check(hasInfo == (size >= DESCRIPTION_FILE_BYTES), "info for a whole description only");
    if (!hasInfo) {
        fuzz::Check(!error.empty(), "a refusal says why");
        return 0;
    }
    fuzz::Check(info.name == "X", "the set name is the title less _tile.bin");
    fuzz::Check(info.entries.size() == static_cast<size_t>(TILE_COUNT), "an entry for every tile");
    fuzz::Check(info.tilesPresent == loaded, "info and the window program count alike");
    fuzz::Check(info.geOnly + info.ltOnly + info.both + info.other == info.tilesPresent,
                "every present tile is of one flags kind");
    fuzz::Check(info.textureBytes == -1, "a missing texture file has no length");
    // Chunks are numbered from 0, so the offset of chunk number loaded is where the last image
    // ends.
    fuzz::Check(info.textureBytesExpected == TileImageOffset(loaded), "expected texture bytes");
    for (const TileSetEntry& e : info.entries) {
        fuzz::Check(IsValidTile(e.tile), "entries name tiles");
        const TileSlot& slot = registry->slots[static_cast<size_t>(e.tile)];
        // Equal totals could hide one tile lost and another gained, so tiles are compared one by
        // one. An entry with chunk -5 counts as present too, since only NO_CHUNK marks absence.
        fuzz::Check(slot.loaded() == (e.entry.chunkIndex != NO_CHUNK),
                    "a tile is loaded exactly when its entry is present");
    }
    return 0;
}
