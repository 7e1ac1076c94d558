#include "tileset/tile_set_save.h"

#include "fileio/file_io.h"
#include "tileset/tile_set_load.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>

using namespace tileset_test;

namespace {

const Bytes UNEXAMINED_ENTRY = {0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00};

class SaveTileSetTest : public ::testing::Test {
  protected:
    void TearDown() override { RemoveScratchFiles(); }

    // Writes image to a single tile file and fills the tile's slot with it.
    void AddTile(int32_t tile, const Bytes& image, bool active, bool test = false) {
        const std::string path = dir / ("Earth_9_" + std::to_string(tile) + ".dds");
        WriteBytes(path, image);
        Fill(*registry, tile, path, active, test);
    }

    // The names that a save under base makes.
    std::vector<std::string> TempNames(const std::string& base) const {
        const SetFileNames names = SetFileNamesFor(base);
        return {names.newTexture, names.newDescription, names.oldTexture, names.journal,
                names.lock};
    }

    void ExpectNoTempFiles(const std::string& base) const {
        for (const std::string& name : TempNames(base)) {
            EXPECT_FALSE(std::filesystem::exists(name)) << name;
        }
    }

    TempDir dir;
    std::string base = dir / "Earth_tile.";
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
};

// Scratch files of this program that exist now.
int CountScratchFiles() {
    int count = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(TempFolder(), error)) {
        count += item.path().filename().string().rfind("velmora-scratch-", 0) == 0 ? 1 : 0;
    }
    return count;
}

