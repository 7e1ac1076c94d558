/*
 * Checks how tile file names are built, parsed and registered, how a whole folder of them is
 * tested, and how a set name is cut to its limit. The parse checks are tables run through one
 * loop, so a new case is a new row. The registry checks share a fixture that resets the registry
 * before each test, and most of them end by asking RegistryConsistent whether the registry still
 * holds together. The folder checks add real files in a temporary folder, because TestAllTiles
 * looks at the disk.
 */
#include "registry/tile_files.h"

#include "fileio/file_io.h"
#include "registry/registry_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace {

// Repeats a whole string, which the std::string(count, char) constructor cannot do for a character
// of several bytes such as "Ж".
std::string Repeat(const std::string& text, size_t times) {
    std::string result;
    for (size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

namespace fs = std::filesystem;

// The registry lives on the heap and reg is only a reference to it. Members are initialised in the
// order of their declaration, so owner must stay above reg.
class TileFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetRegistry(reg); }
    std::unique_ptr<TileRegistry> owner = std::make_unique<TileRegistry>();
    TileRegistry& reg = *owner;
};

TEST_F(TileFilesTest, TileFileName) {
    EXPECT_EQ(TileFileName(reg, 5), "*_9_0005.dds");
    reg.tileSetName = "Earth";
    EXPECT_EQ(TileFileName(reg, 5), "Earth_9_0005.dds");
    EXPECT_EQ(TileFileName(reg, 0), "Earth_9_0000.dds");
    EXPECT_EQ(TileFileName(reg, 1455), "Earth_9_1455.dds");
    // The values just outside 0..1455 on both sides, and the two ends of the type.
    for (const int32_t bad : {-1, TILE_COUNT, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(TileFileName(reg, bad), "") << bad;
    }
    // Every name the program proposes parses back to its own tile.
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        // The set name is "Earth" by now. A refused title would come back empty, and an empty
        // optional equals no tile, so it fails here too.
        EXPECT_EQ(ParseTileFileTitle(TileFileName(reg, tile)), tile);
    }
}

// Pins down the loose parse, row by row. An empty optional means that the title must be refused.
TEST(ParseTileFileTitle, Table) {
    struct ParseCase {
        std::string title;
        std::optional<int32_t> tile;
    };
    // For "Earth_9_0123.dds" the backward scan cuts at the dot, blanks the "_" at 7 and then at 5,
    // and reads 9 and 123 from " 9 0123". In "Earth_9_0001.d_s" the "_" of the extension counts as
    // the first, so reading starts at " 0001": the level becomes 1 and no second number follows.
    // The row with a NUL gives its length, since a plain literal would end there; 29 counts the
    // literal's closing NUL as well.
    const ParseCase cases[] = {
        {"Earth_9_0123.dds", 123},
        {"my_set_9_0001.dds", 1},    // underscores left of the level stay
        {"Earth_9_12.dds", 12},      // any number of digits
        {"Earth_09_0001.dds", 1},    // level 09 is 9
        {"Earth_9_0001.dds.bak", 1}, // every dot cuts the text
        {"Earth_9_0001x.dds", 1},    // text after the tile index is ignored
        {"Earth_9_0000.dds", 0},
        {"Earth_9_1455.dds", 1455},
        {"_9_0001.dds", 1},        // empty set part
        {"Earth_9_0001", 1},       // no extension
        {"Earth_+9_+0007.dds", 7}, // signs as "%d" reads them
        {"Earth_9_-0.dds", 0},
        {"Earth_ 9_\t42.dds", 42}, // white space before each number
        {"Earth_9_000000000000000000000001.dds", 1},
        {"Earth_9_1456.dds", std::nullopt}, // tile out of range
        {"Earth_9_-001.dds", std::nullopt},
        {"Earth_8_0001.dds", std::nullopt},   // level 8
        {"Earth_9_x.dds", std::nullopt},      // one integer only
        {"Earth_9.5_0001.dds", std::nullopt}, // the dot after 9 cuts the text
        {"Earth_9x_0001.dds", std::nullopt},
        {"Earth_9_.dds", std::nullopt},
        {"Earth_9_ .dds", std::nullopt},
        {"Earth_9_99999999999999999999.dds", std::nullopt},
        {"Earth_4294967305_0001.dds", std::nullopt}, // 2^32 + 9 is not 9
        {"Earth_9_4294967296.dds", std::nullopt},
        {"", std::nullopt},
        {"Earth.dds", std::nullopt},  // no "_"
        {"9_0001.dds", std::nullopt}, // one "_"
        {"_0001.dds", std::nullopt},
        {"Earth_9_0001.d_s", std::nullopt},     // second "_" from the end is after the level
        {"\xB0\xFF_9_0003.dds", 3},             // bytes above 127 are plain characters
        {"Earth_9\xA0_0003.dds", std::nullopt}, // 0xA0 is not white space
        {"Earth_9_\x85.dds", std::nullopt},
        {std::string("Earth_9_0004.dds\0_9_0005.dds", 29), 4}, // a title ends at NUL
    };
    // EXPECT lets the loop go on after a failure, and the quoted title tells which row failed.
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseTileFileTitle(c.title), c.tile) << '"' << c.title << '"';
    }
}

