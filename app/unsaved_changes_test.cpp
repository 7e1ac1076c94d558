// Closing the window after changes to the tiles: the question, what each
// answer does (files on disk, whether the window is still there) for each way
// of closing, and which histories count as a change.
#include "app/main_menu.h"
#include "app/unsaved_changes.h"
#include "app/window_test_support.h"
#include "fileio/utf8_win.h"
#include "tileset/tileset_test_support.h"

#include <deque>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;
namespace fs = std::filesystem;

constexpr const char* QUESTION = "Save changes to the tile set before closing?";
constexpr const char* NOTHING_TO_SAVE =
    "Close without saving? No tile is active, so there is nothing to save.";

// Every box the program showed, and the answers the questions (Yes, No,
// Cancel or Yes, No) get in order. Other boxes (a failed save) are answered OK.
struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
std::vector<Box> Boxes;
std::deque<int> Answers;
// When set, the next question first sends this window another close request,
// as a second click on the close box or a shutdown could.
HWND CloseAgainWhileAsking = nullptr;

int WINAPI AnsweringBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    Boxes.push_back(
        Box{owner, Utf8FromWide(text ? text : L""), Utf8FromWide(caption ? caption : L""), type});
    if ((type & MB_TYPEMASK) != MB_YESNOCANCEL && (type & MB_TYPEMASK) != MB_YESNO) {
        return IDOK;
    }
    if (HWND again = CloseAgainWhileAsking) {
        CloseAgainWhileAsking = nullptr;
        SendMessageW(again, WM_CLOSE, 0, 0);
    }
    if (Answers.empty()) {
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO
                                                : IDCANCEL; // unscripted: the window must stay
    }
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
}

class UnsavedChangesTest : public MainWindowFixture {
  public:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Boxes.clear();
        Answers.clear();
        CloseAgainWhileAsking = nullptr;
        ShowMessageBox = AnsweringBox;
    }

    using MainWindowFixture::ChooseFromTileMenu;
    using MainWindowFixture::Command;

    // Loads Earth_9_0005.dds from the folder as Load tile does.
    void LoadTile(const TempDir& folder) {
        WriteBytes(folder / "Earth_9_0005.dds", GeImage(5));
        std::string refusal;
        ASSERT_EQ(OpenTileFile(window, folder / "Earth_9_0005.dds", "Earth_9_0005.dds",
                               RegisterMode::Normal, refusal),
                  TileFileLoad::Registered);
    }
    // Loads a set of tiles 0 and 728 with File, Load tile set.
    void LoadSet(const TempDir& folder) {
        WriteBytes(folder / "Moon_tile.bin", MakeDescription({{0, {0, 1}}, {728, {1, 1}}}));
        WriteBytes(folder / "Moon_tile.tex", Concat({GeImage(1), GeImage(2)}));
        TheScript.dialogAnswers.push_back({false, folder / "Moon_tile.bin"});
        Command(IDM_LOAD_TILE_SET);
        ASSERT_EQ(Registry.slots[0].path, folder / "Moon_tile.tex");
    }
    void SaveAs(const std::string& path) {
        TheScript.dialogAnswers.push_back({false, path});
        Command(IDM_SAVE_TILE_SET);
    }
};

// The three ways a user closes the window.
struct CloseWay {
    const char* name;
    UINT message;
    WPARAM wParam;
};
const CloseWay CLOSE_WAYS[] = {
    {"FileExit", WM_COMMAND, IDM_EXIT},
    {"CloseBox", WM_CLOSE, 0},
    {"AltF4", WM_SYSCOMMAND, SC_CLOSE},
};

void Close(HWND window, const CloseWay& way) {
    SendMessageW(window, way.message, way.wParam, 0);
    PumpMessages();
}

// What follows the question.
enum class Save { NotAsked, Saves, DialogCancelled, Fails };

struct Answer {
    const char* name;
    bool change; // a tile loaded first
    int answer;  // to the question; 0 when none is expected
    Save save;
    bool closes;
};
const Answer ANSWERS[] = {
    {"NoChange", false, 0, Save::NotAsked, true},
    {"Yes", true, IDYES, Save::Saves, true},
    {"YesThenCancelledDialog", true, IDYES, Save::DialogCancelled, false},
    {"YesThenFailedSave", true, IDYES, Save::Fails, false},
    {"No", true, IDNO, Save::NotAsked, true},
    {"Cancel", true, IDCANCEL, Save::NotAsked, false},
};

class CloseTest : public UnsavedChangesTest,
                  public testing::WithParamInterface<std::tuple<CloseWay, Answer>> {};