TEST_F(SaveTileSetTest, WritesTheFormatsByteForByte) {
    // Added out of order: the files follow TileGroupTable order, not this one.
    const Bytes image728 = GeImage(28);
    const Bytes image13 = MixedImage(13);
    const Bytes image0 = GeImage(0);
    AddTile(728, image728, true);
    AddTile(13, image13, true);
    AddTile(0, image0, true);
    const TileRegistry before = *registry;

    ASSERT_TRUE(SaveTileSet(*registry, base));

    const Bytes description = ReadBytes(base + "bin");
    ASSERT_EQ(description.size(), DESCRIPTION_FILE_BYTES);
    Bytes expected = Concat(std::vector<Bytes>(TILE_COUNT, UNEXAMINED_ENTRY));
    const Bytes chunk0 = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    const Bytes chunk1 = {0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    const Bytes chunk2 = {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    std::copy(chunk0.begin(), chunk0.end(), expected.begin() + 0);        // record 0, entry 0
    std::copy(chunk1.begin(), chunk1.end(), expected.begin() + 24);       // record 0, entry 3
    std::copy(chunk2.begin(), chunk2.end(), expected.begin() + 182 * 32); // record 182, entry 0
    EXPECT_TRUE(description == expected);

    const Bytes texture = ReadBytes(base + "tex");
    EXPECT_EQ(texture.size(), 98688u);
    EXPECT_TRUE(texture == Concat({image0, image13, image728}));

    const std::pair<int32_t, int32_t> chunks[] = {{0, 0}, {13, 1}, {728, 2}};
    for (const auto& [tile, chunk] : chunks) {
        EXPECT_EQ(registry->slots[tile].path, base + "tex");
        EXPECT_EQ(registry->slots[tile].chunkIndex, chunk);
    }
    EXPECT_EQ(registry->loadedCount, before.loadedCount);
    EXPECT_EQ(registry->activeCount, before.activeCount);
    ExpectNoTempFiles(base);
}

// A set of no tile would replace a set with nothing: it is never written,
// whether nothing was active or no active tile could be read.
TEST_F(SaveTileSetTest, ASetOfNoTileIsNeverWritten) {
    const Bytes oldDescription = MakeDescription({{0, {0, 1}}});
    const Bytes oldTexture = GeImage(1);
    const std::vector<std::string> listing = FolderNames(dir.path());
    EXPECT_EQ(SaveTileSetWith(*registry, base, SaveOptions{}).status, SaveStatus::Empty);
    EXPECT_EQ(FolderNames(dir.path()), listing);

    WriteBytes(base + "bin", oldDescription);
    WriteBytes(base + "tex", oldTexture);
    ASSERT_EQ(LoadTileSet(*registry, base + "bin", base + "tex"), 1);
    Fill(*registry, 5, dir / "gone.dds", true, false);
    std::filesystem::remove(base + "tex");
    const SaveResult result = SaveTileSetWith(*registry, base, SaveOptions{});
    EXPECT_EQ(result.status, SaveStatus::Empty);
    EXPECT_EQ(result.message,
              "no active tile could be read (2 tiles), so the set would hold no tile; "
              "nothing was written");
    EXPECT_TRUE(ReadBytes(base + "bin") == oldDescription);
    EXPECT_FALSE(std::filesystem::exists(base + "tex"));
    ExpectNoTempFiles(base);
}

TEST_F(SaveTileSetTest, OutcomeBySlotState) {
    enum class Setup { Empty, Image, MissingFile, Folder, CutFile };
    struct Case {
        const char* name;
        Setup setup;
        Bytes image;
        bool active;
        bool test;
        TileEntry entry; // expected in the description file
    };
    Bytes cutImage = GeImage(1);
    cutImage.resize(TILE_IMAGE_BYTES - 1);
    const Case cases[] = {
        {"empty", Setup::Empty, {}, false, false, {-1, 3}},
        {"loaded, neither flag", Setup::Image, GeImage(1), false, false, {-1, 3}},
        {"test, LT blocks", Setup::Image, LtImage(1), false, true, {-1, 2}},
        {"test, GE blocks", Setup::Image, GeImage(1), false, true, {-1, 1}},
        {"active, LT blocks", Setup::Image, LtImage(1), true, false, {-1, 2}},
        {"active, equal colours", Setup::Image, GeImage(1), true, false, {0, 1}},
        {"active, both kinds", Setup::Image, MixedImage(1), true, false, {0, 3}},
        {"active and test", Setup::Image, GeImage(1), true, true, {0, 1}},
        {"active, file missing", Setup::MissingFile, {}, true, false, {-1, 3}},
        {"active, a folder", Setup::Folder, {}, true, false, {-1, 3}},
        {"active, file cut short", Setup::CutFile, cutImage, true, false, {-1, 3}},
    };
    constexpr int32_t tile = 700;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        registry = std::make_unique<TileRegistry>();
        // A readable tile beside it shows that the save goes on past this one.
        const Bytes other = GeImage(99);
        WriteBytes(caseDir / "other.dds", other);
        Fill(*registry, 1455, caseDir / "other.dds", true, false);
        const std::string path = caseDir / "tile.dds";
        if (c.setup == Setup::Image || c.setup == Setup::CutFile) {
            WriteBytes(path, c.image);
        } else if (c.setup == Setup::Folder) {
            std::filesystem::create_directory(path);
        }
        if (c.setup != Setup::Empty) {
            Fill(*registry, tile, path, c.active, c.test);
        }
        const TileRegistry before = *registry;
        const std::string caseBase = caseDir / ("Set" + std::to_string(n++) + "_tile.");

        ASSERT_TRUE(SaveTileSet(*registry, caseBase));

        const Bytes description = ReadBytes(caseBase + "bin");
        ASSERT_EQ(description.size(), DESCRIPTION_FILE_BYTES);
        const TileEntry entry = EntryOf(description, tile);
        EXPECT_EQ(entry.chunkIndex, c.entry.chunkIndex);
        EXPECT_EQ(entry.blockFlags, c.entry.blockFlags);
        const bool written = c.entry.chunkIndex != NO_CHUNK;
        const TileEntry otherEntry = EntryOf(description, 1455);
        EXPECT_EQ(otherEntry.chunkIndex, written ? 1 : 0);
        EXPECT_TRUE(ReadBytes(caseBase + "tex") == (written ? Concat({c.image, other}) : other));
        const TileSlot& slot = registry->slots[tile];
        EXPECT_EQ(slot.path, written ? caseBase + "tex" : before.slots[tile].path);
        EXPECT_EQ(slot.chunkIndex, written ? 0 : before.slots[tile].chunkIndex);
        EXPECT_EQ(slot.active, c.active);
        EXPECT_EQ(slot.test, c.test);
    }
}

TEST_F(SaveTileSetTest, SavedSetLoadsBackIntoTheSameState) {
    AddTile(0, GeImage(0), true);
    AddTile(1, LtImage(1), true);        // not written: LT blocks only
    AddTile(2, GeImage(2), false, true); // under test only
    AddTile(3, GeImage(3), false);       // inactive
    AddTile(900, MixedImage(4), true, true);
    registry->slots[5].test = true; // empty slot with a test flag left over
    const std::string newBase = dir / "Copy_tile.";
    ASSERT_TRUE(SaveTileSet(*registry, newBase));
    const TileRegistry saved = *registry;

    // Into the registry as the save left it: nothing changes.
    EXPECT_EQ(LoadTileSet(*registry, newBase + "bin", newBase + "tex"), 2);
    EXPECT_TRUE(SameRegistry(*registry, saved));

    // Into an empty registry: exactly the written tiles, active, not under test.
    TileRegistry fresh;
    EXPECT_EQ(LoadTileSet(fresh, newBase + "bin", newBase + "tex"), 2);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const bool written = tile == 0 || tile == 900;
        EXPECT_EQ(fresh.slots[tile].loaded(), written) << tile;
        if (written) {
            EXPECT_EQ(fresh.slots[tile].path, saved.slots[tile].path);
            EXPECT_EQ(fresh.slots[tile].chunkIndex, saved.slots[tile].chunkIndex);
            EXPECT_TRUE(fresh.slots[tile].active);
            EXPECT_FALSE(fresh.slots[tile].test);
            EXPECT_TRUE(SlotImage(fresh.slots[tile]) == SlotImage(saved.slots[tile]));
        }
    }
}

