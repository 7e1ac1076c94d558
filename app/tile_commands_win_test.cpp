// The tile menu's commands in the real window: what each one asks in its file
// dialog, and what it does to the registry, the window title and the status
// line. None of them may open the help file or show any box but the export
// and load failures.
#include "app/window_test_support.h"

#include "tileset/tileset_test_support.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;

constexpr DWORD OPEN_TILE_FLAGS = 0x81804; // explorer, file and path must exist, no read-only box
constexpr DWORD SAVE_TILE_FLAGS = 0x80006; // explorer, no read-only box, asks before replacing
const std::string PLAIN_TITLE = "Velmora Tile Manager";
const std::string EXPORT_FAILED = "Failed to export tile\n";
const std::string LOAD_FAILED = "Failed to load tile\n";

// Command and ChooseFromTileMenu are made public because the case table of
// LoadAndTestRefuseAFileThatIsNoTileImage calls them through a TileCommandsTest reference. A test
// body is a class derived from this one, and protected members of a base cannot be reached through
// a reference to the base.
class TileCommandsTest : public MainWindowFixture {
  public:
    using MainWindowFixture::ChooseFromTileMenu;
    using MainWindowFixture::Command;

  protected:
    // Checks what holds after any of these tests, before the base fixture takes the window down.
    // rfind with position 0 can match only at the start, so it asks whether the text begins with
    // the phrase. Tests that clear the boxes between cases leave just those of the last case to be
    // checked here.
    void TearDown() override {
        EXPECT_TRUE(TheScript.helps.empty());
        for (const MessageBoxCall& box : TheScript.boxes) {
            EXPECT_TRUE(box.text.rfind(EXPORT_FAILED, 0) == 0 ||
                        box.text.rfind(LOAD_FAILED, 0) == 0)
                << box.text;
        }
        MainWindowFixture::TearDown();
    }

    // Puts the answer in the queue for a file dialog that a later command opens, so it has to come
    // before the command. An answer that no dialog takes stays queued and would go to the next
    // one.
    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }
    void Cancel() { TheScript.dialogAnswers.push_back({true, ""}); }

    // The counts part of the status line.
    std::string Counts() const {
        const std::string text = StatusText();
        const size_t at = text.find("Loaded:");
        return at == std::string::npos ? text : text.substr(at);
    }

    std::vector<std::string> Files() const { return FolderNames(dir.path()); }

    TempDir dir;
};

// Holds what the three tile dialogs share, so callers pass just what differs: title, proposed
// name, open or save, and flags. No initial folder is expected because SettingsInUse is off here,
// and RememberedFolder then returns an empty string.
void ExpectTileDialog(const DialogCall& call, const char* title, const char* initialName, bool save,
                      DWORD flags) {
    EXPECT_EQ(call.title, title);
    EXPECT_EQ(call.initialName, initialName);
    EXPECT_EQ(call.save, save);
    EXPECT_EQ(call.flags, flags);
    EXPECT_EQ(call.structSize, sizeof(OPENFILENAMEW));
    EXPECT_EQ(call.filter, (std::vector<std::string>{"Tile file", "*.dds"}));
    EXPECT_EQ(call.maxFile, 1024u);
    EXPECT_EQ(call.instance, ProgramInstance);
    EXPECT_FALSE(call.hasCustomFilter || call.hasFileTitle || call.hasInitialDir ||
                 call.hasDefaultExtension);
}