TEST_P(CloseTest, AsksAfterAChangeAndClosesAsAnswered) {
    const auto& [way, c] = GetParam();
    TempDir folder;
    const std::string bin = folder / "Earth_tile.bin";
    const std::string tex = folder / "Earth_tile.tex";
    const Bytes oldDescription = MakeDescription({{7, {0, 1}}});
    const auto noWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (c.save == Save::Fails) {
        // An older set that cannot be replaced.
        WriteBytes(bin, oldDescription);
        WriteBytes(tex, GeImage(7));
        fs::permissions(bin, noWrite, fs::perm_options::remove);
    }
    if (c.change) {
        LoadTile(folder);
    }
    if (c.answer != 0) {
        Answers.push_back(c.answer);
    }
    if (c.save == Save::DialogCancelled) {
        TheScript.dialogAnswers.push_back({true, ""});
    } else if (c.save != Save::NotAsked) {
        TheScript.dialogAnswers.push_back({false, bin});
    }
    const std::vector<std::string> filesBefore = FolderNames(folder.path());
    const TileRegistry before = Registry;

    Close(window, way);

    EXPECT_EQ(!IsWindow(window), c.closes);
    if (c.change) {
        ASSERT_FALSE(Boxes.empty());
        EXPECT_EQ(Boxes[0].owner, window);
        EXPECT_EQ(Boxes[0].text, QUESTION);
        EXPECT_EQ(Boxes[0].caption, "Velmora Tile Manager");
        EXPECT_EQ(Boxes[0].type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONWARNING));
    }
    EXPECT_EQ(Boxes.size(), c.save == Save::Fails ? 2u : c.change ? 1u : 0u);
    EXPECT_EQ(TheScript.dialogs.size(), c.save == Save::NotAsked ? 0u : 1u);

    switch (c.save) {
    case Save::Saves:
        EXPECT_EQ(ReadBytes(bin), MakeDescription({{5, {0, 1}}}));
        EXPECT_EQ(ReadBytes(tex), GeImage(5));
        break;
    case Save::Fails:
        // The failure's cause follows on the next line.
        EXPECT_EQ(Boxes.back().text.rfind("Failed to save tile set\n", 0), 0u) << Boxes.back().text;
        EXPECT_EQ(ReadBytes(bin), oldDescription);
        EXPECT_EQ(ReadBytes(tex), GeImage(7));
        [[fallthrough]];
    default:
        EXPECT_EQ(FolderNames(folder.path()), filesBefore) << "nothing may be written";
    }

    if (!c.closes) {
        // Nothing lost, and the question comes again with the next close.
        EXPECT_TRUE(SameRegistry(Registry, before));
        Answers.push_back(IDNO);
        Close(window, way);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(Boxes.back().text, QUESTION);
    }
    if (c.save == Save::Fails) {
        fs::permissions(bin, noWrite, fs::perm_options::add);
    }
}

// A close request while the question is open is not asked on top of it; the
// answer decides.
TEST_F(UnsavedChangesTest, ACloseRequestWhileAskingAsksNothingMore) {
    TempDir folder;
    LoadTile(folder);
    for (int answer : {IDCANCEL, IDNO}) {
        SCOPED_TRACE(answer);
        Boxes.clear();
        Answers.push_back(answer);
        CloseAgainWhileAsking = window;
        Close(window, CLOSE_WAYS[1]);
        EXPECT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(!IsWindow(window), answer == IDNO);
    }
}