// A set on disk whose slots the save does not all write: after saving onto
// that set, every slot still reads its own image.
TEST_F(SaveTileSetTest, SavingOntoTheLoadedSetKeepsEveryImage) {
    // Tiles 0..5 in file order (record 0 holds 0, 1, 12, 13; record 1 2, 3, 14, 15).
    const std::vector<int32_t> tiles = {0, 1, 12, 13, 2, 3};
    const std::vector<Bytes> images = {GeImage(0), GeImage(1), GeImage(2),
                                       LtImage(3), GeImage(4), GeImage(5)};
    std::vector<std::pair<int32_t, TileEntry>> entries;
    for (size_t i = 0; i < tiles.size(); ++i) {
        entries.push_back({tiles[i], {static_cast<int32_t>(i), 1}});
    }
    WriteBytes(base + "bin", MakeDescription(entries));
    // The texture file ends before the last image: tile 3 is unreadable.
    WriteBytes(base + "tex", Concat({images[0], images[1], images[2], images[3], images[4]}));
    // Loaded through another spelling of the same file.
    const std::string sameTexture = (dir.path() / "." / "Earth_tile.tex").string();
    ASSERT_EQ(LoadTileSet(*registry, base + "bin", sameTexture), 6);
    ToggleTileActive(*registry, 1);  // inactive
    ToggleTileActive(*registry, 12); // under test only
    registry->slots[12].test = true;
    // tile 13: active, LT blocks only; tile 3: active, unreadable.
    AddTile(700, GeImage(70), true);
    // The user's own file under the temporary texture file's first name.
    const Bytes userFile(5 * TILE_IMAGE_BYTES, 0xEE);
    WriteBytes(base + "tmp", userFile);
    const std::vector<std::string> listing = FolderNames(dir.path());
    const TileRegistry before = *registry;
    ASSERT_TRUE(SaveTileSet(*registry, base));

    EXPECT_TRUE(ReadBytes(base + "tex") == Concat({images[0], images[4], GeImage(70)}));
    EXPECT_TRUE(ReadBytes(base + "tmp") == userFile);
    EXPECT_EQ(FolderNames(dir.path()), listing); // no temporary or backup file left
    for (size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(tiles[i]);
        const TileSlot& slot = registry->slots[tiles[i]];
        EXPECT_EQ(slot.active, before.slots[tiles[i]].active);
        EXPECT_EQ(slot.test, before.slots[tiles[i]].test);
        if (tiles[i] == 3) {
            // Its image was gone before the save; it must not read another's now.
            EXPECT_TRUE(SlotImage(slot).empty());
        } else {
            EXPECT_TRUE(SlotImage(slot) == images[i]);
        }
    }
    EXPECT_EQ(registry->slots[2].chunkIndex, 1);
    EXPECT_EQ(registry->slots[700].chunkIndex, 2);
    // The slots not written were moved into the program's scratch file.
    const std::string scratch = registry->slots[1].path;
    EXPECT_EQ(scratch.rfind(TempFolder() + SCRATCH_FILE_PREFIX, 0), 0u) << scratch;
    EXPECT_EQ(registry->slots[13].path, scratch);
    EXPECT_EQ(registry->loadedCount, before.loadedCount);
    EXPECT_EQ(registry->activeCount, before.activeCount);

    RemoveScratchFiles();
    EXPECT_FALSE(std::filesystem::exists(scratch));
}