TEST(ParseTileFileTitle, LengthLimit) {
    const std::string tail = "_9_0123.dds";
    // The tail has 11 characters, so 244 letters fill the title up to the limit of 255.
    const std::string longest = std::string(FILE_TITLE_MAX - tail.size(), 'a') + tail;
    ASSERT_EQ(longest.size(), FILE_TITLE_MAX);
    EXPECT_EQ(ParseTileFileTitle(longest), 123);
    // One more letter leaves the tail as good as before, so only the length can refuse it.
    EXPECT_EQ(ParseTileFileTitle("a" + longest), std::nullopt);
    // Refused by its size, before the parse copies or scans the text.
    EXPECT_EQ(ParseTileFileTitle(std::string(100000, '_')), std::nullopt);
}

// The command line's rule: exactly NAME_9_NNNN.dds, where the loose parse
// also takes editors' copies, backups and other spellings of the number.
TEST(ParseExactTileFileTitle, Table) {
    struct ParseCase {
        std::string title;
        std::optional<int32_t> tile;
    };
    // The exact parse looks at fixed places in the last 11 characters. With five digits,
    // "Earth_9_00009.dds" ends in "9_00009.dds", which does not start with "_9_"; with one digit,
    // "Earth_9_9.dds" ends in "rth_9_9.dds". "_9_0009.dds" is all tail, which leaves no character
    // for the name.
    const ParseCase cases[] = {
        {"Earth_9_0009.dds", 9},
        {"Earth_9_0000.dds", 0},
        {"Earth_9_1455.dds", 1455},
        {"Earth_9_0009.DDS", 9}, // the extension in any case
        {"Earth_9_0009.dDs", 9},
        {"my_set_9_0001.dds", 1}, // underscores and dots in the name stay
        {"a.b_9_0001.dds", 1},
        {"x_9_0002_9_0003.dds", 3},
        {"\xB0\xFF_9_0003.dds", 3},
        {"Earth_9_0009.png", std::nullopt},
        {"Earth_9_0009.dds~", std::nullopt},
        {"Earth_9_0009.dds.orig", std::nullopt},
        {"Earth_9_0009 (1).dds", std::nullopt},
        {"Earth_9_9.dds", std::nullopt},
        {"Earth_9_00009.dds", std::nullopt},
        {"Earth_9_+009.dds", std::nullopt},
        {"Earth_9_ 009.dds", std::nullopt},
        {"Earth_9_0009", std::nullopt},
        {"Earth_9_0009.", std::nullopt},
        {"Earth_09_0009.dds", std::nullopt},
        {"Earth_8_0009.dds", std::nullopt},
        {"Earth_9_1456.dds", std::nullopt},
        {"_9_0009.dds", std::nullopt}, // no name
        {"Earth_9_0009.ddß", std::nullopt},
        {std::string("Earth_9_0004.dds\0_9_0005.dds", 29), std::nullopt},
        {std::string("Ea\0rth_9_0004.dds", 18), std::nullopt},
        {"", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseExactTileFileTitle(c.title), c.tile) << '"' << c.title << '"';
        if (c.tile) {
            // Holds the two parsers together: what the strict one accepts, the loose one must read
            // as the same tile. The reverse is not asked, as the refused rows include names that
            // the loose parse takes.
            EXPECT_EQ(ParseTileFileTitle(c.title), c.tile) << '"' << c.title << '"';
        }
    }
    const std::string tail = "_9_0123.dds";
    const std::string longest = std::string(FILE_TITLE_MAX - tail.size(), 'a') + tail;
    EXPECT_EQ(ParseExactTileFileTitle(longest), 123);
    EXPECT_EQ(ParseExactTileFileTitle("a" + longest), std::nullopt);
}

