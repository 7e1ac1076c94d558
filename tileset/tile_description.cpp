/*
 * Turns tile entries and group records into file bytes and back. Records go entry by entry through
 * the entry functions, so the layout is set in one place. Values are not checked here, and the
 * caller's buffer must hold the whole entry or record.
 */
#include "tileset/tile_description.h"

#include "fileio/little_endian.h"
#include "tileset/tile_image.h"

static_assert(TileEntry{}.blockFlags == FLAGS_UNEXAMINED);

namespace {

void PutInt32(int32_t value, uint8_t* out) {
    // Unsigned shifts give the two's complement bytes on any machine: -2 becomes FE FF FF FF.
    const uint32_t bits = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 24);
}

int32_t GetInt32(const uint8_t* in) {
    return static_cast<int32_t>(ReadLittleUint32(in)); // two's complement (guaranteed since C++20)
}

} // namespace

void EncodeTileEntry(const TileEntry& entry, uint8_t* out) {
    PutInt32(entry.chunkIndex, out);
    PutInt32(entry.blockFlags, out + 4);
}

TileEntry DecodeTileEntry(const uint8_t* in) {
    return TileEntry{GetInt32(in), GetInt32(in + 4)};
}

void EncodeGroupRecord(const GroupRecord& record, uint8_t* out) {
    for (int32_t p = 0; p < GROUP_TILES; ++p) {
        EncodeTileEntry(record.entries[p], out + p * TILE_ENTRY_BYTES);
    }
}

GroupRecord DecodeGroupRecord(const uint8_t* in) {
    GroupRecord record;
    for (int32_t p = 0; p < GROUP_TILES; ++p) {
        record.entries[p] = DecodeTileEntry(in + p * TILE_ENTRY_BYTES);
    }
    return record;
}