// Slots kept outside the registry (the steps Undo can take back) keep their
// images through a save onto the set they read: one that reads what a
// registry slot reads goes where that slot goes, one that no registry slot
// reads any more is copied to the scratch file, one of another file or an
// empty one is left alone, and one that could not be read stays unreadable.
TEST_F(SaveTileSetTest, SlotsKeptElsewhereKeepTheirImages) {
    const std::vector<Bytes> images = {GeImage(0), GeImage(1), GeImage(2)};
    WriteBytes(base + "bin", MakeDescription({{0, {0, 1}}, {1, {1, 1}}, {12, {2, 1}}}));
    WriteBytes(base + "tex", Concat(images));
    ASSERT_EQ(LoadTileSet(*registry, base + "bin", base + "tex"), 3);
    const std::string other = dir / "Other.dds";
    WriteBytes(other, GeImage(9));
    // What Undo could bring back: tile 1 as it was (another registry slot no
    // longer reads chunk 1: it was deleted), tile 0 as it is, another file,
    // an empty slot, and a chunk past the file's end.
    TileSlot pastEnd = registry->slots[0];
    pastEnd.chunkIndex = 7;
    pastEnd.active = false;
    pastEnd.test = true;
    std::vector<TileSlot> kept = {registry->slots[1], registry->slots[0],
                                  TileSlot{other, 0, false, false, false, {}}, TileSlot{}, pastEnd};
    RemoveTile(*registry, 1);
    SaveOptions options;
    for (TileSlot& slot : kept) {
        options.keep.push_back(&slot);
    }
    ASSERT_EQ(SaveTileSetWith(*registry, base, options).status, SaveStatus::Saved);

    EXPECT_TRUE(SlotImage(kept[0]) == images[1]);
    EXPECT_EQ(kept[0].path.rfind(TempFolder() + SCRATCH_FILE_PREFIX, 0), 0u) << kept[0].path;
    EXPECT_EQ(kept[1].path, registry->slots[0].path);
    EXPECT_EQ(kept[1].chunkIndex, registry->slots[0].chunkIndex);
    EXPECT_TRUE(SlotImage(kept[1]) == images[0]);
    EXPECT_EQ(kept[2].path, other);
    EXPECT_FALSE(kept[3].loaded());
    EXPECT_TRUE(SlotImage(kept[4]).empty());
    EXPECT_TRUE(kept[0].active && kept[4].test) << "states are kept";

    // A save that fails changes none of them.
    const std::vector<TileSlot> afterFirst = kept;
    SaveOptions failing = options;
    failing.ops.write = [](std::FILE*, const void*, size_t) { return false; };
    EXPECT_NE(SaveTileSetWith(*registry, base, failing).status, SaveStatus::Saved);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].path, afterFirst[i].path);
        EXPECT_EQ(kept[i].chunkIndex, afterFirst[i].chunkIndex);
    }
}