// Random titles made of the characters that matter to the parse, and bytes
// above 127, must never crash; an accepted title always names a valid tile.
TEST(ParseTileFileTitle, ArbitraryBytesAreSafe) {
    // A plain array without a closing NUL, so sizeof below is exactly the number of characters to
    // choose from, and the '\0' among them is a wanted choice.
    const char alphabet[] = {'_', '.', ' ', '\t', '-',    '+',    '0',   '9',
                             '1', '4', 'x', '\0', '\x80', '\xB0', '\xFF'};
    // The fixed seed gives the same titles on every run, so a failure can be repeated.
    std::mt19937 random(1456);
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 23, so empty titles and ones too short to name a tile come up as
        // well.
        std::string title(random() % 24, ' ');
        for (char& c : title) {
            c = alphabet[random() % sizeof alphabet];
        }
        const std::optional<int32_t> tile = ParseTileFileTitle(title);
        if (tile) {
            EXPECT_TRUE(IsValidTile(*tile)) << title;
        }
    }
}

TEST_F(TileFilesTest, RegisterTileFileAdjustsCountsByStateAndMode) {
    // The deltas are what the registration must add to each count. An active slot registered in
    // test mode stays loaded but loses its active state, hence 0 and -1.
    struct RegisterCase {
        bool loadedBefore, activeBefore;
        RegisterMode mode;
        int32_t loadedDelta, activeDelta;
    };
    const RegisterCase cases[] = {
        {false, false, RegisterMode::Normal, 1, 1}, {false, false, RegisterMode::Test, 1, 0},
        {true, false, RegisterMode::Normal, 0, 1},  {true, false, RegisterMode::Test, 0, 0},
        {true, true, RegisterMode::Normal, 0, 0},   {true, true, RegisterMode::Test, 0, -1},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loadedBefore << c.activeBefore
                                        << (c.mode == RegisterMode::Test ? " test" : " normal"));
        ResetRegistry(reg);
        LoadSlot(reg, 200, "other.tex", false); // a bystander
        if (c.loadedBefore) {
            LoadSlot(reg, 123, "set_tile.tex", c.activeBefore, 17);
        }
        // Starts the flag at the opposite of what the mode must leave, so a registration that
        // forgot to set it would fail below.
        reg.slots[123].test = c.mode == RegisterMode::Normal; // overwritten either way
        // Taken after the slots are prepared, so that the differences show the registration alone.
        const int32_t loaded = reg.loadedCount;
        const int32_t active = reg.activeCount;
        ASSERT_TRUE(RegisterTileFile(reg, "Earth_9_0123.dds", "C:\\t\\Earth_9_0123.dds", c.mode));
        EXPECT_TRUE(RegistryConsistent(reg));
        EXPECT_EQ(reg.loadedCount - loaded, c.loadedDelta);
        EXPECT_EQ(reg.activeCount - active, c.activeDelta);
        const TileSlot& slot = reg.slots[123];
        EXPECT_EQ(slot.path, "C:\\t\\Earth_9_0123.dds");
        // The slot loaded beforehand had chunk 17; a tile file must put it back to 0.
        EXPECT_EQ(slot.chunkIndex, 0);
        EXPECT_EQ(slot.active, c.mode == RegisterMode::Normal);
        EXPECT_EQ(slot.test, c.mode == RegisterMode::Test);
    }
}

TEST_F(TileFilesTest, RegisteringTwiceKeepsTheSecondPath) {
    ASSERT_TRUE(
        RegisterTileFile(reg, "Earth_9_0123.dds", "a/Earth_9_0123.dds", RegisterMode::Normal));
    ASSERT_TRUE(
        RegisterTileFile(reg, "Earth_9_0123.dds", "b/Earth_9_0123.dds", RegisterMode::Normal));
    // The second call finds the slot loaded and active, so it replaces the path and adds nothing
    // to either count.
    EXPECT_EQ(reg.loadedCount, 1);
    EXPECT_EQ(reg.activeCount, 1);
    EXPECT_EQ(reg.slots[123].path, "b/Earth_9_0123.dds");
    // The slot comes from the title, not from the path.
    ASSERT_TRUE(RegisterTileFile(reg, "Mars_9_0007.dds", "x/Earth_9_0123.dds", RegisterMode::Test));
    EXPECT_EQ(reg.slots[7].path, "x/Earth_9_0123.dds");
    EXPECT_TRUE(RegistryConsistent(reg));
}

