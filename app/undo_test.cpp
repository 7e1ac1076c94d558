// Action, Undo and Redo in the real window: every command that changes the
// tiles is one step, undone and redone exactly; the menu names the step; the
// unsaved-changes question, the viewer and the map follow; and Undo or Redo
// with nothing to do, or while a menu or dialog is open, does nothing.
#include "app/window_test_support.h"

#include "app/main_menu.h"
#include "app/make_set.h"
#include "app/seam_check.h"
#include "app/tile_viewer.h"
#include "app/unsaved_changes.h"
#include "tileset/tileset_test_support.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace window_test;
using namespace tileset_test;

constexpr BYTE KEY_DOWN = 0x80;

struct Item {
    std::string text;
    bool grayed;
    bool operator==(const Item& other) const {
        return text == other.text && grayed == other.grayed;
    }
};

std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << '"' << item.text << '"' << (item.grayed ? " grayed" : "");
}

class UndoTest : public MainWindowFixture {
  public:
    using MainWindowFixture::ChooseFromTileMenu;
    using MainWindowFixture::Command;
    using MainWindowFixture::window;

    void SetUp() override {
        MainWindowFixture::SetUp();
        // The set Earth: 5 active, 6 inactive and under test, 7 active.
        WriteBytes(folder / "Earth_tile.bin",
                   MakeDescription({{5, {0, 1}}, {6, {1, 0}}, {7, {2, 1}}}));
        WriteBytes(folder / "Earth_tile.tex", Concat({GeImage(1), GeImage(2), GeImage(3)}));
        ASSERT_EQ(OpenTileSetFile(window, folder / "Earth_tile.bin", folder / "Earth_tile.tex",
                                  "Earth_tile.bin"),
                  SetOpened::Loaded);
        ToggleTileActive(Registry, 6);
        Registry.slots[6].test = true;
        WriteBytes(folder / "Earth_9_0500.dds", LtImage(9));
        WriteBytes(folder / "Earth_9_0005.dds", LtImage(8));
        WriteBytes(folder / "Moon_tile.bin", MakeDescription({{5, {0, 1}}, {900, {1, 1}}}));
        WriteBytes(folder / "Moon_tile.tex", Concat({GeImage(4), GeImage(5)}));
    }

    void TearDown() override {
        MakeSetFunction = MakeTileSet;
        CheckSeamsFunction = CheckSeams;
        MainWindowFixture::TearDown();
    }

    Item MenuItem(UINT id) const {
        wchar_t text[128] = {};
        GetMenuStringW(GetMenu(window), id, text, 128, MF_BYCOMMAND);
        return {Utf8Of(text), (GetMenuState(GetMenu(window), id, MF_BYCOMMAND) & MF_GRAYED) != 0};
    }

    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }

    TempDir folder;

  protected:
    // The viewer's client area as it paints it.
    std::vector<uint32_t> ViewerPixels() {
        RECT client{};
        GetClientRect(TileViewer, &client);
        HWND viewer = TileViewer;
        return DrawnPixels(client.right, client.bottom, [viewer](HDC dc) {
            SendMessageW(viewer, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        });
    }

    // A key with Ctrl (and Shift) through the program's accelerator table,
    // as the message loop passes it.
    void Accelerate(WPARAM key, bool shift = false) {
        BYTE keys[256] = {};
        keys[VK_CONTROL] = keys[VK_LCONTROL] = KEY_DOWN;
        keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? KEY_DOWN : 0;
        keys[key & 0xFF] = KEY_DOWN;
        SetKeyboardState(keys);
        HACCEL table =
            LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCELERATORS));
        MSG message{window, WM_KEYDOWN, key, 1, 0, {0, 0}};
        TranslateAcceleratorW(window, table, &message);
        BYTE none[256] = {};
        SetKeyboardState(none);
        PumpMessages();
    }
};

struct Step {
    const char* undoName;
    std::function<void(UndoTest&)> run;
};