INSTANTIATE_TEST_SUITE_P(UnsavedChanges, CloseTest,
                         testing::Combine(testing::ValuesIn(CLOSE_WAYS),
                                          testing::ValuesIn(ANSWERS)),
                         [](const testing::TestParamInfo<CloseTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// What happened before closing, and what closing then asks: nothing, whether
// to save, or (no tile active, so nothing to save) whether to close anyway.
struct History {
    const char* name;
    void (*make)(UnsavedChangesTest& test, const TempDir& folder);
    const char* question; // null when closing asks nothing
};
const History HISTORIES[] = {
    {"Nothing", [](UnsavedChangesTest&, const TempDir&) {}, nullptr},
    {"SetLoadedIntoTheEmptyWindow",
     [](UnsavedChangesTest& t, const TempDir& folder) { t.LoadSet(folder); }, nullptr},
    {"TileLoadedThenSaved",
     [](UnsavedChangesTest& t, const TempDir& folder) {
         t.LoadTile(folder);
         t.SaveAs(folder / "Earth_tile.bin");
     },
     nullptr},
    {"TileToggledOffAndOnAgain",
     [](UnsavedChangesTest& t, const TempDir& folder) {
         t.LoadSet(folder);
         t.ChooseFromTileMenu(0, IDM_ACTIVATE_ALL);
         t.ChooseFromTileMenu(0, IDM_ACTIVATE_ALL);
     },
     nullptr},
    {"TileLoaded", [](UnsavedChangesTest& t, const TempDir& folder) { t.LoadTile(folder); },
     QUESTION},
    {"SetLoadedOnTopOfATile",
     [](UnsavedChangesTest& t, const TempDir& folder) {
         t.LoadTile(folder);
         t.LoadSet(folder);
     },
     QUESTION},
    {"SetLoadedThenATileToggled",
     [](UnsavedChangesTest& t, const TempDir& folder) {
         t.LoadSet(folder);
         t.ChooseFromTileMenu(0, IDM_ACTIVATE_ALL);
     },
     QUESTION},
    {"SetLoadedThenDeleteAll",
     [](UnsavedChangesTest& t, const TempDir& folder) {
         t.LoadSet(folder);
         t.Command(IDM_DELETE_ALL);
     },
     NOTHING_TO_SAVE},
    {"SavedThenChangedAgain",
     [](UnsavedChangesTest& t, const TempDir& folder) {
         t.LoadTile(folder);
         t.SaveAs(folder / "Earth_tile.bin");
         t.Command(IDM_DEACTIVATE_ALL);
     },
     NOTHING_TO_SAVE},
};

class HistoryTest : public UnsavedChangesTest, public testing::WithParamInterface<History> {};

TEST_P(HistoryTest, ClosingAsksOnlyAfterAChange) {
    const History& history = GetParam();
    TempDir folder;
    history.make(*this, folder);
    ASSERT_FALSE(HasFatalFailure());
    Boxes.clear();
    EXPECT_EQ(TilesChanged(), history.question != nullptr);

    // The answer that closes without saving.
    Answers.push_back(history.question == NOTHING_TO_SAVE ? IDYES : IDNO);
    Close(window, CLOSE_WAYS[1]);

    EXPECT_FALSE(IsWindow(window));
    ASSERT_EQ(Boxes.size(), history.question != nullptr ? 1u : 0u);
    if (history.question != nullptr) {
        EXPECT_EQ(Boxes[0].text, history.question);
    }
}

INSTANTIATE_TEST_SUITE_P(UnsavedChanges, HistoryTest, testing::ValuesIn(HISTORIES),
                         [](const testing::TestParamInfo<History>& info) {
                             return std::string(info.param.name);
                         });

// A loaded set whose every tile was deactivated or deleted: a save would
// write an empty set, under the set's own name over the set itself. Closing
// only asks whether to close without saving; no save dialog opens and the
// files stay as they were, whatever the answer.
struct NoActiveTile {
    const char* name;
    UINT command;
    int answer;
    bool closes;
};
const NoActiveTile NO_ACTIVE_TILE[] = {
    {"DeactivateAllThenYes", IDM_DEACTIVATE_ALL, IDYES, true},
    {"DeactivateAllThenNo", IDM_DEACTIVATE_ALL, IDNO, false},
    {"DeleteAllThenYes", IDM_DELETE_ALL, IDYES, true},
    {"DeleteAllThenNo", IDM_DELETE_ALL, IDNO, false},
};

class NoActiveTileTest : public UnsavedChangesTest,
                         public testing::WithParamInterface<NoActiveTile> {};

TEST_P(NoActiveTileTest, ClosingOffersNoSaveAndLeavesTheSetAlone) {
    const NoActiveTile& c = GetParam();
    TempDir folder;
    LoadSet(folder);
    ASSERT_FALSE(HasFatalFailure());
    const Bytes description = ReadBytes(folder / "Moon_tile.bin");
    const Bytes texture = ReadBytes(folder / "Moon_tile.tex");
    Command(c.command);
    ASSERT_TRUE(SaveItemGrayed());
    const TileRegistry before = Registry;
    TheScript.dialogs.clear();

    Answers.push_back(c.answer);
    Close(window, CLOSE_WAYS[1]);

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].owner, window);
    EXPECT_EQ(Boxes[0].text, NOTHING_TO_SAVE);
    EXPECT_EQ(Boxes[0].caption, "Velmora Tile Manager");
    EXPECT_EQ(Boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(!IsWindow(window), c.closes);
    EXPECT_TRUE(TheScript.dialogs.empty()) << "no save dialog";
    EXPECT_EQ(ReadBytes(folder / "Moon_tile.bin"), description);
    EXPECT_EQ(ReadBytes(folder / "Moon_tile.tex"), texture);
    EXPECT_EQ(FolderNames(folder.path()),
              (std::vector<std::string>{"Moon_tile.bin", "Moon_tile.tex"}));
    if (!c.closes) {
        // Nothing lost, and the question comes again with the next close.
        EXPECT_TRUE(SameRegistry(Registry, before));
        Answers.push_back(IDYES);
        Close(window, CLOSE_WAYS[0]);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(Boxes.back().text, NOTHING_TO_SAVE);
    }
}

INSTANTIATE_TEST_SUITE_P(UnsavedChanges, NoActiveTileTest, testing::ValuesIn(NO_ACTIVE_TILE),
                         [](const testing::TestParamInfo<NoActiveTile>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
