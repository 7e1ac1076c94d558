// Which files of many were replaced under loaded slots, and which versions
// were told: a set saved again by another program, written over in place,
// deleted, turned into a folder; tile files, slots a save marked unreadable,
// inactive slots for a save's look.
#include "tileset/replaced_files.h"

#include "tileset/tile_set_load.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tileset_test;
namespace fs = std::filesystem;

class ReplacedFilesTest : public testing::Test {
  protected:
    // A set of tiles 0..4 at base, as a save writes it, loaded into registry.
    void SetUp() override {
        WriteBytes(
            base + "bin",
            MakeDescription({{0, {0, 1}}, {1, {1, 1}}, {2, {2, 1}}, {3, {3, 1}}, {4, {4, 1}}}));
        WriteBytes(base + "tex",
                   Concat({GeImage(0), GeImage(1), GeImage(2), GeImage(3), GeImage(4)}));
        ASSERT_EQ(LoadTileSet(*registry, base + "bin", base + "tex"), 5);
    }

    // Another program's save of the set without tile 0: a new file renamed
    // over the texture file.
    void SaveWithoutTileZero() {
        auto other = std::make_unique<TileRegistry>();
        ASSERT_EQ(LoadTileSet(*other, base + "bin", base + "tex"), 5);
        RemoveTile(*other, 0);
        ASSERT_EQ(SaveTileSetWith(*other, base, SaveOptions{}).status, SaveStatus::Saved);
    }

    TempDir dir;
    const std::string base = dir / "A_tile.";
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
};

std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> tiles;
    for (int32_t tile = from; tile < to; ++tile) {
        tiles.push_back(tile);
    }
    return tiles;
}

TEST_F(ReplacedFilesTest, OnlyAnotherVersionOfAFileOfManyCounts) {
    const std::string tex = base + "tex";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<int32_t> replaced; // tiles named; none: no file
    };
    const Case cases[] = {
        {"nothing changed", [] {}, {}},
        {"saved again by another program", [&] { SaveWithoutTileZero(); }, Range(0, 5)},
        {"written over in place, longer",
         [&] {
             WriteBytes(tex, Concat({GeImage(9), GeImage(9), GeImage(9), GeImage(9), GeImage(9),
                                     GeImage(9)}));
         },
         Range(0, 5)},
        {"deleted", [&] { fs::remove(tex); }, {}},
        {"a folder now",
         [&] {
             fs::remove(tex);
             fs::create_directory(tex);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(tex, ignored);
        ResetRegistry(*registry);
        SetUp();
        c.change();
        const std::vector<ReplacedFile> found = FindReplacedFiles(*registry, false);
        if (c.replaced.empty()) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].path, tex);
        EXPECT_EQ(found[0].tiles, c.replaced);
        FileStamp now;
        ASSERT_TRUE(GetFileStamp(tex, now));
        EXPECT_TRUE(found[0].now == now);
    }
}

// Slots that read a file of the version now, tile files written over, slots a
// save marked unreadable and, for a save's look, inactive slots are passed over.
TEST_F(ReplacedFilesTest, SlotsThatStillReadTheirFileOrWereToldOfArePassedOver) {
    const std::string tile = dir / "A_9_0100.dds";
    WriteBytes(tile, GeImage(100));
    Fill(*registry, 100, tile, true, false);
    ToggleTileActive(*registry, 3);
    SaveWithoutTileZero();
    // Tiles 1 and 2 loaded again from the new version; tile 4 marked unreadable.
    auto fresh = std::make_unique<TileRegistry>();
    ASSERT_EQ(LoadTileSet(*fresh, base + "bin", base + "tex"), 4);
    registry->slots[1] = fresh->slots[1];
    registry->slots[2] = fresh->slots[2];
    registry->slots[4].chunkIndex = UNREADABLE_CHUNK;
    WriteBytes(tile, GeImage(101));

    const std::vector<ReplacedFile> all = FindReplacedFiles(*registry, false);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].tiles, (std::vector<int32_t>{0, 3}));
    const std::vector<ReplacedFile> active = FindReplacedFiles(*registry, true);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].tiles, std::vector<int32_t>{0});
}

// Each version of a file is told once; the next version is told again.
TEST_F(ReplacedFilesTest, EachVersionIsToldOnce) {
    ReplacedFileNotices notices;
    SaveWithoutTileZero();
    const std::vector<ReplacedFile> first = FindReplacedFiles(*registry, false);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(TakeUntoldFiles(notices, first).size(), 1u);
    EXPECT_TRUE(TakeUntoldFiles(notices, first).empty());
    EXPECT_TRUE(TakeUntoldFiles(notices, FindReplacedFiles(*registry, true)).empty());

    // Saved again: another version of the same file.
    auto other = std::make_unique<TileRegistry>();
    ASSERT_EQ(LoadTileSet(*other, base + "bin", base + "tex"), 4);
    RemoveTile(*other, 1);
    ASSERT_EQ(SaveTileSetWith(*other, base, SaveOptions{}).status, SaveStatus::Saved);
    const std::vector<ReplacedFile> second = FindReplacedFiles(*registry, false);
    ASSERT_EQ(second.size(), 1u);
    const std::vector<ReplacedFile> untold = TakeUntoldFiles(notices, second);
    ASSERT_EQ(untold.size(), 1u);
    EXPECT_EQ(untold[0].tiles, Range(0, 5));

    // Noted by a save's box: not told again.
    ReplacedFileNotices saved;
    NoteToldFiles(saved, second);
    EXPECT_TRUE(TakeUntoldFiles(saved, second).empty());
}

// The save's paragraph names only the file's tiles that the save left out.
TEST_F(ReplacedFilesTest, SaveTextNamesTheFilesTilesLeftOut) {
    const std::string tex = base + "tex";
    const std::string then = " was replaced by another program after its tiles were loaded, so ";
    const std::string loadAgain = ". Load the set again to see it as it is now.";
    struct Case {
        std::vector<int32_t> tiles;
        std::vector<int32_t> leftOut;
        std::string text; // after the path; empty for no paragraph
    };
    const Case cases[] = {
        {{3},
         {3, 7},
         then +
             "1 active tile could not be read from it and was left out of the "
             "saved tile set: 0003" +
             loadAgain},
        {{0, 1, 2},
         {0, 2, 9},
         then +
             "2 active tiles could not be read from it and were left "
             "out of the saved tile set: 0000, 0002" +
             loadAgain},
        {Range(100, 125), Range(90, 130),
         then +
             "25 active tiles could not be read from it and were left out of the saved tile "
             "set: 0100, 0101, 0102, 0103, 0104, 0105, 0106, 0107, 0108, 0109, 0110, 0111, "
             "0112, 0113, 0114, 0115, 0116, 0117, 0118, 0119 and 5 more" +
             loadAgain},
        {{4, 5}, {6}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ReplacedFile file{tex, {}, c.tiles};
        EXPECT_EQ(ReplacedFileLeftOutText(file, c.leftOut), c.text.empty() ? "" : tex + c.text);
    }
    EXPECT_EQ(ReplacedFileText(ReplacedFile{tex, {}, {1}}),
              tex + " was replaced by another program after its tiles were loaded. They are not "
                    "read from it any more, so they show as unreadable and a save leaves them "
                    "out. Load the set again to see it as it is now.");
}

} // namespace