// Each command, undone and redone twice: every slot, the counts, the set
// name and the title as before and as after, and the items naming it.
TEST_F(UndoTest, EveryCommandThatChangesTilesIsOneStepUndoneAndRedoneExactly) {
    EXPECT_EQ(MenuItem(IDM_UNDO), (Item{"&Undo\tCtrl+Z", true}));
    EXPECT_EQ(MenuItem(IDM_REDO), (Item{"&Redo\tCtrl+Y", true}));
    const Step steps[] = {
        {"Activate all", [](UndoTest& t) { t.Command(IDM_ACTIVATE_ALL); }},
        {"Deactivate all", [](UndoTest& t) { t.Command(IDM_DEACTIVATE_ALL); }},
        {"Delete all", [](UndoTest& t) { t.Command(IDM_DELETE_ALL); }},
        {"Test all",
         [](UndoTest& t) {
             t.Answer(t.folder / "Earth_9_0500.dds");
             t.Command(IDM_TEST_ALL);
         }},
        {"Load tile",
         [](UndoTest& t) {
             t.Answer(t.folder / "Earth_9_0005.dds");
             t.Command(IDM_LOAD_TILE);
         }},
        {"Load tile set",
         [](UndoTest& t) {
             t.Answer(t.folder / "Moon_tile.bin");
             t.Command(IDM_LOAD_TILE_SET);
         }},
        // The set just loaded and taken back is now the first recent set.
        {"Load tile set", [](UndoTest& t) { t.Command(IDM_RECENT_SET_FIRST); }},
        {"Make tile set from picture",
         [](UndoTest& t) {
             MakeSetFunction = [](const std::string&, const std::string& out, const MakeOptions&) {
                 WriteBytes(out, MakeDescription({{1000, {0, 1}}}));
                 WriteBytes(out.substr(0, out.size() - 3) + "tex", GeImage(6));
                 MakeResult made;
                 made.status = MakeStatus::Made;
                 return made;
             };
             t.Answer(t.folder / "picture.png");
             t.Answer(t.folder / "Made_tile.bin");
             t.Command(IDM_MAKE_TILE_SET);
         }},
        {"Delete tile 0005", [](UndoTest& t) { t.ChooseFromTileMenu(5, IDM_TILE_DELETE); }},
        {"Deactivate tile 0007", [](UndoTest& t) { t.ChooseFromTileMenu(7, IDM_ACTIVATE_ALL); }},
        {"Activate tile 0006", [](UndoTest& t) { t.ChooseFromTileMenu(6, IDM_ACTIVATE_ALL); }},
        {"Test tile 0005", [](UndoTest& t) { t.ChooseFromTileMenu(5, IDM_TILE_TEST); }},
        {"Load tile 0500",
         [](UndoTest& t) {
             t.Answer(t.folder / "Earth_9_0500.dds");
             t.ChooseFromTileMenu(500, IDM_TILE_LOAD);
         }},
        {"Blend into neighbours tile 0005",
         [](UndoTest& t) { t.ChooseFromTileMenu(5, IDM_TILE_BLEND); }},
        {"Blend tiles that do not fit",
         [](UndoTest& t) {
             CheckSeamsFunction = [](const TileRegistry&, const ProgressFunction&) {
                 SeamCheck check;
                 // 5, as 7's edge towards 6 is transparent: it has nothing to blend into.
                 check.findings.push_back(SeamFinding{SeamFindingKind::Colour, 5});
                 return check;
             };
             t.Command(IDM_BLEND_TILES);
         }},
        {"Drop files",
         [](UndoTest& t) {
             SendMessageW(
                 t.window, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({WideFromUtf8(t.folder / "Moon_tile.bin"),
                                                    WideFromUtf8(t.folder / "Earth_9_0500.dds")})),
                 0);
             PumpMessages();
         }},
    };
    const auto start = std::make_unique<TileRegistry>(Registry);
    const std::string title = Title();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.undoName);
        step.run(*this);
        ASSERT_FALSE(SameRegistry(Registry, *start)) << "the command changed nothing";
        const auto end = std::make_unique<TileRegistry>(Registry);
        const std::string endTitle = Title();
        EXPECT_EQ(MenuItem(IDM_UNDO),
                  (Item{"&Undo " + std::string(step.undoName) + "\tCtrl+Z", false}));
        EXPECT_EQ(MenuItem(IDM_REDO), (Item{"&Redo\tCtrl+Y", true}));
        for (int round = 0; round < 2; ++round) {
            Command(IDM_UNDO);
            EXPECT_TRUE(SameRegistry(Registry, *start));
            EXPECT_EQ(Title(), title);
            EXPECT_EQ(MenuItem(IDM_REDO),
                      (Item{"&Redo " + std::string(step.undoName) + "\tCtrl+Y", false}));
            Command(IDM_REDO);
            EXPECT_TRUE(SameRegistry(Registry, *end));
            EXPECT_EQ(Title(), endTitle);
        }
        Command(IDM_UNDO);
        ASSERT_TRUE(SameRegistry(Registry, *start));
    }
    // Each step undone leaves the one before it to undo: none here, as every
    // command was taken back before the next.
    Command(IDM_UNDO);
    EXPECT_TRUE(SameRegistry(Registry, *start));
}

