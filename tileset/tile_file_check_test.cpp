#include "tileset/tile_file_check.h"

#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace tileset_test;

namespace {

// The first bytes of a PNG file: what a picture named like a tile file holds.
Bytes PngBytes(size_t size) {
    Bytes bytes(size, 0x42);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(std::begin(signature), std::end(signature), bytes.begin());
    return bytes;
}

// A tile image whose header says otherwise at one little-endian field.
Bytes WithHeaderField(size_t offset, uint32_t value, Bytes image = GeImage(1)) {
    for (size_t i = 0; i < 4; ++i) {
        image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return image;
}

constexpr size_t HEIGHT_AT = 12;
constexpr size_t WIDTH_AT = 16;
constexpr size_t FOURCC_AT = 84;
constexpr uint32_t DXT5 = 0x35545844;

class TileFileCheckTest : public testing::Test {
  protected:
    TempDir dir;
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
};

// Each file that is no tile image is refused with its name and the reason;
// every tile image of the right length and header passes, whatever its blocks.
TEST_F(TileFileCheckTest, OnlyA32896ByteDxt1PictureOf4096BlocksPasses) {
    struct Case {
        const char* what;
        Bytes bytes;        // empty: no file (or the folder below)
        std::string reason; // after the path; empty: passes
    };
    std::filesystem::create_directory(dir / "folder.dds");
    const Case cases[] = {
        {"tile image", GeImage(1), ""},
        {"three-colour tile image", LtImage(2), ""},
        {"512 x 128 picture of 4096 blocks",
         WithHeaderField(WIDTH_AT, 512, WithHeaderField(HEIGHT_AT, 128)), ""},
        {"PNG picture", PngBytes(5123), " is 5123 bytes long; a tile file holds 32896"},
        {"PNG of a tile's length", PngBytes(TILE_IMAGE_BYTES),
         " does not start with \"DDS \" but with 0x474E5089; a tile file holds a DXT1 picture of "
         "4096 blocks"},
        {"tile image with mipmaps", Concat({GeImage(3), Bytes(8 * 1024 + 8, 0)}),
         " is 41096 bytes long; a tile file holds 32896"},
        {"DXT5", WithHeaderField(FOURCC_AT, DXT5),
         " has FourCC DXT5, not DXT1; a tile file holds a DXT1 picture of 4096 blocks"},
        {"128 x 256", WithHeaderField(WIDTH_AT, 128),
         " is 128 x 256 pixels, not a picture of 4096 blocks; a tile file holds a DXT1 picture "
         "of 4096 blocks"},
        {"empty file", Bytes{}, " is 0 bytes long; a tile file holds 32896"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / ("Moon_9_070" + std::to_string(n++) + ".dds");
        WriteBytes(path, c.bytes);
        std::string message = "untouched";
        EXPECT_EQ(CheckTileFile(path, message), c.reason.empty());
        EXPECT_EQ(message, c.reason.empty() ? "untouched" : path + c.reason);
    }
    std::string message;
    EXPECT_FALSE(CheckTileFile(dir / "gone.dds", message));
    EXPECT_EQ(message, "cannot read " + dir / "gone.dds" + ": no such file");
    EXPECT_FALSE(CheckTileFile(dir / "folder.dds", message));
    EXPECT_EQ(message, dir / "folder.dds" + " is a folder, not a file");
}

// Moon_9_0700.png names tile 700, as the window has always read names; its
// bytes are no tile image, so it never reaches the slot.
TEST_F(TileFileCheckTest, LoadRegistersOnlyTileImagesNamedAsTiles) {
    WriteBytes(dir / "Moon_9_0700.png", PngBytes(5123));
    WriteBytes(dir / "Moon_9_0701.dds", GeImage(1));
    WriteBytes(dir / "notes.dds", GeImage(2));
    const TileRegistry before = *registry;
    std::string message;

    EXPECT_EQ(LoadTileFile(*registry, "Moon_9_0700.png", dir / "Moon_9_0700.png",
                           RegisterMode::Normal, message),
              TileFileLoad::NotATileImage);
    EXPECT_EQ(message, dir / "Moon_9_0700.png" + " is 5123 bytes long; a tile file holds 32896");
    message.clear();
    EXPECT_EQ(
        LoadTileFile(*registry, "notes.dds", dir / "notes.dds", RegisterMode::Normal, message),
        TileFileLoad::NotATileName);
    EXPECT_EQ(message, "");
    EXPECT_TRUE(SameRegistry(*registry, before));

    EXPECT_EQ(LoadTileFile(*registry, "Moon_9_0701.dds", dir / "Moon_9_0701.dds",
                           RegisterMode::Test, message),
              TileFileLoad::Registered);
    EXPECT_EQ(registry->slots[701].path, dir / "Moon_9_0701.dds");
    EXPECT_TRUE(registry->slots[701].test);
    EXPECT_FALSE(registry->slots[701].active);
}

// Test all fills the empty slots with the folder's tile images only, names
// every file it left out in tile order, and still marks the loaded tiles.
TEST_F(TileFileCheckTest, TestAllLeavesOutAndNamesFilesThatAreNoTileImages) {
    WriteBytes(dir / "Moon_9_0003.dds", GeImage(3));
    WriteBytes(dir / "Moon_9_0004.dds", PngBytes(900));
    WriteBytes(dir / "Moon_9_0009.dds", GeImage(9));
    WriteBytes(dir / "Moon_9_0010.dds", WithHeaderField(FOURCC_AT, DXT5));
    WriteBytes(dir / "Moon_9_0011.dds", GeImage(11));
    Fill(*registry, 9, dir / "elsewhere.dds", true, false);

    std::vector<std::string> refused;
    EXPECT_EQ(TestAllTileFiles(*registry, "Moon_9_0003.dds", dir / "Moon_9_0003.dds", refused), 2);
    EXPECT_EQ(refused, (std::vector<std::string>{
                           dir / "Moon_9_0004.dds" + " is 900 bytes long; a tile file holds 32896",
                           dir / "Moon_9_0010.dds" +
                               " has FourCC DXT5, not DXT1; a tile file holds a DXT1 picture of "
                               "4096 blocks"}));
    EXPECT_EQ(registry->slots[3].path, dir / "Moon_9_0003.dds");
    EXPECT_EQ(registry->slots[11].path, dir / "Moon_9_0011.dds");
    EXPECT_FALSE(registry->slots[4].loaded());
    EXPECT_FALSE(registry->slots[10].loaded());
    EXPECT_EQ(registry->slots[9].path, dir / "elsewhere.dds"); // loaded: not replaced
    EXPECT_TRUE(registry->slots[9].active && registry->slots[9].test);
    EXPECT_EQ(registry->loadedCount, 3);
}

// A tile file that became something else after it was loaded (a picture
// saved over it) is left out of the set as unreadable: no byte of it enters
// the texture file.
TEST_F(TileFileCheckTest, SaveWritesNothingButTileImages) {
    WriteBytes(dir / "Moon_9_0005.dds", GeImage(5));
    WriteBytes(dir / "Moon_9_0006.dds", GeImage(6));
    Fill(*registry, 5, dir / "Moon_9_0005.dds", true, false);
    Fill(*registry, 6, dir / "Moon_9_0006.dds", true, false);
    Bytes picture = PngBytes(TILE_IMAGE_BYTES + 4000);
    WriteBytes(dir / "Moon_9_0006.dds", picture);

    std::vector<int32_t> leftOut;
    ASSERT_TRUE(SaveTileSet(*registry, dir / "Moon_tile.", {}, &leftOut));
    RemoveScratchFiles();
    EXPECT_EQ(leftOut, std::vector<int32_t>{6});
    EXPECT_EQ(ReadBytes(dir / "Moon_tile.tex"), GeImage(5));
    EXPECT_EQ(EntryOf(ReadBytes(dir / "Moon_tile.bin"), 6).chunkIndex, NO_CHUNK);
}

} // namespace