// A set loaded while its texture file is missing: once the save has made that
// file, its slots must not read the images that the save wrote.
TEST_F(SaveTileSetTest, SlotsIntoAMissingTextureFileStayUnreadable) {
    WriteBytes(base + "bin", MakeDescription({{0, {0, 1}}, {1, {1, 1}}}));
#ifdef _WIN32
    const std::string texture = base + "TEX"; // Windows file names ignore case
#else
    const std::string texture = base + "tex";
#endif
    ASSERT_EQ(LoadTileSet(*registry, base + "bin", texture), 2);
    AddTile(700, GeImage(70), true);

    ASSERT_TRUE(SaveTileSet(*registry, base));

    EXPECT_TRUE(ReadBytes(base + "tex") == GeImage(70));
    EXPECT_TRUE(SlotImage(registry->slots[0]).empty());
    EXPECT_TRUE(SlotImage(registry->slots[1]).empty());
    EXPECT_TRUE(SlotImage(registry->slots[700]) == GeImage(70));
}

// Sets up a saved set at base and then a registry that differs from it, so that
// a successful save would change both files.
class FailedSaveTest : public SaveTileSetTest {
  protected:
    void SetUp() override {
        AddTile(0, GeImage(0), true);
        AddTile(1, GeImage(1), true);
        AddTile(2, GeImage(2), true);
        ASSERT_TRUE(SaveTileSet(*registry, base));
        registry = std::make_unique<TileRegistry>();
        ASSERT_EQ(LoadTileSet(*registry, base + "bin", base + "tex"), 3);
        ToggleTileActive(*registry, 1); // not written: goes to a scratch file
        AddTile(700, GeImage(70), true);
        oldDescription = ReadBytes(base + "bin");
        oldTexture = ReadBytes(base + "tex");
        scratchFilesBefore = CountScratchFiles();
    }

    void ExpectNothingChanged(const TileRegistry& before) {
        EXPECT_TRUE(SameRegistry(*registry, before));
        EXPECT_TRUE(ReadBytes(base + "bin") == oldDescription);
        EXPECT_TRUE(ReadBytes(base + "tex") == oldTexture);
        EXPECT_EQ(CountScratchFiles(), scratchFilesBefore);
    }

    Bytes oldDescription;
    Bytes oldTexture;
    int scratchFilesBefore = 0;
};

// Names that earlier versions used for their temporary files may hold the
// user's files or folders: the save leaves them alone.
TEST_F(FailedSaveTest, TakenTemporaryNamesAreLeftAlone) {
    const Bytes userBytes = {'m', 'i', 'n', 'e'};
    WriteBytes(base + "tmp", userBytes);
    WriteBytes(base + "tmp1", userBytes);
    std::filesystem::create_directory(base + "bin.tmp");
    WriteBytes(base + "tex.bak", userBytes);
    const std::vector<std::string> listing = FolderNames(dir.path());

    ASSERT_TRUE(SaveTileSet(*registry, base));

    EXPECT_EQ(FolderNames(dir.path()), listing);
    for (const char* suffix : {"tmp", "tmp1", "tex.bak"}) {
        EXPECT_TRUE(ReadBytes(base + suffix) == userBytes) << suffix;
    }
    EXPECT_TRUE(std::filesystem::is_directory(base + "bin.tmp"));
    EXPECT_TRUE(ReadBytes(base + "tex") == Concat({GeImage(0), GeImage(2), GeImage(70)}));
    EXPECT_TRUE(SlotImage(registry->slots[1]) == GeImage(1));
}