// The menu is opened on tile 5 but the chosen file names tile 7, so slot 7 must fill and slot 5
// stay empty. The first load also gives the set its name: the dialog proposes *_9_0005.dds before
// it and Earth_9_0008.dds after it.
TEST_F(TileCommandsTest, LoadFillsTheSlotThatTheChosenFileNames) {
    const std::string earth7 = dir / "Earth_9_0007.dds";
    WriteBytes(earth7, GeImage(7));
    WriteBytes(dir / "Moon_9_0008.dds", GeImage(8));
    Answer(earth7);
    ChooseFromTileMenu(5, IDM_TILE_LOAD);
    ASSERT_EQ(TheScript.dialogs.size(), 1u);
    ExpectTileDialog(TheScript.dialogs[0], "Load tile", "*_9_0005.dds", false, OPEN_TILE_FLAGS);
    EXPECT_EQ(TheScript.dialogs[0].owner, window);

    EXPECT_EQ(Registry.slots[7].path, earth7);
    EXPECT_TRUE(Registry.slots[7].active);
    EXPECT_FALSE(Registry.slots[7].test);
    EXPECT_FALSE(Registry.slots[5].loaded());
    EXPECT_EQ(Registry.tileSetName, "Earth");
    EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
    EXPECT_EQ(Counts(), "Loaded: 1  |  Active: 1");
    EXPECT_FALSE(SaveItemGrayed());

    // A file of another set keeps the set name; the dialog proposes it.
    Answer(dir / "Moon_9_0008.dds");
    ChooseFromTileMenu(8, IDM_TILE_LOAD);
    ASSERT_EQ(TheScript.dialogs.size(), 2u);
    EXPECT_EQ(TheScript.dialogs[1].initialName, "Earth_9_0008.dds");
    EXPECT_TRUE(Registry.slots[8].active);
    EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
    EXPECT_EQ(Counts(), "Loaded: 2  |  Active: 2");
}

TEST_F(TileCommandsTest, LoadThatRegistersNothingChangesNothing) {
    struct Case {
        const char* what;
        bool cancel;
        const char* name;
    };
    // After the cancelled dialog, the names fail at different points: no tile name at all, level 8
    // where 9 is wanted, and tile 1456, one above the last index 1455. None of these files exists
    // in the folder.
    const Case cases[] = {
        {"cancelled", true, ""},
        {"not a tile file name", false, "readme.dds"},
        {"another level", false, "Earth_8_0007.dds"},
        {"tile out of range", false, "Earth_9_1456.dds"},
    };
    // An inactive tile beforehand makes the counts 1 and 0, so a tile that slipped in would show
    // in them as well as in the registry. The two flags of Fill are active and test, in that
    // order.
    Fill(Registry, 3, dir / "x_9_0003.dds", false, false);
    const TileRegistry before = Registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.cancel ? Cancel() : Answer(dir / c.name);
        ChooseFromTileMenu(7, IDM_TILE_LOAD);
        EXPECT_TRUE(SameRegistry(Registry, before));
        EXPECT_EQ(Title(), PLAIN_TITLE);
        EXPECT_EQ(Counts(), "Loaded: 1  |  Active: 0");
    }
    EXPECT_EQ(TheScript.dialogs.size(), std::size(cases));
}

TEST_F(TileCommandsTest, TestOnALoadedTileFlipsItsFlagWithoutADialog) {
    // The path is not written to disk: flipping the flag of a loaded slot reads no file. Two flips
    // bring the flag back, and active stays as it was throughout, which keeps the Active count at
    // 1.
    Fill(Registry, 5, dir / "Earth_9_0005.dds", true, false);
    ChooseFromTileMenu(5, IDM_TILE_TEST);
    EXPECT_TRUE(Registry.slots[5].test);
    EXPECT_TRUE(Registry.slots[5].active);
    ChooseFromTileMenu(5, IDM_TILE_TEST);
    EXPECT_FALSE(Registry.slots[5].test);
    EXPECT_TRUE(Registry.slots[5].active);
    EXPECT_TRUE(TheScript.dialogs.empty());
    EXPECT_EQ(Counts(), "Loaded: 1  |  Active: 1");
}

// Loading under test fills the slot but leaves it inactive. The set gets no name, the title stays
// plain, and Save stays grayed, since the count of active tiles is 0 with one tile loaded.
TEST_F(TileCommandsTest, TestOnAnEmptyTileRegistersTheFileUnderTest) {
    const std::string earth5 = dir / "Earth_9_0005.dds";
    WriteBytes(earth5, GeImage(5));
    Answer(earth5);
    ChooseFromTileMenu(5, IDM_TILE_TEST);
    ASSERT_EQ(TheScript.dialogs.size(), 1u);
    ExpectTileDialog(TheScript.dialogs[0], "Test tile", "*_9_0005.dds", false, OPEN_TILE_FLAGS);

    EXPECT_EQ(Registry.slots[5].path, earth5);
    EXPECT_TRUE(Registry.slots[5].test);
    EXPECT_FALSE(Registry.slots[5].active);
    EXPECT_EQ(Registry.tileSetName, "");
    EXPECT_EQ(Title(), PLAIN_TITLE);
    EXPECT_EQ(Counts(), "Loaded: 1  |  Active: 0");
    EXPECT_TRUE(SaveItemGrayed());
}