// Save, Export and the map commands change no slot: no step, and a save
// leaves the steps before it to undo.
TEST_F(UndoTest, CommandsThatChangeNoTileAreNoSteps) {
    Command(IDM_DELETE_ALL);
    Command(IDM_UNDO);
    Command(IDM_ACTIVATE_ALL);
    Answer(folder / "Saved_tile.bin");
    Command(IDM_SAVE_TILE_SET);
    ASSERT_TRUE(std::filesystem::exists(folder / "Saved_tile.bin"));
    Command(IDM_MAP_EARTH);
    Command(IDM_MAP_TILE_TEXTURES);
    Answer(folder / "Exported.dds");
    ChooseFromTileMenu(5, IDM_TILE_EXPORT);
    EXPECT_EQ(MenuItem(IDM_UNDO), (Item{"&Undo Activate all\tCtrl+Z", false}));
}

// The keys reach Undo and Redo as the menu names them (Ctrl+Shift+Z too);
// with nothing to do they, and the ids sent directly, change nothing.
TEST_F(UndoTest, KeysAndIdsWithNothingToDoChangeNothing) {
    const auto start = std::make_unique<TileRegistry>(Registry);
    Accelerate('Z');
    Accelerate('Y');
    Accelerate('Z', true);
    Command(IDM_UNDO);
    Command(IDM_REDO);
    EXPECT_TRUE(SameRegistry(Registry, *start));

    Command(IDM_DELETE_ALL);
    const auto deleted = std::make_unique<TileRegistry>(Registry);
    Accelerate('Z');
    EXPECT_TRUE(SameRegistry(Registry, *start));
    Accelerate('Y');
    EXPECT_TRUE(SameRegistry(Registry, *deleted));
    Accelerate('Z');
    Accelerate('Z', true);
    EXPECT_TRUE(SameRegistry(Registry, *deleted));
}

// Undo back to the tiles as loaded means nothing to save; the question on
// closing comes exactly when the tiles differ from the last save or load.
TEST_F(UndoTest, UnsavedChangesFollowUndoAcrossASave) {
    RememberTilesAsSaved(); // as loading the set into the empty window did
    Command(IDM_DEACTIVATE_ALL);
    EXPECT_TRUE(TilesChanged());
    Command(IDM_UNDO);
    EXPECT_FALSE(TilesChanged());
    Command(IDM_REDO);
    EXPECT_TRUE(TilesChanged());

    Command(IDM_UNDO);
    ChooseFromTileMenu(6, IDM_ACTIVATE_ALL);
    Answer(folder / "Earth_tile.bin");
    Command(IDM_SAVE_TILE_SET);
    EXPECT_FALSE(TilesChanged());
    Command(IDM_UNDO); // back before the save: the files hold the other state
    EXPECT_TRUE(TilesChanged());
    EXPECT_EQ(MenuItem(IDM_REDO), (Item{"&Redo Activate tile 0006\tCtrl+Y", false}));
    Command(IDM_REDO);
    EXPECT_FALSE(TilesChanged());

    // Closing asks only while they differ.
    ShowMessageBox = [](HWND, LPCWSTR, LPCWSTR, UINT) { return IDCANCEL; };
    TheScript.boxes.clear();
    Command(IDM_UNDO);
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window)) << "closed without asking";
    Command(IDM_REDO);
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window)) << "asked with nothing to save";
}

