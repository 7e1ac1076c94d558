// Tile description file "<set>_tile.bin": exactly 364 group records of 32 bytes
// (11648 bytes, no header), record r for group r of TileGroupTable; entry p of a
// record describes tile TileGroupTable[r][p]. An entry is two little-endian
// int32s: the tile's chunk index in the tile texture file (NO_CHUNK when the set
// does not hold the tile) and its block flags (see tile_image.h).
#pragma once

#include "grid/tile_groups.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t NO_CHUNK = -1;

constexpr size_t TILE_ENTRY_BYTES = 8;
constexpr size_t GROUP_RECORD_BYTES = GROUP_TILES * TILE_ENTRY_BYTES;
constexpr size_t DESCRIPTION_FILE_BYTES = GROUP_COUNT * GROUP_RECORD_BYTES;
static_assert(GROUP_RECORD_BYTES == 32);
static_assert(DESCRIPTION_FILE_BYTES == 11648);

struct TileEntry {
    int32_t chunkIndex = NO_CHUNK;
    int32_t blockFlags = 3; // FLAGS_UNEXAMINED
};

struct GroupRecord {
    std::array<TileEntry, GROUP_TILES> entries;
};

using DescriptionBytes = std::array<uint8_t, DESCRIPTION_FILE_BYTES>;

void EncodeTileEntry(const TileEntry& entry, uint8_t* out);
TileEntry DecodeTileEntry(const uint8_t* in);

void EncodeGroupRecord(const GroupRecord& record, uint8_t* out);
GroupRecord DecodeGroupRecord(const uint8_t* in);
