#include "tileset/tile_export.h"

#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace tileset_test;

constexpr int32_t TILE = 5;

class TileExportTest : public testing::Test {
  protected:
    void SetUp() override {
        // A texture file of six images that tell apart by their tag byte.
        WriteBytes(texture, Concat({GeImage(10), GeImage(11), GeImage(12), GeImage(13), GeImage(14),
                                    LtImage(15)}));
    }

    // Points the exported tile at an image; every other slot stays empty.
    ExportResult ExportFrom(const std::string& path, int32_t chunkIndex,
                            const std::string& destination) {
        ResetRegistry(*registry);
        Fill(*registry, TILE, path, true, false, chunkIndex);
        return ExportTileImage(*registry, TILE, destination);
    }

    std::vector<std::string> Files() const { return FolderNames(dir.path()); }

    TempDir dir;
    std::string texture = dir / "set_tile.tex";
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
};

TEST_F(TileExportTest, WritesExactlyTheSlotsImage) {
    const std::string destination = dir / "Earth_9_0005.dds";
    ASSERT_EQ(ExportFrom(texture, 5, destination), ExportResult::Exported);
    EXPECT_EQ(ReadBytes(destination), LtImage(15));
    EXPECT_EQ(Files(), (std::vector<std::string>{"Earth_9_0005.dds", "set_tile.tex"}));
}