// A save onto the set the slots read replaces its files: a tile deleted
// before the save and brought back after it reads its own image still.
TEST_F(UndoTest, UndoAfterSavingOntoTheSetBringsBackTheSameImages) {
    const Bytes five = SlotImage(Registry.slots[5]);
    const Bytes six = SlotImage(Registry.slots[6]);
    ASSERT_FALSE(five.empty());
    ChooseFromTileMenu(5, IDM_TILE_DELETE);
    ChooseFromTileMenu(6, IDM_TILE_DELETE);
    Answer(folder / "Earth_tile.bin");
    Command(IDM_SAVE_TILE_SET);
    ASSERT_FALSE(TilesChanged());
    Command(IDM_UNDO);
    Command(IDM_UNDO);
    EXPECT_TRUE(SlotImage(Registry.slots[5]) == five);
    EXPECT_TRUE(SlotImage(Registry.slots[6]) == six);
    Command(IDM_REDO);
    Command(IDM_REDO);
    EXPECT_FALSE(TilesChanged()) << "redone up to the save: as saved";
}

// The viewer shows its tile as the slot now has it, and closes when Undo
// empties the slot.
TEST_F(UndoTest, TheViewerFollows) {
    ASSERT_TRUE(ShowTileViewer(window, 5));
    const std::vector<uint32_t> shown = ViewerPixels();
    Answer(folder / "Earth_9_0005.dds");
    Command(IDM_LOAD_TILE); // another image in the viewer's slot
    ShowTileViewer(window, 5);
    const std::vector<uint32_t> loaded = ViewerPixels();
    ASSERT_NE(shown, loaded);
    Command(IDM_UNDO);
    ASSERT_NE(TileViewer, nullptr);
    EXPECT_EQ(ViewerPixels(), shown);
    Command(IDM_REDO);
    EXPECT_EQ(ViewerPixels(), loaded);

    Answer(folder / "Earth_9_0500.dds");
    Command(IDM_LOAD_TILE);
    ASSERT_TRUE(ShowTileViewer(window, 500));
    Command(IDM_UNDO);
    PumpMessages();
    EXPECT_EQ(TileViewer, nullptr);
}

// Undo and Redo while the tile menu or a file dialog is open do nothing: the
// command would go on with slots it did not find.
TEST_F(UndoTest, UndoWhileAMenuOrDialogIsOpenDoesNothing) {
    Command(IDM_DELETE_ALL);
    const auto deleted = std::make_unique<TileRegistry>(Registry);
    static HWND Owner = nullptr;
    Owner = window;
    TrackMenu = [](HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                   const RECT* rect) -> BOOL {
        SendMessageW(Owner, WM_COMMAND, IDM_UNDO, 0);
        return ScriptedMenu(menu, flags, x, y, reserved, owner, rect);
    };
    TheScript.menuChoices.push_back(0);
    Click(100, 100);
    PumpMessages();
    EXPECT_TRUE(SameRegistry(Registry, *deleted));

    OpenFileDialog = [](LPOPENFILENAMEW) -> BOOL {
        SendMessageW(Owner, WM_COMMAND, IDM_UNDO, 0);
        return FALSE;
    };
    Command(IDM_LOAD_TILE_SET);
    EXPECT_TRUE(SameRegistry(Registry, *deleted));
    EXPECT_EQ(MenuItem(IDM_UNDO), (Item{"&Undo Delete all\tCtrl+Z", false}));
}