TEST_F(TileCommandsTest, DeletingTheLastTileRestoresThePlainTitle) {
    for (const char* name : {"Earth_9_0007.dds", "Earth_9_0008.dds", "Moon_9_0001.dds"}) {
        WriteBytes(dir / name, GeImage(1));
    }
    Answer(dir / "Earth_9_0007.dds");
    ChooseFromTileMenu(7, IDM_TILE_LOAD);
    Answer(dir / "Earth_9_0008.dds");
    ChooseFromTileMenu(8, IDM_TILE_LOAD);

    // Two Earth tiles are loaded here. Deleting the first must keep the set name and the title, as
    // slot 8 is still loaded; the second delete takes the count from 1 to 0, which clears both and
    // grays Save.
    ChooseFromTileMenu(7, IDM_TILE_DELETE);
    EXPECT_FALSE(Registry.slots[7].loaded());
    EXPECT_EQ(Registry.tileSetName, "Earth");
    EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
    EXPECT_EQ(Counts(), "Loaded: 1  |  Active: 1");

    ChooseFromTileMenu(8, IDM_TILE_DELETE);
    EXPECT_EQ(Registry.tileSetName, "");
    EXPECT_EQ(Title(), PLAIN_TITLE);
    EXPECT_EQ(Counts(), "Loaded: 0  |  Active: 0");
    EXPECT_TRUE(SaveItemGrayed());

    // The next tile names the set afresh.
    Answer(dir / "Moon_9_0001.dds");
    ChooseFromTileMenu(1, IDM_TILE_LOAD);
    EXPECT_EQ(Title(), "Velmora Tile Manager - Moon");
}

// The tile menu's toggle shares its id with the main menu's Activate all but
// must act on the one tile only.
TEST_F(TileCommandsTest, ActivateTogglesOnlyThatTile) {
    // Two inactive tiles tell the meanings of the shared id apart: acting on all of them would
    // give Active: 2, acting on tile 3 gives Active: 1.
    Fill(Registry, 3, dir / "Earth_9_0003.dds", false, false);
    Fill(Registry, 4, dir / "Earth_9_0004.dds", false, false);
    ChooseFromTileMenu(3, IDM_ACTIVATE_ALL);
    EXPECT_TRUE(Registry.slots[3].active);
    EXPECT_FALSE(Registry.slots[4].active);
    EXPECT_EQ(Counts(), "Loaded: 2  |  Active: 1");
    EXPECT_FALSE(SaveItemGrayed());

    ChooseFromTileMenu(3, IDM_ACTIVATE_ALL);
    EXPECT_FALSE(Registry.slots[3].active);
    EXPECT_EQ(Counts(), "Loaded: 2  |  Active: 0");
    EXPECT_TRUE(SaveItemGrayed());
}