// A folder standing where an old file is to be replaced.
TEST_F(FailedSaveTest, FolderInThePlaceOfAFileLeavesEverything) {
    for (const char* suffix : {"tex", "bin"}) {
        SCOPED_TRACE(suffix);
        TempDir other;
        const std::string otherBase = other / "Mars_tile.";
        std::filesystem::create_directory(otherBase + suffix);
        const TileRegistry before = *registry;
        EXPECT_FALSE(SaveTileSet(*registry, otherBase));
        ExpectNothingChanged(before);
        EXPECT_TRUE(std::filesystem::is_directory(otherBase + suffix));
        EXPECT_EQ(FolderNames(other.path()),
                  std::vector<std::string>{std::string("Mars_tile.") + suffix});
    }
}

TEST_F(FailedSaveTest, UnusableBasePathsCreateNothing) {
    const std::string missingFolder = dir / "no such folder";
    const std::string inMissingFolder = missingFolder + "/Earth_tile.";
    const TileRegistry before = *registry;
    EXPECT_FALSE(SaveTileSet(*registry, inMissingFolder));
    EXPECT_FALSE(std::filesystem::exists(missingFolder));
    ExpectNothingChanged(before);

    // A name over the limit is refused before anything is made; every name
    // of a save is as long as base + "bin".
    const std::string folder = dir / "";
    const std::string tooLong = folder + std::string(SAVE_PATH_MAX - 3 - folder.size(), 'x') + ".";
    ASSERT_EQ((tooLong + "bin").size(), SAVE_PATH_MAX + 1);
    const std::vector<std::string> namesBefore = FolderNames(dir.path());
    EXPECT_FALSE(SaveTileSet(*registry, tooLong));
    EXPECT_EQ(FolderNames(dir.path()), namesBefore);
    ExpectNothingChanged(before);

    // Paths beyond the old 260 characters save like any other.
    const std::string deep = dir / (std::string(120, 'a') + "/" + std::string(120, 'b'));
    std::filesystem::create_directories(deep);
    const std::string longBase = deep + "/" + std::string(60, 'c') + "_tile.";
    ASSERT_GT(longBase.size(), 300u);
    EXPECT_TRUE(SaveTileSet(*registry, longBase));
    EXPECT_EQ(registry->slots[0].path, longBase + "tex");
}

// The write seam: passes writes through until the chosen one, which fails as
// a full disk would.
int WriteCalls = 0;
int FailingWrite = 0;

bool CountingWrite(std::FILE* file, const void* buffer, size_t size) {
    return ++WriteCalls != FailingWrite && WriteAll(file, buffer, size);
}

TEST_F(FailedSaveTest, AnyFailingWriteLeavesEverything) {
    // Saved elsewhere: three images, the description and the journal.
    const std::string probeBase = dir / "Probe_tile.";
    TileRegistry probe = *registry;
    WriteCalls = 0;
    FailingWrite = 0;
    ASSERT_TRUE(SaveTileSet(probe, probeBase, CountingWrite));
    const int writes = WriteCalls;
    EXPECT_EQ(writes, 6); // and the journal twice: preparing, then committing

    // Onto its own files: one more write, the scratch copy of inactive tile 1.
    const TileRegistry before = *registry;
    for (int k = 1; k <= writes + 1; ++k) {
        SCOPED_TRACE(k);
        WriteCalls = 0;
        FailingWrite = k;
        EXPECT_FALSE(SaveTileSet(*registry, base, CountingWrite));
        ExpectNothingChanged(before);
        ExpectNoTempFiles(base);
    }
    WriteCalls = 0;
    FailingWrite = 0;
    EXPECT_TRUE(SaveTileSet(*registry, base, CountingWrite));
    EXPECT_EQ(WriteCalls, writes + 1);
    EXPECT_TRUE(SlotImage(registry->slots[1]) == GeImage(1));
}

// The operation seam: records every file operation of a save and fails the
// chosen one (counted from 1; 0 fails none).
struct FileOperation {
    std::string kind;
    std::string path;
};
std::vector<FileOperation> Operations;
size_t FailingOperation = 0;

bool FailsHere(const char* kind, const std::string& path) {
    Operations.push_back({kind, path});
    return Operations.size() == FailingOperation;
}