// Export leaves alone the files that the steps read (here a tile file that
// only Redo can bring back) and the loaded set's description file, however
// the box names them; Redo then brings back the tile file's own picture.
TEST_F(UndoTest, ExportLeavesAloneWhatTheStepsAndTheLoadedSetRead) {
    const std::string tileFile = folder / "Earth_9_0005.dds";
    const std::string description = folder / "Earth_tile.bin";
    Answer(tileFile);
    Command(IDM_LOAD_TILE);
    Command(IDM_UNDO); // tile 5 reads the set again; only Redo reads the tile file
    const Bytes descriptionBytes = ReadBytes(description);
    struct Case {
        std::string destination;
        std::string reason;
    };
    const Case cases[] = {
        {tileFile, " is in use by a step that Undo or Redo can bring back"},
        {description, " is in use by loaded tiles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        TheScript.boxes.clear();
        Answer(c.destination);
        ChooseFromTileMenu(5, IDM_TILE_EXPORT);
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].text, "Failed to export tile\n" + c.destination + c.reason);
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    }
    EXPECT_TRUE(ReadBytes(tileFile) == LtImage(8));
    EXPECT_TRUE(ReadBytes(description) == descriptionBytes);
    Command(IDM_REDO);
    EXPECT_TRUE(SlotImage(Registry.slots[5]) == LtImage(8));
}

// Delete all, then Make onto the set the deleted tiles came from (as the
// Make box advises for loaded tiles): Undo brings them back with their own
// pictures, not with the new set's, and a save writes those.
TEST_F(UndoTest, MakeOntoASetThatOnlyTheStepsReadKeepsTheirPictures) {
    std::map<int32_t, Bytes> pictures;
    for (const int32_t tile : {5, 6, 7}) {
        pictures[tile] = SlotImage(Registry.slots[tile]);
        ASSERT_FALSE(pictures[tile].empty());
    }
    Command(IDM_DELETE_ALL);
    // The new set holds other pictures in the chunks the old tiles read.
    MakeSetFunction = [](const std::string&, const std::string& out, const MakeOptions&) {
        WriteBytes(out, MakeDescription({{5, {0, 1}}, {6, {1, 1}}, {7, {2, 1}}, {8, {3, 1}}}));
        WriteBytes(out.substr(0, out.size() - 3) + "tex",
                   Concat({GeImage(20), GeImage(21), GeImage(22), GeImage(23)}));
        MakeResult made;
        made.status = MakeStatus::Made;
        return made;
    };
    Answer(folder / "picture.png");
    Answer(folder / "Earth_tile.bin");
    Command(IDM_MAKE_TILE_SET);
    ASSERT_TRUE(TheScript.boxes.empty());
    ASSERT_TRUE(SlotImage(Registry.slots[5]) == GeImage(20));

    Command(IDM_UNDO);
    Command(IDM_UNDO);
    for (const int32_t tile : {5, 6, 7}) {
        EXPECT_TRUE(SlotImage(Registry.slots[tile]) == pictures[tile]) << tile;
    }
    Answer(folder / "Kept_tile.bin");
    Command(IDM_SAVE_TILE_SET);
    EXPECT_TRUE(TheScript.boxes.empty());
    EXPECT_EQ(Registry.slots[5].path, folder / "Kept_tile.tex");
    EXPECT_TRUE(SlotImage(Registry.slots[5]) == pictures[5]);
    EXPECT_TRUE(SlotImage(Registry.slots[7]) == pictures[7]);
}

// A Test all that changes no tile is no step: neither one whose every file
// is refused, nor one that finds every tile loaded and under test already.
TEST_F(UndoTest, TestAllThatChangesNothingIsNoStep) {
    Command(IDM_DELETE_ALL);
    TempDir pictures;
    WriteBytes(pictures / "Earth_9_0001.dds", Bytes(500, 0x89)); // no tile image
    Answer(pictures / "Earth_9_0001.dds");
    Command(IDM_TEST_ALL);
    EXPECT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_EQ(MenuItem(IDM_UNDO), (Item{"&Undo Delete all\tCtrl+Z", false}));
    Command(IDM_UNDO);

    const auto start = std::make_unique<TileRegistry>(Registry);
    for (int round = 0; round < 2; ++round) {
        Answer(folder / "Earth_9_0500.dds");
        Command(IDM_TEST_ALL);
        EXPECT_EQ(MenuItem(IDM_UNDO), (Item{"&Undo Test all\tCtrl+Z", false}));
    }
    Command(IDM_UNDO);
    EXPECT_TRUE(SameRegistry(Registry, *start)) << "the second Test all was a step";
    EXPECT_EQ(MenuItem(IDM_UNDO), (Item{"&Undo\tCtrl+Z", true}));
}

} // namespace