TEST_F(TileCommandsTest, ExportWritesExactlyTheSlotsImage) {
    struct Case {
        const char* what;
        Bytes before; // empty: no file there yet
    };
    // The second case leaves three images' worth of bytes at the destination. An export that wrote
    // over the start without shortening the file would leave two images behind the new one, and
    // the comparison of all bytes would fail.
    const Case cases[] = {
        {"new file", {}},
        {"longer file replaced", Concat({GeImage(1), GeImage(2), GeImage(3)})},
    };
    // Slot 5 reads image 5 of the texture, counted from 0: after images 10 to 14 comes
    // LtImage(15), the one of its kind among seven. A wrong offset in either direction therefore
    // exports different bytes.
    const std::string texture = dir / "Earth_tile.tex";
    WriteBytes(texture, Concat({GeImage(10), GeImage(11), GeImage(12), GeImage(13), GeImage(14),
                                LtImage(15), GeImage(16)}));
    Fill(Registry, 5, texture, true, false, 5);
    Registry.tileSetName = "Earth";
    const TileRegistry before = Registry;
    const std::string destination = dir / "out.dds";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.before.empty()) {
            WriteBytes(destination, c.before);
        }
        TheScript.dialogs.clear();
        Answer(destination);
        ChooseFromTileMenu(5, IDM_TILE_EXPORT);
        ASSERT_EQ(TheScript.dialogs.size(), 1u);
        ExpectTileDialog(TheScript.dialogs[0], "Export tile", "Earth_9_0005.dds", true,
                         SAVE_TILE_FLAGS);
        EXPECT_EQ(ReadBytes(destination), LtImage(15));
        EXPECT_EQ(Files(), (std::vector<std::string>{"Earth_tile.tex", "out.dds"}));
        EXPECT_TRUE(TheScript.boxes.empty());
        EXPECT_TRUE(SameRegistry(Registry, before));
    }
}

TEST_F(TileCommandsTest, FailedExportShowsTheErrorBoxAndLeavesTheDestination) {
    struct Case {
        const char* what;
        const char* source; // file of the slot, in the scratch folder
        Bytes sourceBytes;  // empty: the source does not exist
        Bytes destination;  // empty: no destination file
        bool readOnly;
        std::string reason; // the box's second line
    };
    const std::string destination = dir / "out.dds";
    // The slot reads image 1, which starts after one full image. The short source holds one image
    // and 100 bytes more, so the file can be opened but the image is cut off. The read-only case
    // has a good source, so that the destination is what makes it fail.
    const Case cases[] = {
        {"source gone",
         "gone.tex",
         {},
         {},
         false,
         "cannot read " + dir / "gone.tex" + ": no such file"},
        {"source shorter than the image",
         "short.tex",
         Bytes(TILE_IMAGE_BYTES + 100, 7),
         {},
         false,
         "cannot read the image of tile 0005: " + dir / "short.tex" + " ends before it"},
        {"read-only destination", "good.tex", Concat({GeImage(1), GeImage(2)}), GeImage(9), true,
         "cannot replace " + destination + ": it is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        if (!c.sourceBytes.empty()) {
            WriteBytes(dir / c.source, c.sourceBytes);
        }
        if (!c.destination.empty()) {
            WriteBytes(destination, c.destination);
        }
        if (c.readOnly) {
            // On Windows, taking the write permission away sets the read-only attribute. The file
            // can still be read, which the comparison of its bytes below needs.
            std::filesystem::permissions(destination, std::filesystem::perms::all,
                                         std::filesystem::perm_options::remove);
        }
        const std::vector<std::string> filesBefore = Files();
        Fill(Registry, 5, dir / c.source, true, false, 1);
        TheScript.boxes.clear();
        Answer(destination);
        ChooseFromTileMenu(5, IDM_TILE_EXPORT);

        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].text, EXPORT_FAILED + c.reason);
        EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(Files(), filesBefore);
        EXPECT_EQ(ReadBytes(destination), c.destination);

        if (c.readOnly) {
            std::filesystem::permissions(destination, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
        std::filesystem::remove(destination);
    }
}

