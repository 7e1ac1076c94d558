/*
 * Holds the codec to literal bytes, so that a change to the file layout fails even if encoding and
 * decoding still agree. Single entries are tested first, then the places of entries within a
 * record.
 */
#include "tileset/tile_description.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct EntryCase {
    TileEntry entry;
    std::vector<uint8_t> bytes;
};

TEST(TileDescription, EntriesAreLittleEndianInt32Pairs) {
    // 0x01020304 has four different bytes, so a wrong byte order shows; the negative indexes test
    // the sign.
    const EntryCase cases[] = {
        {{NO_CHUNK, 3}, {0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00}},
        {{0, 1}, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {{-2, 2}, {0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}},
        {{0x01020304, 3}, {0x04, 0x03, 0x02, 0x01, 0x03, 0x00, 0x00, 0x00}},
    };
    for (const EntryCase& c : cases) {
        std::vector<uint8_t> out(TILE_ENTRY_BYTES);
        EncodeTileEntry(c.entry, out.data());
        EXPECT_EQ(out, c.bytes) << c.entry.chunkIndex;
        // Decodes the expected bytes, not out, so the two directions are tested apart.
        const TileEntry back = DecodeTileEntry(c.bytes.data());
        EXPECT_EQ(back.chunkIndex, c.entry.chunkIndex);
        EXPECT_EQ(back.blockFlags, c.entry.blockFlags);
    }
}

TEST(TileDescription, RecordHoldsEntriesInOrder) {
    GroupRecord record;
    for (int32_t p = 0; p < GROUP_TILES; ++p) {
        record.entries[p] = TileEntry{p * 10, p};
    }
    std::vector<uint8_t> bytes(GROUP_RECORD_BYTES);
    EncodeGroupRecord(record, bytes.data());
    // Entry 3 starts at byte 24 with index 30; its flags follow at byte 28.
    EXPECT_EQ(bytes[3 * TILE_ENTRY_BYTES], 30);
    EXPECT_EQ(bytes[3 * TILE_ENTRY_BYTES + 4], 3);
    const GroupRecord back = DecodeGroupRecord(bytes.data());
    for (int32_t p = 0; p < GROUP_TILES; ++p) {
        EXPECT_EQ(back.entries[p].chunkIndex, p * 10);
        EXPECT_EQ(back.entries[p].blockFlags, p);
    }
}

} // namespace