TEST_F(TileExportTest, ReplacesALongerFileWithExactlyOneImage) {
    const std::string destination = dir / "old.dds";
    WriteBytes(destination, Concat({LtImage(1), LtImage(2), LtImage(3)}));
    // The user's own files under the copy's first names are left alone.
    WriteBytes(destination + ".part", {'m', 'i', 'n', 'e'});
    WriteBytes(destination + ".part1", {'m', 'i', 'n', 'e'});
    ASSERT_EQ(ExportFrom(texture, 2, destination), ExportResult::Exported);
    EXPECT_EQ(ReadBytes(destination), GeImage(12));
    EXPECT_EQ(ReadBytes(destination + ".part"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(ReadBytes(destination + ".part1"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"old.dds", "old.dds.part", "old.dds.part1",
                                                 "set_tile.tex"}));
}

// Whatever the destination's name up to the longest a file system takes,
// the copy's name fits too: a new file and one replaced, both exactly.
TEST_F(TileExportTest, NamesOfUpTo255BytesExport) {
    for (const size_t length : {252u, 253u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const std::string title = std::string(length - 4, 'e') + ".dds";
        const std::string destination = dir / title;
        ASSERT_EQ(ExportFrom(texture, 1, destination), ExportResult::Exported);
        ASSERT_EQ(ExportFrom(texture, 3, destination), ExportResult::Exported);
        EXPECT_EQ(ReadBytes(destination), GeImage(13));
        EXPECT_EQ(Files(), (std::vector<std::string>{title, "set_tile.tex"}));
        std::filesystem::remove(destination);
    }
}

TEST_F(TileExportTest, UnreadableSourceWritesNothing) {
    const std::string destination = dir / "out.dds";
    WriteBytes(dir / "short.tex", Bytes(TILE_IMAGE_BYTES + 100, 7));
    struct Case {
        const char* what;
        std::string path;
        int32_t chunkIndex;
    };
    const Case cases[] = {
        {"missing file", dir / "gone.tex", 0},
        {"image past the end", texture, 6},
        {"file ends inside the image", dir / "short.tex", 1},
        {"folder", dir.path().string(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExportFrom(c.path, c.chunkIndex, destination), ExportResult::CannotRead);
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
    // No image at all: an empty slot or no tile.
    ResetRegistry(*registry);
    EXPECT_EQ(ExportTileImage(*registry, TILE, destination), ExportResult::CannotRead);
    EXPECT_EQ(ExportTileImage(*registry, TILE_COUNT, destination), ExportResult::CannotRead);
    EXPECT_EQ(Files(), (std::vector<std::string>{"set_tile.tex", "short.tex"}));
}

TEST_F(TileExportTest, FailedWriteLeavesNoFileAndTheOldOneIntact) {
    // A folder standing where the file should go, and a folder that does not exist.
    std::filesystem::create_directory(dir / "taken.dds");
    EXPECT_EQ(ExportFrom(texture, 0, dir / "taken.dds"), ExportResult::CannotWrite);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.dds"));
    EXPECT_EQ(ExportFrom(texture, 0, dir / "nowhere/out.dds"), ExportResult::CannotWrite);
    std::filesystem::remove(dir / "taken.dds");
    EXPECT_EQ(Files(), std::vector<std::string>{"set_tile.tex"});
}

// A read-only file is not replaced: the export fails and the file stays.
TEST_F(TileExportTest, ReadOnlyDestinationStaysAsItWas) {
    const std::string destination = dir / "locked.dds";
    WriteBytes(destination, LtImage(99));
    std::filesystem::permissions(destination, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(ExportFrom(texture, 0, destination), ExportResult::CannotWrite);
    EXPECT_EQ(ReadBytes(destination), LtImage(99));
    std::filesystem::permissions(destination, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(Files(), (std::vector<std::string>{"locked.dds", "set_tile.tex"}));
}

// Writing over a file that a loaded slot reads from would change that slot's
// image (or, for the set's texture file, those of a whole set). Whatever name
// reaches the file, it is refused and stays byte for byte as it was.
TEST_F(TileExportTest, FileThatALoadedSlotReadsIsNeverWritten) {
    const std::string own = dir / "Earth_9_0005.dds";
    const std::string other = dir / "Earth_9_0007.dds";
    // Bytes after the image make an export onto the tile's own file show.
    WriteBytes(own, Concat({GeImage(50), Bytes(16, 0xEE)}));
    WriteBytes(other, LtImage(70));
    // Slots 0..2 read chunks of the set's texture file; tile 7, only under
    // test and not active, still counts as loaded.
    for (int32_t tile = 0; tile < 3; ++tile) {
        Fill(*registry, tile, texture, true, false, tile);
    }
    Fill(*registry, TILE, own, true, false);
    Fill(*registry, 7, other, false, true);
    std::filesystem::create_hard_link(texture, dir / "hard.tex");

    struct Case {
        const char* what;
        std::string destination;
        std::string file; // the file that the destination reaches
    };
    std::vector<Case> cases = {
        {"the set's texture file", texture, texture},
        {"another tile's file", other, other},
        {"the tile's own file", own, own},
        {"another spelling", (dir.path() / "." / "Earth_9_0007.dds").string(), other},
        {"a second hard link", dir / "hard.tex", texture},
    };
#ifdef _WIN32
    cases.push_back({"another letter case", dir / "SET_TILE.TEX", texture});
#else
    std::filesystem::create_symlink(own, dir / "link.dds");
    cases.push_back({"a symbolic link", dir / "link.dds", own});
#endif
    const TileRegistry before = *registry;
    const std::vector<std::string> filesBefore = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = ReadBytes(c.file);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(ExportTileImage(*registry, TILE, c.destination), ExportResult::HoldsLoadedTiles);
        EXPECT_EQ(ReadBytes(c.file), bytes);
        EXPECT_EQ(Files(), filesBefore);
    }
    EXPECT_TRUE(SameRegistry(*registry, before));

    // A file that no loaded slot reads, or no file yet, is written as usual.
    const std::string unread = dir / "Earth_9_0008.dds";
    WriteBytes(unread, LtImage(80));
    for (const std::string& destination : {unread, dir / "fresh.dds"}) {
        SCOPED_TRACE(destination);
        EXPECT_EQ(ExportTileImage(*registry, TILE, destination), ExportResult::Exported);
        EXPECT_EQ(ReadBytes(destination), GeImage(50));
    }
}

// Every refusal and failure says why, naming the file.
TEST_F(TileExportTest, FailuresNameTheFileAndTheCause) {
    WriteBytes(dir / "short.tex", Bytes(TILE_IMAGE_BYTES + 100, 7));
    std::filesystem::create_directory(dir / "taken.dds");
    const std::string out = dir / "out.dds";
    struct Case {
        const char* what;
        std::string source;
        int32_t chunk;
        std::string destination;
        ExportResult result;
        std::string message; // the whole message, or its start when it ends in ": "
    };
    const Case cases[] = {
        {"source gone", dir / "gone.tex", 0, out, ExportResult::CannotRead,
         "cannot read " + dir / "gone.tex" + ": no such file"},
        {"source cut short", dir / "short.tex", 1, out, ExportResult::CannotRead,
         "cannot read the image of tile 0005: " + dir / "short.tex" + " ends before it"},
        {"folder in the way", texture, 0, dir / "taken.dds", ExportResult::CannotWrite,
         "cannot replace " + dir / "taken.dds" + ": it is a folder"},
        {"no such folder", texture, 0, dir / "nowhere/out.dds", ExportResult::CannotWrite,
         "cannot write " + dir / "nowhere/out.dds" + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(*registry);
        Fill(*registry, TILE, c.source, true, false, c.chunk);
        const ExportOutcome outcome = ExportTileImageGuarded(*registry, TILE, c.destination, {});
        EXPECT_EQ(outcome.result, c.result);
        if (c.message.ends_with(": ")) {
            EXPECT_EQ(outcome.message.rfind(c.message, 0), 0u) << outcome.message;
            EXPECT_GT(outcome.message.size(), c.message.size()) << "no cause";
        } else {
            EXPECT_EQ(outcome.message, c.message);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Besides the files the registry's slots read, an export leaves alone the
// files that Undo or Redo can bring tiles back from, and the description file
// of every set whose texture file such tiles read, by any name; the message
// says which file and who needs it. Other files are written as usual.
TEST_F(TileExportTest, FilesThatUndoOrALoadedSetNeedsAreNeverWritten) {
    const std::string setDescription = dir / "set_tile.bin";
    const std::string undoDescription = dir / "B_tile.bin";
    const std::string undoTexture = dir / "B_tile.tex";
    const std::string undoTile = dir / "Earth_9_0007.dds";
    const std::string unloadedDescription = dir / "C_tile.bin";
    for (const std::string& file :
         {setDescription, undoDescription, undoTexture, undoTile, unloadedDescription}) {
        WriteBytes(file, LtImage(static_cast<uint8_t>(file.size())));
    }
    WriteBytes(dir / "C_tile.tex", GeImage(3));
    std::filesystem::create_hard_link(undoDescription, dir / "hard.bin");
    Fill(*registry, TILE, texture, true, false, 3);
    // Slots as the steps hold them: a deleted tile of set B, a tile file
    // loaded and taken back, and a slot of the loaded set.
    const TileSlot fromB{undoTexture, 0, true, false, false, {}};
    const TileSlot fromFile{undoTile, 0, true, false, false, {}};
    const TileSlot fromSet{texture, 1, true, false, false, {}};
    ExportGuard guard;
    guard.undoSlots = {&fromSet, &fromB, &fromFile};
    guard.sets = {{setDescription, texture},
                  {undoDescription, undoTexture},
                  {unloadedDescription, dir / "C_tile.tex"}};

    const std::string loaded = " is in use by loaded tiles";
    const std::string undo = " is in use by a step that Undo or Redo can bring back";
    struct Case {
        std::string destination;
        ExportResult result;
        std::string reason;
    };
    const Case cases[] = {
        {setDescription, ExportResult::HoldsLoadedTiles, loaded},
        {texture, ExportResult::HoldsLoadedTiles, loaded},
        {undoTile, ExportResult::HeldForUndo, undo},
        {undoTexture, ExportResult::HeldForUndo, undo},
        {undoDescription, ExportResult::HeldForUndo, undo},
        {dir / "hard.bin", ExportResult::HeldForUndo, undo},
        {(dir.path() / "." / "Earth_9_0007.dds").string(), ExportResult::HeldForUndo, undo},
    };
    const TileRegistry before = *registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        const Bytes bytes = ReadBytes(c.destination);
        const ExportOutcome outcome = ExportTileImageGuarded(*registry, TILE, c.destination, guard);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.message, c.destination + c.reason);
        EXPECT_EQ(ReadBytes(c.destination), bytes);
    }
    EXPECT_TRUE(SameRegistry(*registry, before));

    // No slot reads C's texture: its description is any file.
    const ExportOutcome written =
        ExportTileImageGuarded(*registry, TILE, unloadedDescription, guard);
    EXPECT_EQ(written.result, ExportResult::Exported);
    EXPECT_EQ(written.message, "");
    EXPECT_EQ(ReadBytes(unloadedDescription), GeImage(13));
}

} // namespace
