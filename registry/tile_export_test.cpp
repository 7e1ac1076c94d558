/*
 * Runs ExportTileImage against real files in a temporary folder. The fixture writes one texture of
 * six images with distinct tags, so the exported bytes tell which index was copied. Success cases
 * compare the destination byte for byte, while failure cases check that it is absent or unchanged.
 */
#include "registry/tile_export.h"

#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace tileset_test;

class TileExportTest : public testing::Test {
  protected:
    void SetUp() override {
        // A texture file of six images that tell apart by their tag byte.
        WriteBytes(texture, Concat({GeImage(10), GeImage(11), GeImage(12), GeImage(13), GeImage(14),
                                    LtImage(15)}));
    }

    TileSlot SlotAt(const std::string& path, int32_t chunkIndex) {
        TileSlot slot;
        slot.path = path;
        slot.chunkIndex = chunkIndex;
        slot.active = true;
        return slot;
    }

    // True when the folder holds, besides the source texture, exactly one entry called name, or
    // nothing when name is empty. A leftover .part file makes it false.
    bool OnlyFileIs(const std::string& name) {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename() != "set_tile.tex") {
                ++count;
                if (entry.path().filename() != name) {
                    return false;
                }
            }
        }
        return count == (name.empty() ? 0 : 1);
    }

    // Declared before texture, whose initializer uses it: members are initialized in declaration
    // order.
    TempDir dir;
    std::string texture = dir / "set_tile.tex";
};

TEST_F(TileExportTest, WritesExactlyTheSlotsImage) {
    const std::string destination = dir / "Earth_9_0005.dds";
    // Index 5 is the last of the six images, so the read ends right at the end of the texture.
    ASSERT_TRUE(ExportTileImage(SlotAt(texture, 5), destination));
    EXPECT_EQ(ReadBytes(destination), LtImage(15));
    EXPECT_TRUE(OnlyFileIs("Earth_9_0005.dds"));
}

TEST_F(TileExportTest, ReplacesALongerFileWithExactlyOneImage) {
    const std::string destination = dir / "old.dds";
    // Three images long, so overwriting in place without truncating would leave two old images
    // behind the new one.
    WriteBytes(destination, Concat({LtImage(1), LtImage(2), LtImage(3)}));
    ASSERT_TRUE(ExportTileImage(SlotAt(texture, 2), destination));
    EXPECT_EQ(ReadBytes(destination), GeImage(12));
}

TEST_F(TileExportTest, UnreadableSourceWritesNothing) {
    const std::string destination = dir / "out.dds";
    // One image plus 100 bytes: index 0 would fit, but index 1 starts at byte 32896 and has only
    // 100 bytes.
    WriteBytes(dir / "short.tex", Bytes(TILE_IMAGE_BYTES + 100, 7));
    struct Case {
        const char* what;
        TileSlot slot;
    };
    const Case cases[] = {
        {"missing file", SlotAt(dir / "gone.tex", 0)},
        {"image past the end", SlotAt(texture, 6)},
        {"file ends inside the image", SlotAt(dir / "short.tex", 1)},
        {"folder", SlotAt(dir.path().string(), 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ExportTileImage(c.slot, destination));
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
}

TEST_F(TileExportTest, FailedWriteLeavesNoFileAndTheOldOneIntact) {
    // A folder standing where the file should go, and a folder that does not exist.
    std::filesystem::create_directory(dir / "taken.dds");
    EXPECT_FALSE(ExportTileImage(SlotAt(texture, 0), dir / "taken.dds"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.dds"));
    EXPECT_FALSE(ExportTileImage(SlotAt(texture, 0), dir / "nowhere/out.dds"));
    // OnlyFileIs counts folders too, so this one goes first; then only a leftover such as
    // taken.dds.part could fail the check.
    std::filesystem::remove(dir / "taken.dds");
    EXPECT_TRUE(OnlyFileIs(""));
}

// A read-only file is not replaced: the export fails and the file stays.
TEST_F(TileExportTest, ReadOnlyDestinationStaysAsItWas) {
    const std::string destination = dir / "locked.dds";
    WriteBytes(destination, LtImage(99));
    std::filesystem::permissions(destination, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_FALSE(ExportTileImage(SlotAt(texture, 0), destination));
    EXPECT_EQ(ReadBytes(destination), LtImage(99));
    // Windows refuses to delete a read-only file, so write permission is restored before the test
    // ends.
    std::filesystem::permissions(destination, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_TRUE(OnlyFileIs("locked.dds"));
}

} // namespace