// Choosing a file that loaded tiles are read from gets a box that names it and
// says so, and neither that file nor any other changes.
TEST_F(TileCommandsTest, ExportOntoLoadedTilesIsRefusedWithTheReason) {
    const std::string texture = dir / "Earth_tile.tex";
    const std::string single = dir / "Earth_9_0007.dds";
    const Bytes textureBytes = Concat({GeImage(10), LtImage(11)});
    WriteBytes(texture, textureBytes);
    WriteBytes(single, LtImage(70));
    // Slots 4 and 5 share the texture and slot 7 has its own file. Exporting tile 5 onto the
    // texture would overwrite the very file it is read from. Slot 7 is inactive and under test,
    // which shows that being loaded is enough to keep its file from being replaced.
    Fill(Registry, 4, texture, true, false, 0);
    Fill(Registry, 5, texture, true, false, 1);
    Fill(Registry, 7, single, false, true);
    Registry.tileSetName = "Earth";
    const TileRegistry before = Registry;
    const std::vector<std::string> filesBefore = Files();

    struct Case {
        const char* what;
        std::string destination;
    };
    const Case cases[] = {
        {"the set's texture file", texture},
        {"another tile's file", single},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheScript.boxes.clear();
        Answer(c.destination);
        ChooseFromTileMenu(5, IDM_TILE_EXPORT);
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].owner, window);
        EXPECT_EQ(TheScript.boxes[0].text,
                  EXPORT_FAILED + c.destination + " is in use by loaded tiles");
        EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(ReadBytes(texture), textureBytes);
        EXPECT_EQ(ReadBytes(single), LtImage(70));
        EXPECT_EQ(Files(), filesBefore);
        EXPECT_TRUE(SameRegistry(Registry, before));
    }
}

TEST_F(TileCommandsTest, ExportThatIsCancelledOrHasNoImageDoesNothing) {
    struct Case {
        const char* what;
        bool loaded;
        size_t dialogs;
    };
    const Case cases[] = {
        {"cancelled dialog", true, 1},
        {"empty slot", false, 0},
    };
    WriteBytes(dir / "Earth_9_0005.dds", GeImage(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        if (c.loaded) {
            Fill(Registry, 5, dir / "Earth_9_0005.dds", true, false);
        }
        TheScript.dialogs.clear();
        // Queued for both cases. ExportTile leaves an empty slot before it opens a dialog, so
        // there the answer is not taken; it must be cleared at the end of the case or it would
        // remain for a later dialog.
        Cancel();
        ChooseFromTileMenu(5, IDM_TILE_EXPORT);
        EXPECT_EQ(TheScript.dialogs.size(), c.dialogs);
        EXPECT_TRUE(TheScript.boxes.empty());
        EXPECT_EQ(Files(), std::vector<std::string>{"Earth_9_0005.dds"});
        TheScript.dialogAnswers.clear();
    }
}

// A picture named like a tile file (Moon_9_0700.png names tile 700) is no
// tile image: whichever command chose it, a box names it and says why, and
// nothing changes, not even the undo history.
TEST_F(TileCommandsTest, LoadAndTestRefuseAFileThatIsNoTileImage) {
    const std::string picture = dir / "Moon_9_0700.png";
    // The length is what gives the picture away: 5123 bytes where a tile file holds 32896. The
    // name passes, since it carries level 9 and tile 700.
    Bytes png(5123, 0x42);
    png[0] = 0x89;
    png[1] = 'P';
    WriteBytes(picture, png);
    Fill(Registry, 3, dir / "x_9_0003.dds", true, false);
    // Fill changes the registry without telling the window. Without this call the expected counts
    // would be taken from a status line that does not know of slot 3 yet.
    UpdateStatusLine(StatusBar);
    const TileRegistry before = Registry;
    const std::string status = Counts();

    struct Case {
        const char* what;
        std::function<void(TileCommandsTest&)> choose;
    };
    const Case cases[] = {
        {"tile menu, Load", [](TileCommandsTest& t) { t.ChooseFromTileMenu(700, IDM_TILE_LOAD); }},
        {"tile menu, Test", [](TileCommandsTest& t) { t.ChooseFromTileMenu(700, IDM_TILE_TEST); }},
        {"File, Load tile", [](TileCommandsTest& t) { t.Command(IDM_LOAD_TILE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheScript.boxes.clear();
        Answer(picture);
        c.choose(*this);
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].text,
                  LOAD_FAILED + picture + " is 5123 bytes long; a tile file holds 32896");
        EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(TheScript.boxes[0].owner, window);
        EXPECT_TRUE(SameRegistry(Registry, before));
        EXPECT_EQ(Title(), PLAIN_TITLE);
        EXPECT_EQ(Counts(), status);
        EXPECT_NE(GetMenuState(GetMenu(window), IDM_UNDO, MF_BYCOMMAND) & MF_GRAYED, 0u)
            << "a refused file made a step";
    }
}

} // namespace