FileHandle SeamCreate(const std::string& path) {
    return FailsHere("create", path) ? nullptr : CreateNewFile(path);
}
bool SeamWrite(std::FILE* file, const void* buffer, size_t size) {
    return !FailsHere("write", "") && WriteAll(file, buffer, size);
}
bool SeamFlush(std::FILE* file) {
    return !FailsHere("flush", "") && FlushToDisk(file);
}
bool SeamRename(const std::string& from, const std::string& to) {
    return !FailsHere("rename", from + " -> " + to) && ReplaceExistingFile(from, to);
}
bool SeamRemove(const std::string& path) {
    return !FailsHere("remove", path) && RemoveFile(path);
}
bool SeamRenameNoReplace(const std::string& from, const std::string& to) {
    return !FailsHere("rename", from + " -> " + to) && RenameNoReplace(from, to);
}

const SaveFileOps SEAM_OPS = {SeamCreate, SeamWrite,  SeamFlush,
                              SeamRename, SeamRemove, SeamRenameNoReplace};

// Fails each file operation of a save onto the loaded set in turn. Up to the
// replacement of the description file every failure leaves the old set, the
// registry and the folders as they were; the removal of the backup comes after
// the new set is in place, so its failure only leaves the backup until exit.
TEST_F(FailedSaveTest, EveryFailingFileOperationLeavesEverything) {
    const TileRegistry before = *registry;
    const std::vector<std::string> listing = FolderNames(dir.path());
    std::vector<std::string> kindsFailed;
    for (size_t k = 1;; ++k) {
        Operations.clear();
        FailingOperation = k;
        const bool saved = SaveTileSet(*registry, base, SEAM_OPS);
        if (Operations.size() < k) {
            FAIL() << "the save ended without removing its backup";
        }
        const FileOperation failed = Operations[k - 1];
        SCOPED_TRACE(testing::Message()
                     << "operation " << k << ": " << failed.kind << " " << failed.path);
        kindsFailed.push_back(failed.kind);
        if (failed.kind == "remove") {
            EXPECT_TRUE(saved);
            EXPECT_EQ(Operations.size(), k); // the last operation
            EXPECT_EQ(failed.path, base + "otx");
            EXPECT_TRUE(ReadBytes(base + "tex") == Concat({GeImage(0), GeImage(2), GeImage(70)}));
            EXPECT_TRUE(ReadBytes(base + "otx") == oldTexture);
            for (int32_t tile : {0, 1, 2, 700}) {
                EXPECT_TRUE(SlotImage(registry->slots[tile]) == GeImage(tile == 700 ? 70 : tile))
                    << tile;
            }
            // The backup and the journal stay until the set's next touch.
            std::string message;
            EXPECT_TRUE(RecoverTileSet(base + "bin", message)) << message;
            RemoveScratchFiles();
            EXPECT_EQ(FolderNames(dir.path()), listing);
            break;
        }
        EXPECT_FALSE(saved);
        ExpectNothingChanged(before);
        EXPECT_EQ(FolderNames(dir.path()), listing);
    }
    for (const char* kind : {"create", "write", "flush", "rename", "remove"}) {
        EXPECT_NE(std::find(kindsFailed.begin(), kindsFailed.end(), kind), kindsFailed.end())
            << kind;
    }
    // The journal into place twice (preparing, committing), then the three
    // renames: old texture aside, new texture in, new description in.
    EXPECT_EQ(std::count(kindsFailed.begin(), kindsFailed.end(), "rename"), 5);
}

// The folder of the set disappears while the save runs (another program
// deletes it): the save fails and the registry keeps its slots.
TEST_F(FailedSaveTest, SetFolderRemovedDuringTheSave) {
    const TileRegistry before = *registry;
    SaveFileOps ops;
    ops.rename = [](const std::string& from, const std::string& to) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(from).parent_path(), ignored);
        return ReplaceExistingFile(from, to);
    };
    EXPECT_FALSE(SaveTileSet(*registry, base, ops));
    EXPECT_TRUE(SameRegistry(*registry, before));
    EXPECT_EQ(CountScratchFiles(), scratchFilesBefore);
}

