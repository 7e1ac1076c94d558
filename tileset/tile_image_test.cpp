#include "tileset/tile_image.h"

#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tileset_test;

namespace {

struct ClassifyCase {
    const char* name;
    Bytes image;
    int32_t flags;
};

TEST(ClassifyBlocks, FlagsByColourPairs) {
    Bytes lastGe = LtImage(1);
    SetBlock(lastGe, TILE_BLOCK_COUNT - 1, 5, 5);
    Bytes lastLt = GeImage(2);
    SetBlock(lastLt, TILE_BLOCK_COUNT - 1, 4, 5);
    // Colours are unsigned 16-bit little-endian: read big-endian or signed,
    // these pairs would compare the other way.
    const Bytes byteOrder = MakeImage(0x0100, 0x00FF, 3);
    const Bytes unsignedOrder = MakeImage(0x8000, 0x7FFF, 4);
    // The header reads as a less-than pair everywhere; it must not be scanned.
    Bytes headerLt = MakeImage(7, 7, 0);
    for (size_t i = 0; i < TILE_HEADER_BYTES; i += 4) {
        headerLt[i] = 0;
        headerLt[i + 1] = 0;
        headerLt[i + 2] = 0xFF;
        headerLt[i + 3] = 0xFF;
    }
    const ClassifyCase cases[] = {
        {"equal colours", GeImage(0), HAS_GE_BLOCK},
        {"first greater", MakeImage(9, 3, 0), HAS_GE_BLOCK},
        {"first less", LtImage(0), HAS_LT_BLOCK},
        {"block 0 GE, block 1 LT", MixedImage(0), HAS_GE_BLOCK | HAS_LT_BLOCK},
        {"only the last block GE", lastGe, HAS_GE_BLOCK | HAS_LT_BLOCK},
        {"only the last block LT", lastLt, HAS_GE_BLOCK | HAS_LT_BLOCK},
        {"little-endian", byteOrder, HAS_GE_BLOCK},
        {"unsigned", unsignedOrder, HAS_GE_BLOCK},
        {"header ignored", headerLt, HAS_GE_BLOCK},
    };
    for (const ClassifyCase& c : cases) {
        EXPECT_EQ(ClassifyBlocks(c.image.data()), c.flags) << c.name;
    }
}

struct ReadCase {
    const char* name;
    std::string file; // name in the folder; "" for an empty slot
    int32_t chunkIndex;
    int expectedImage; // index into images, or -1 for a failed read
};

TEST(ReadTileImage, ReadsExactlyTheSlotsChunk) {
    TempDir dir;
    const std::vector<Bytes> images = {GeImage(10), LtImage(11), MixedImage(12)};
    WriteBytes(dir / "set_tile.tex", Concat(images));
    WriteBytes(dir / "single.dds", images[1]);
    WriteBytes(dir / "empty.tex", {});
    // Two and a half images: the third is cut off.
    Bytes cut = Concat(images);
    cut.resize(2 * TILE_IMAGE_BYTES + TILE_IMAGE_BYTES / 2);
    WriteBytes(dir / "cut.tex", cut);
    std::filesystem::create_directory(dir.path() / "folder.dds");

    const ReadCase cases[] = {
        {"first chunk", "set_tile.tex", 0, 0},
        {"middle chunk", "set_tile.tex", 1, 1},
        {"last chunk", "set_tile.tex", 2, 2},
        {"past the end", "set_tile.tex", 3, -1},
        {"single tile file", "single.dds", 0, 1},
        {"missing file", "missing.dds", 0, -1},
        {"empty file", "empty.tex", 0, -1},
        {"whole chunk before the cut", "cut.tex", 1, 1},
        {"chunk cut in the middle", "cut.tex", 2, -1},
        {"a folder", "folder.dds", 0, -1},
        {"empty slot", "", 0, -1},
    };
    for (const ReadCase& c : cases) {
        TileSlot slot;
        slot.path = c.file.empty() ? "" : dir / c.file;
        slot.chunkIndex = c.chunkIndex;
        Bytes buffer(TILE_IMAGE_BYTES, 0xA5);
        const bool ok = ReadTileImage(slot, buffer.data());
        EXPECT_EQ(ok, c.expectedImage >= 0) << c.name;
        // A failed read leaves the caller's buffer as it was.
        const Bytes& expected =
            c.expectedImage >= 0 ? images[c.expectedImage] : Bytes(TILE_IMAGE_BYTES, 0xA5);
        EXPECT_TRUE(buffer == expected) << c.name;
    }
}

} // namespace