TEST_F(TileFilesTest, RefusedRegistrationChangesNothing) {
    LoadSlot(reg, 1, "set_tile.tex", true, 5);
    // 261 characters, over the limit of 255, but otherwise a proper name for tile 1. That is the
    // loaded slot, so a registration let through by mistake would show in the checks below.
    const std::string tooLong = std::string(250, 'a') + "_9_0001.dds";
    for (const std::string& title :
         {std::string(), std::string("Earth_9_1456.dds"), std::string("9_0001.dds"), tooLong}) {
        EXPECT_FALSE(RegisterTileFile(reg, title, "dir/" + title, RegisterMode::Normal)) << title;
    }
    // Here the title is good and names the loaded slot; the empty path alone must cause the
    // refusal.
    EXPECT_FALSE(RegisterTileFile(reg, "Earth_9_0001.dds", "", RegisterMode::Test));
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.loadedCount, 1);
    EXPECT_EQ(reg.slots[1].path, "set_tile.tex");
    EXPECT_EQ(reg.slots[1].chunkIndex, 5);
    EXPECT_TRUE(reg.slots[1].active);
}

TEST_F(TileFilesTest, AdoptTileSetName) {
    struct AdoptCase {
        std::string title;
        std::string name;
    };
    // The name ends at the first "_", so "my_set" gives only "my", although the parse finds the
    // level from the other end. In the long rows "Ж" takes 2 bytes, and 127 of them make 254,
    // where one more would reach 256; "地" takes 3, and 85 of them fill the 255 exactly.
    const AdoptCase cases[] = {
        {"Earth_9_0123.dds", "Earth"},
        {"my_set_9_0001.dds", "my"},
        {"_9_0001.dds", ""},
        {"Earth.dds", "Earth.dds"},
        {std::string(300, 'n'), std::string(TILE_SET_NAME_MAX, 'n')},
        {"\xB0x_9_0001.dds", "\xB0x"},
        {"Земля_9_0001.dds", "Земля"},
        // Too long: cut before the character that would not fit whole.
        {Repeat("Ж", 128) + "_9_0001.dds", Repeat("Ж", 127)},
        {Repeat("地", 86), Repeat("地", 85)},
        {std::string(254, 'a') + "\xF0\x9F\x8C\x8D_9_0001.dds", std::string(254, 'a')},
    };
    for (const AdoptCase& c : cases) {
        // Needed for each row, since a name that is already set is left alone and the first row's
        // result would stay.
        reg.tileSetName.clear();
        AdoptTileSetName(reg, c.title);
        EXPECT_EQ(reg.tileSetName, c.name) << c.title;
    }
    reg.tileSetName = "Moon";
    AdoptTileSetName(reg, "Earth_9_0123.dds");
    EXPECT_EQ(reg.tileSetName, "Moon");
}

// At most 255 bytes, never half a character; bytes that are no UTF-8 are cut
// where the limit falls.
TEST(CutTileSetName, KeepsWholeCharactersWithinTheLimit) {
    // kept counts bytes, not characters: the four letters of "Луна" are 8.
    struct CutCase {
        std::string text;
        size_t kept;
    };
    const CutCase cases[] = {
        {"", 0},
        {"Луна", 8},
        {std::string(255, 'n'), 255},
        {std::string(256, 'n'), 255},
        {std::string(253, 'n') + "Ж", 255},                // ends exactly at the limit
        {std::string(254, 'n') + "Ж", 254},                // 2-byte character across it
        {std::string(253, 'n') + "地", 253},               // 3-byte character across it
        {std::string(252, 'n') + "\xF0\x9F\x8C\x8D", 252}, // 4-byte character across it
        {std::string(300, '\x80'), 255},                   // continuation bytes only
    };
    for (const CutCase& c : cases) {
        const std::string name = CutTileSetName(c.text);
        // The result must be an untouched prefix of the text, so both its length and its bytes are
        // compared.
        EXPECT_EQ(name, c.text.substr(0, c.kept)) << c.text.size();
        EXPECT_LE(name.size(), TILE_SET_NAME_MAX);
    }
}