TEST_F(SaveTileSetTest, ReportsTheActiveTilesItLeftOut) {
    AddTile(4, GeImage(4), true); // the one tile written
    AddTile(5, GeImage(5), true);
    AddTile(13, GeImage(6), true);                      // before tile 5 in the files' order
    AddTile(7, LtImage(7), true);                       // read, but not of the written kind
    AddTile(8, GeImage(8), false);                      // inactive: never read
    Fill(*registry, 9, dir / "gone.dds", true, false);  // active, file missing
    Fill(*registry, 10, dir / "gone.dds", false, true); // under test only
    std::filesystem::remove(dir / "Earth_9_13.dds");
    std::filesystem::remove(dir / "Earth_9_8.dds");
    std::filesystem::resize_file(dir / "Earth_9_5.dds", TILE_IMAGE_BYTES - 1);

    std::vector<int32_t> leftOut = {99};
    ASSERT_TRUE(SaveTileSet(*registry, base, {}, &leftOut));
    EXPECT_EQ(leftOut, (std::vector<int32_t>{5, 9, 13}));
    EXPECT_TRUE(ReadBytes(base + "tex") == GeImage(4));
}

#ifdef _WIN32
// Another program holds files of the set open without delete sharing, as
// editors and virus scanners do: neither can be renamed, so the save must fail
// and leave the old set whole.
TEST_F(FailedSaveTest, FilesHeldOpenByAnotherProgramLeaveEverything) {
    const std::vector<std::vector<const char*>> held = {{"bin"}, {"tex"}, {"bin", "tex"}};
    for (const auto& suffixes : held) {
        std::vector<HANDLE> handles;
        std::string names;
        for (const char* suffix : suffixes) {
            names += std::string(suffix) + " ";
            handles.push_back(CreateFileA((base + suffix).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_NE(handles.back(), INVALID_HANDLE_VALUE);
        }
        SCOPED_TRACE(names);
        const TileRegistry before = *registry;
        const std::vector<std::string> listing = FolderNames(dir.path());
        Operations.clear();
        FailingOperation = 0;
        EXPECT_FALSE(SaveTileSet(*registry, base, SEAM_OPS));
        // The journal takes its name twice (preparing, committing) and once
        // more when it turns to rolling back. With only the description held,
        // the texture file had been replaced already and was put back.
        size_t renames = 0;
        for (const FileOperation& operation : Operations) {
            renames += operation.kind == "rename" ? 1 : 0;
        }
        std::string log;
        for (const FileOperation& operation : Operations) {
            log += operation.kind + " " + operation.path + "\n";
        }
        EXPECT_EQ(renames, suffixes.size() == 1 && suffixes[0] == std::string("bin") ? 7u : 4u)
            << log;
        for (HANDLE handle : handles) {
            CloseHandle(handle);
        }
        ExpectNothingChanged(before);
        EXPECT_EQ(FolderNames(dir.path()), listing);
    }
    EXPECT_TRUE(SaveTileSet(*registry, base));
}
#endif

// Scratch files carry the id of the process that made them: at start-up those
// of processes that have ended go, those of running ones (this one) stay.
TEST(StaleScratchFiles, OnlyThoseOfEndedRunsAreRemoved) {
    const std::string folder = TempFolder();
    const std::string prefix = folder + SCRATCH_FILE_PREFIX;
    const std::string running = prefix + std::to_string(CurrentProcessId()) + "-stale-test.tex";
    const std::string ended = prefix + "99999999-stale-test.tex";
    const std::vector<std::string> kept = {running, prefix + "x9-stale-test.tex",
                                           prefix + "-stale-test.tex",
                                           folder + "velmora-scratches-99999999-stale-test.tex"};
    for (const std::string& path : kept) {
        WriteBytes(path, {1});
    }
    WriteBytes(ended, {1});

    RemoveStaleScratchFiles();

    EXPECT_FALSE(std::filesystem::exists(ended));
    for (const std::string& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        std::filesystem::remove(path);
    }
}

} // namespace
