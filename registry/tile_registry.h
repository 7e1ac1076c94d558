// Tile registry: the program's one model of the tile set being edited. One slot
// per level-9 tile says which file holds the tile's image (a single tile file, or
// a chunk of a tile texture file) and whether the tile is active or under test.
//
// Invariants kept by every operation that fills, empties, re-points or flips a
// slot: loadedCount == number of loaded slots; activeCount == number of active
// slots; only loaded slots are active; an empty slot has chunkIndex 0 (its test
// flag may survive DeleteAll). No operation here touches the window.
#pragma once

#include "fileio/file_io.h"
#include "grid/tile_grid.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// tileSetName holds at most this many bytes of UTF-8.
constexpr size_t TILE_SET_NAME_MAX = 255;

struct TileSlot {
    std::string path;       // file that holds the tile image; empty when the slot is empty
    int32_t chunkIndex = 0; // which 32896-byte block of that file is the image
    bool active = false;    // part of the set: saved into the tile texture file
    bool test = false;      // under test: examined on save, not written
    // An image inside a file of many (a set's texture file, a scratch copy)
    // is the tile's only in the version of the file that its chunk was
    // counted in: stamped slots are read only from a file of that stamp, so a
    // file replaced under its name never gives another tile's picture. A tile
    // file is the tile itself, whatever version: its slots are not stamped.
    bool stamped = false;
    FileStamp stamp;

    bool loaded() const { return !path.empty(); }
    bool operator==(const TileSlot&) const = default;
};

struct TileRegistry {
    std::array<TileSlot, TILE_COUNT> slots;
    int32_t loadedCount = 0;
    int32_t activeCount = 0;
    std::string tileSetName; // empty means none
};

// The registry the window works on.
extern TileRegistry Registry;

enum class RemoveResult { InvalidIndex, AlreadyEmpty, Emptied };

// Every slot empty with clear flags, both counts 0, no tile set name.
void ResetRegistry(TileRegistry& registry);

// A set name taken from text (UTF-8, any characters): at most
// TILE_SET_NAME_MAX bytes, cut before a character that would not fit whole, so
// that the title never shows half a character.
std::string CutTileSetName(std::string_view text);

// Empties one slot; emptying the last loaded slot also empties tileSetName.
RemoveResult RemoveTile(TileRegistry& registry, int32_t tile);

// Sets / clears the active flag of every loaded slot; test flags stay.
void ActivateAll(TileRegistry& registry);
void DeactivateAll(TileRegistry& registry);

// Empties every slot but keeps test flags and tileSetName.
void DeleteAll(TileRegistry& registry);

// Flips the active flag of a loaded slot; nothing for an empty slot or a bad index.
void ToggleTileActive(TileRegistry& registry, int32_t tile);