// A fresh folder under the system's temporary folder, removed at the end.
class TestAllTilesTest : public TileFilesTest {
  protected:
    // The base SetUp must be called by hand, as this override hides it and the registry would not
    // be reset. create_directory returns false for a folder that already exists, so the test stops
    // rather than work among files left by another run.
    void SetUp() override {
        TileFilesTest::SetUp();
        folder =
            fs::temp_directory_path() / ("velmora_tiles_" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(folder));
        for (const char* name : {"Earth_9_0001.dds", "Earth_9_0042.dds", "Earth_9_1455.dds",
                                 "Earth_9_0002.txt", "Mars_9_0003.dds"}) {
            // The files stay without contents: TestAllTiles, called here with no filter, needs
            // them only to exist.
            ASSERT_TRUE(OpenBinaryFile((folder / name).string(), "w")) << name;
        }
        fs::create_directory(folder / "Earth_9_0004.dds"); // a folder, not a tile file
    }
    void TearDown() override {
        // With an error code, a folder that cannot be removed does not throw and so does not fail
        // the test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Gives a path that ends in name, as TestAllTiles demands of its path and title.
    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
};

TEST_F(TestAllTilesTest, RegistersOnlyExistingTileFilesOfTheFolder) {
    LoadSlot(reg, 1, "set_tile.tex", true, 1);    // loaded and active: stays so
    LoadSlot(reg, 700, "set_tile.tex", false, 2); // loaded and inactive
    const std::string chosen = PathOf("Earth_9_0042.dds");
    // Three files fit the chosen name: 1, 42 and 1455. Slot 1 is loaded already and keeps its own
    // file, so two are registered, and with the two slots loaded before that makes four.
    EXPECT_EQ(TestAllTiles(reg, "Earth_9_0042.dds", chosen), 2);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.loadedCount, 4);
    EXPECT_EQ(reg.activeCount, 1);

    EXPECT_EQ(reg.slots[42].path, chosen);
    EXPECT_EQ(reg.slots[1455].path, PathOf("Earth_9_1455.dds"));
    for (const int32_t tile : {42, 1455}) {
        EXPECT_TRUE(reg.slots[tile].test);
        EXPECT_FALSE(reg.slots[tile].active);
    }
    EXPECT_EQ(reg.slots[1].path, "set_tile.tex");
    EXPECT_TRUE(reg.slots[1].active);
    EXPECT_TRUE(reg.slots[1].test);
    EXPECT_TRUE(reg.slots[700].test);
    // Tile 2 has only a .txt file, tile 3 only a file of another set, and tile 4 is a folder; 0
    // and 43 have nothing.
    for (const int32_t absent : {0, 2, 3, 4, 43}) {
        EXPECT_FALSE(reg.slots[absent].loaded()) << absent;
    }
}

TEST_F(TestAllTilesTest, OnEmptyRegistryRegistersTheThreeFiles) {
    EXPECT_EQ(TestAllTiles(reg, "Earth_9_0042.dds", PathOf("Earth_9_0042.dds")), 3);
    EXPECT_TRUE(RegistryConsistent(reg));
    EXPECT_EQ(reg.loadedCount, 3);
    EXPECT_EQ(reg.activeCount, 0);
    EXPECT_EQ(reg.slots[1].path, PathOf("Earth_9_0001.dds"));
    EXPECT_EQ(reg.slots[42].path, PathOf("Earth_9_0042.dds"));
    EXPECT_EQ(reg.slots[1455].path, PathOf("Earth_9_1455.dds"));
    // Running it again finds every file already loaded.
    EXPECT_EQ(TestAllTiles(reg, "Earth_9_0042.dds", PathOf("Earth_9_0042.dds")), 0);
    EXPECT_EQ(reg.loadedCount, 3);
}

TEST_F(TestAllTilesTest, UnusableTitlesRegisterNothingButStillMarkLoadedSlots) {
    struct TitleCase {
        std::string title, path;
    };
    // "Earth_9_42.dds" loses "9_42.dds", its last 8 characters, so the names tried look like
    // "Earth_0042.dds", which the parse refuses for having a single "_".
    const TitleCase cases[] = {
        {"a.dds", PathOf("a.dds")}, // shorter than 8 characters
        {"", PathOf("")},
        {"Earth_9_42.dds", PathOf("Earth_9_42.dds")},     // rewrite leaves one "_"
        {"Earth_9_0042.dds", PathOf("Other_9_0042.dds")}, // path does not end in title
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.title + " / " + c.path);
        ResetRegistry(reg);
        LoadSlot(reg, 9, "set_tile.tex", true);
        EXPECT_EQ(TestAllTiles(reg, c.title, c.path), 0);
        EXPECT_TRUE(RegistryConsistent(reg));
        EXPECT_EQ(reg.loadedCount, 1);
        // Loaded slots are marked before the title matters, so even an unusable one leaves this
        // slot under test, and still active.
        EXPECT_TRUE(reg.slots[9].test);
        EXPECT_TRUE(reg.slots[9].active);
    }
}

} // namespace
