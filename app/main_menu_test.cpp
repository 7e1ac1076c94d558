// The main menu's commands in the real window: the five file dialogs, what
// each command changes in the registry, the title, the status line and the
// painted map, the error boxes, help and exit.
#include "app/help.h"
#include "app/main_menu.h"
#include "app/open_files.h"
#include "app/save_tile_set.h"
#include "app/unsaved_changes.h"
#include "app/window_test_support.h"
#include "fileio/system_error.h"
#include "map/bmp_test_util.h"
#include "tileset/set_commit.h"
#include "tileset/tileset_test_support.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;
namespace fs = std::filesystem;

// What the user sees, and the registry behind it.
struct Shown {
    TileRegistry registry;
    std::string title;
    std::string status;
    bool saveGrayed;
    std::vector<uint32_t> pixels;
};

// Makes the working folder current for its lifetime.
struct CurrentFolder {
    std::string previous;
    explicit CurrentFolder(const fs::path& folder) {
        char buffer[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, buffer);
        previous = buffer;
        SetCurrentDirectoryA(folder.string().c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryA(previous.c_str()); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
};

class MainMenuTest : public MainWindowFixture {
  protected:
    // Puts a tile into the registry and brings the window up to date, as a
    // load command would have.
    void Seed(int32_t tile, const std::string& path, bool active, bool test = false) {
        Fill(Registry, tile, path, active, test);
        UpdateStatusLine(StatusBar);
    }
    void Name(const std::string& name) {
        Registry.tileSetName = name;
        ShowTileSetTitle(window);
    }

    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }
    void Cancel() { TheScript.dialogAnswers.push_back({true, ""}); }

    // Runs a command and tells whether it asked for the map to be repainted.
    bool CommandRepaints(UINT id) {
        PumpMessages();
        ValidateRect(window, nullptr);
        SendMessageA(window, WM_COMMAND, id, 0);
        const bool repaint = GetUpdateRect(window, nullptr, FALSE) != 0;
        PumpMessages();
        return repaint;
    }

    Shown Look() {
        return Shown{Registry, Title(), StatusText(), SaveItemGrayed(), Paint().pixels};
    }
    void ExpectUnchanged(const Shown& before) {
        const Shown now = Look();
        EXPECT_TRUE(SameRegistry(now.registry, before.registry));
        EXPECT_EQ(now.title, before.title);
        EXPECT_EQ(now.status, before.status);
        EXPECT_EQ(now.saveGrayed, before.saveGrayed);
        EXPECT_TRUE(now.pixels == before.pixels) << "the painted map changed";
    }
};

// Every dialog is set up as the menu promises, and a cancel ends the command
// with nothing changed.
TEST_F(MainMenuTest, DialogsAreSetUpAsTabledAndACancelChangesNothing) {
    struct Case {
        UINT id;
        const char* setName;
        bool save;
        const char* title;
        std::vector<std::string> filter;
        const char* initialName;
        DWORD flags;
    };
    const Case cases[] = {
        {IDM_LOAD_TILE_SET,
         "Earth",
         false,
         "Load tile set",
         {"Tile description", "*.bin"},
         "*_tile.bin",
         0x80004},
        {IDM_SAVE_TILE_SET,
         "",
         true,
         "Save tile set",
         {"Planet tile set", "*_tile.bin"},
         "_tile.bin",
         0x2}, // asks before replacing
        {IDM_SAVE_TILE_SET,
         "Earth",
         true,
         "Save tile set",
         {"Planet tile set", "*_tile.bin"},
         "Earth_tile.bin",
         0x2},
        {IDM_LOAD_TILE, "Earth", false, "Load tile", {"Tile file", "*.dds"}, "*.dds", 0x81804},
        {IDM_MAP_LOAD,
         "Earth",
         false,
         "Load Navigator Map",
         {"Navigator Map", "*.bmp"},
         "*.bmp",
         0x81804},
        {IDM_TEST_ALL,
         "Earth",
         false,
         "Test all tiles in a directory",
         {"Tile file", "*.dds"},
         "*.dds",
         0x81804},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " with set name '" + c.setName + "'");
        ResetRegistry(Registry);
        TheScript = Script{};
        Seed(5, "C:\\tiles\\Earth_9_0005.dds", true);
        Name(c.setName);
        const Shown before = Look();

        Cancel();
        EXPECT_FALSE(CommandRepaints(c.id));

        ASSERT_EQ(TheScript.dialogs.size(), 1u);
        const DialogCall& dialog = TheScript.dialogs[0];
        EXPECT_EQ(dialog.save, c.save);
        EXPECT_EQ(dialog.structSize, sizeof(OPENFILENAMEW));
        EXPECT_EQ(dialog.owner, window);
        EXPECT_EQ(dialog.instance, GetModuleHandleA(nullptr));
        EXPECT_EQ(dialog.title, c.title);
        EXPECT_EQ(dialog.filter, c.filter);
        EXPECT_EQ(dialog.initialName, c.initialName);
        EXPECT_EQ(dialog.maxFile, 1024u);
        EXPECT_EQ(dialog.flags, c.flags);
        EXPECT_FALSE(dialog.hasCustomFilter);
        EXPECT_FALSE(dialog.hasFileTitle);
        EXPECT_FALSE(dialog.hasInitialDir);
        // A set's name typed without an extension gets ".bin".
        EXPECT_EQ(dialog.hasDefaultExtension, c.save);
        EXPECT_EQ(dialog.defaultExtension, c.save ? "bin" : "");

        EXPECT_TRUE(TheScript.boxes.empty());
        ExpectUnchanged(before);
    }
}

TEST_F(MainMenuTest, LoadTileSetLoadsTheSetAndNamesItFromTheFileTitle) {
    struct Case {
        const char* chosen;
        const char* setNameBefore;
        const char* setName;
        const char* texture; // the texture file the slots point at
    };
    const Case cases[] = {
        {"Earth_tile.bin", "", "Earth", "Earth_tile.tex"},
        {"Mars_tile.bin", "Earth", "Earth", "Mars_tile.tex"}, // a name is never replaced
        {"ab.bin", "", "ab", "ab.tex"},                       // shorter than "_tile.bin"
        {"abc", "", "abc", "abctex"},                         // no extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ResetRegistry(Registry);
        Registry.tileSetName = c.setNameBefore;
        TempDir folder;
        WriteBytes(folder / c.chosen, MakeDescription({{0, {0, 1}}, {728, {1, 1}}}));
        WriteBytes(folder / c.texture, Concat({GeImage(1), GeImage(2)}));

        Answer(folder / c.chosen);
        EXPECT_TRUE(CommandRepaints(IDM_LOAD_TILE_SET));

        EXPECT_EQ(Registry.slots[0].path, folder / c.texture);
        EXPECT_EQ(Registry.slots[728].path, folder / c.texture);
        EXPECT_EQ(Registry.slots[728].chunkIndex, 1);
        EXPECT_EQ(SlotImage(Registry.slots[728]), GeImage(2));
        EXPECT_EQ(Registry.tileSetName, c.setName);
        EXPECT_EQ(Title(), std::string("Velmora Tile Manager - ") + c.setName);
        EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 2  |  Active: 2");
        EXPECT_FALSE(SaveItemGrayed());
        const Picture picture = Paint();
        EXPECT_EQ(OutlineAt(picture, 0), GREEN);
        EXPECT_EQ(OutlineAt(picture, 728), GREEN);
    }
}

TEST_F(MainMenuTest, LoadTileSetThatLoadsNothingChangesNothingVisible) {
    TempDir folder;
    WriteBytes(folder / "Empty_tile.bin", MakeDescription({})); // every entry absent
    Seed(5, folder / "Earth_9_0005.dds", true);
    Name("Earth");
    for (const char* chosen : {"Missing_tile.bin", "Empty_tile.bin"}) {
        SCOPED_TRACE(chosen);
        const Shown before = Look();
        Answer(folder / chosen);
        EXPECT_FALSE(CommandRepaints(IDM_LOAD_TILE_SET));
        ExpectUnchanged(before);
        EXPECT_TRUE(TheScript.boxes.empty());
    }
}

// The chosen name is cut right after its extension's dot; a name without
// one, or with the dialog's ".bin" alone, is the set's name, with "_tile" added
// unless it ends so.
TEST_F(MainMenuTest, SaveTileSetWritesTheTwoFilesAtTheBasePath) {
    struct Case {
        const char* chosen;
        const char* description;
        const char* texture;
    };
    const Case cases[] = {
        {"Earth_tile.bin", "Earth_tile.bin", "Earth_tile.tex"},
        {"Earth_tile", "Earth_tile.bin", "Earth_tile.tex"},
        {"Q", "Q_tile.bin", "Q_tile.tex"},
        {"Q.bin", "Q_tile.bin", "Q_tile.tex"},
        {"Moon.set", "Moon.bin", "Moon.tex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ResetRegistry(Registry);
        TheScript = Script{};
        TempDir folder;
        WriteBytes(folder / "Earth_9_0005.dds", GeImage(5));
        Seed(5, folder / "Earth_9_0005.dds", true);
        Name("Earth");
        const std::string status = StatusText();

        Answer(folder / c.chosen);
        EXPECT_FALSE(CommandRepaints(IDM_SAVE_TILE_SET));

        EXPECT_EQ(ReadBytes(folder / c.description), MakeDescription({{5, {0, 1}}}));
        EXPECT_EQ(ReadBytes(folder / c.texture), GeImage(5));
        EXPECT_EQ(Registry.slots[5].path, folder / c.texture);
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) {
            ++files;
        }
        EXPECT_EQ(files, 3) << "a temporary file was left behind";
        EXPECT_TRUE(TheScript.boxes.empty());
        EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
        EXPECT_EQ(StatusText(), status);
    }
}

// The first line of every box about a failed save; the next names the file
// and the cause.
constexpr const char* SAVE_FAILED = "Failed to save tile set\n";

// A save that cannot replace the old files says so, naming the file that
// cannot be replaced, and loses nothing.
TEST_F(MainMenuTest, SaveOntoAReadOnlySetShowsAnErrorAndKeepsTheOldFiles) {
    struct Case {
        bool descriptionReadOnly;
        bool textureReadOnly;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string("read-only:") + (c.descriptionReadOnly ? " bin" : "") +
                     (c.textureReadOnly ? " tex" : ""));
        ResetRegistry(Registry);
        TheScript = Script{};
        TempDir folder;
        const std::string bin = folder / "Earth_tile.bin";
        const std::string tex = folder / "Earth_tile.tex";
        const Bytes oldDescription = MakeDescription({{0, {0, 1}}});
        WriteBytes(bin, oldDescription);
        WriteBytes(tex, GeImage(1));
        WriteBytes(folder / "Earth_9_0005.dds", GeImage(5));
        Seed(0, tex, true);
        Seed(5, folder / "Earth_9_0005.dds", true);
        Name("Earth");
        const TileRegistry before = Registry;
        const auto noWrite =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if (c.descriptionReadOnly) {
            fs::permissions(bin, noWrite, fs::perm_options::remove);
        }
        if (c.textureReadOnly) {
            fs::permissions(tex, noWrite, fs::perm_options::remove);
        }

        Answer(bin);
        Command(IDM_SAVE_TILE_SET);

        ASSERT_EQ(TheScript.boxes.size(), 1u);
        const std::string& text = TheScript.boxes[0].text;
        EXPECT_EQ(text.substr(0, std::strlen(SAVE_FAILED)), SAVE_FAILED);
        EXPECT_NE(text.find(c.textureReadOnly ? tex : bin, std::strlen(SAVE_FAILED)),
                  std::string::npos)
            << text;
        EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(ReadBytes(bin), oldDescription);
        EXPECT_EQ(ReadBytes(tex), GeImage(1));
        EXPECT_TRUE(SameRegistry(Registry, before));
        EXPECT_EQ(SlotImage(Registry.slots[0]), GeImage(1));
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) {
            ++files;
        }
        EXPECT_EQ(files, 3) << "a temporary file was left behind";
        fs::permissions(bin, noWrite, fs::perm_options::add);
        fs::permissions(tex, noWrite, fs::perm_options::add);
    }
}

// A save that fails on the way (here the disk fills up while the texture
// file is written) names the file and the system's cause below its first
// line, and leaves nothing behind.
TEST_F(MainMenuTest, FailedSaveNamesTheFileAndTheCause) {
    TempDir folder;
    WriteBytes(folder / "Earth_9_0005.dds", GeImage(5));
    Seed(5, folder / "Earth_9_0005.dds", true);
    Name("Earth");
    const TileRegistry before = Registry;
    SaveTileSetFileOps.write = [](std::FILE*, const void*, size_t) {
        RecordFileError(FileErrorKind::DiskFull);
        return false;
    };
    Answer(folder / "Earth_tile.bin");
    Command(IDM_SAVE_TILE_SET);
    SaveTileSetFileOps = SaveFileOps{};

    ASSERT_EQ(TheScript.boxes.size(), 1u);
    const std::string& text = TheScript.boxes[0].text;
    const std::string cause = "the disk is full";
    EXPECT_EQ(text.substr(0, std::strlen(SAVE_FAILED)), SAVE_FAILED);
    EXPECT_NE(text.find(folder / "Earth_tile.", std::strlen(SAVE_FAILED)), std::string::npos)
        << text;
    ASSERT_GE(text.size(), cause.size());
    EXPECT_EQ(text.substr(text.size() - cause.size()), cause);
    EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
    EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(SameRegistry(Registry, before));
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"Earth_9_0005.dds"});
    EXPECT_TRUE(TilesChanged());
}

// While another program writes the set (it holds the set's lock), a save
// waits a moment, then says so and changes nothing; so does loading a set
// that another program is in the middle of committing, from the menu or
// opened with the program, and nothing is loaded.
TEST_F(MainMenuTest, ASetThatAnotherProgramWritesIsNeitherSavedNorLoaded) {
    TempDir folder;
    const std::string bin = folder / "Earth_tile.bin";
    const std::string tex = folder / "Earth_tile.tex";
    const Bytes description = MakeDescription({{0, {0, 1}}});
    WriteBytes(bin, description);
    WriteBytes(tex, GeImage(1));
    const SetFileNames names = SetFileNamesFor(folder / "Earth_tile.");
    FileLock lock;
    ASSERT_TRUE(LockFile(names.lock, 0, lock));
    const std::string busy = bin + " is being written by another program";

    WriteBytes(folder / "Earth_9_0005.dds", GeImage(5));
    Seed(5, folder / "Earth_9_0005.dds", true);
    Name("Earth");
    Answer(bin);
    Command(IDM_SAVE_TILE_SET);
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_EQ(TheScript.boxes[0].text, busy);
    EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
    EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(ReadBytes(bin), description);
    EXPECT_EQ(ReadBytes(tex), GeImage(1));
    EXPECT_EQ(Registry.slots[5].path, folder / "Earth_9_0005.dds");

    // A commit under way: its journal is there, and the lock still held.
    ResetRegistry(Registry);
    UpdateStatusLine(StatusBar);
    WriteBytes(names.journal, Bytes{'x'});
    TheScript = Script{};
    Answer(bin);
    Command(IDM_LOAD_TILE_SET);
    OpenFiles(window, {bin});
    ASSERT_EQ(TheScript.boxes.size(), 2u) << "one box each, no other";
    for (const MessageBoxCall& box : TheScript.boxes) {
        EXPECT_EQ(box.text, busy);
        EXPECT_EQ(box.caption, "Velmora Tile Manager");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(box.owner, window);
    }
    EXPECT_EQ(Registry.loadedCount, 0);
    EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 0  |  Active: 0");
    UnlockFile(lock);
}

// A save that had to leave active tiles out (their files deleted or cut short
// since they were loaded) names them in one warning box.
TEST_F(MainMenuTest, SaveThatLeavesTilesOutSaysWhich) {
    struct Case {
        int32_t missing; // tiles 100, 101, ... lose their files
        const char* text;
    };
    const Case cases[] = {
        {1, "1 active tile could not be read and was left out of the saved tile set: 0100."},
        {3, "3 active tiles could not be read and were left out of the saved tile set: 0100, "
            "0101, 0102."},
        {25, "25 active tiles could not be read and were left out of the saved tile set: "
             "0100, 0101, 0102, 0103, 0104, 0105, 0106, 0107, 0108, 0109, 0110, 0111, 0112, "
             "0113, 0114, 0115, 0116, 0117, 0118, 0119 and 5 more."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        ResetRegistry(Registry);
        TheScript = Script{};
        TempDir folder;
        WriteBytes(folder / "Earth_9_0005.dds", GeImage(5));
        Seed(5, folder / "Earth_9_0005.dds", true);
        for (int32_t tile = 100; tile < 100 + c.missing; ++tile) {
            Seed(tile, folder / ("gone_" + std::to_string(tile) + ".dds"), true);
        }
        Seed(99, folder / "gone.dds", false); // inactive: not part of the set anyway
        Name("Earth");

        Answer(folder / "Earth_tile.bin");
        Command(IDM_SAVE_TILE_SET);

        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].text, c.text);
        EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(ReadBytes(folder / "Earth_tile.tex"), GeImage(5));
    }
}

// The dialog asks itself about the file it returns; when the name was
// completed into a set whose files it did not ask about, the program asks
// the same question, and No goes back to the dialog with the set's name.
TEST_F(MainMenuTest, SaveAsksBeforeReplacingASetTheDialogDidNotAskAbout) {
    const std::string question = " already exists.\nDo you want to replace it?";
    struct Case {
        const char* what;
        std::vector<std::string> answers; // "" cancels
        std::vector<int> replies;
        std::vector<std::string> asked; // the files the boxes name
        const char* written;            // the set saved, or null
    };
    const std::vector<Case> cases = {
        {"completed onto an existing set, No, then Cancel",
         {"Q", ""},
         {IDNO},
         {"Q_tile.bin"},
         nullptr},
        {"completed onto an existing set, Yes", {"Q"}, {IDYES}, {"Q_tile.bin"}, "Q"},
        {"the set the dialog asked about", {"Q_tile.bin"}, {}, {}, "Q"},
        {"only the texture file there", {"R_tile.bin"}, {IDYES}, {"R_tile.tex"}, "R"},
        {"no file there", {"New"}, {}, {}, "New"},
    };
    const Bytes oldDescription = MakeDescription({{0, {0, 1}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        TheScript = Script{};
        TheScript.boxReplies.assign(c.replies.begin(), c.replies.end());
        TempDir folder;
        WriteBytes(folder / "Q_tile.bin", oldDescription);
        WriteBytes(folder / "Q_tile.tex", GeImage(1));
        WriteBytes(folder / "R_tile.tex", GeImage(2));
        WriteBytes(folder / "Earth_9_0005.dds", GeImage(5));
        Seed(5, folder / "Earth_9_0005.dds", true);
        Name("Earth");
        for (const std::string& answer : c.answers) {
            answer.empty() ? Cancel() : Answer(folder / answer);
        }
        Command(IDM_SAVE_TILE_SET);

        ASSERT_EQ(TheScript.boxes.size(), c.asked.size());
        for (size_t i = 0; i < c.asked.size(); ++i) {
            EXPECT_EQ(TheScript.boxes[i].text, c.asked[i] + question);
            EXPECT_EQ(TheScript.boxes[i].caption, "Save tile set");
            EXPECT_EQ(TheScript.boxes[i].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
            EXPECT_EQ(TheScript.boxes[i].owner, window);
        }
        ASSERT_EQ(TheScript.dialogs.size(), c.answers.size());
        if (c.answers.size() > 1) {
            EXPECT_EQ(TheScript.dialogs[1].initialName, "Q_tile.bin");
        }
        if (c.written == nullptr) {
            EXPECT_EQ(ReadBytes(folder / "Q_tile.bin"), oldDescription);
            EXPECT_EQ(ReadBytes(folder / "Q_tile.tex"), GeImage(1));
            EXPECT_EQ(Registry.slots[5].path, folder / "Earth_9_0005.dds");
        } else {
            const std::string set = folder / (std::string(c.written) + "_tile.");
            EXPECT_EQ(ReadBytes(set + "tex"), GeImage(5));
            EXPECT_EQ(Registry.slots[5].path, set + "tex");
        }
        const bool savedR = c.written != nullptr && std::string(c.written) == "R";
        EXPECT_EQ(ReadBytes(folder / "R_tile.tex"), savedR ? GeImage(5) : GeImage(2));
    }
}

// Test all names the files it left out, with the reasons, in one box: the
// first 20 in tile order, then how many more; the tile images of the folder
// are loaded all the same.
TEST_F(MainMenuTest, TestAllNamesTheFilesItLeftOutInOneBox) {
    for (const int refusedCount : {1, 23}) {
        SCOPED_TRACE(refusedCount);
        ResetRegistry(Registry);
        TheScript = Script{};
        TempDir folder;
        std::vector<std::string> reasons;
        for (int32_t tile = 100; tile < 100 + refusedCount; ++tile) {
            const std::string path = folder / ("Moon_9_0" + std::to_string(tile) + ".dds");
            WriteBytes(path, Bytes(tile, 0x89));
            reasons.push_back(path + " is " + std::to_string(tile) +
                              " bytes long; a tile file holds 32896");
        }
        WriteBytes(folder / "Moon_9_0005.dds", GeImage(5));
        WriteBytes(folder / "Moon_9_1000.dds", LtImage(6));
        Answer(folder / "Moon_9_0005.dds");
        Command(IDM_TEST_ALL);

        std::string text = refusedCount == 1 ? "This tile file was not loaded:\n"
                                             : "These tile files were not loaded:\n";
        for (size_t i = 0; i < reasons.size() && i < 20; ++i) {
            text += "\n" + reasons[i];
        }
        if (refusedCount > 20) {
            text += "\nand " + std::to_string(refusedCount - 20) + " more";
        }
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].text, text);
        EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 2  |  Active: 0");
        const Picture picture = Paint();
        EXPECT_EQ(OutlineAt(picture, 5), CYAN);
        EXPECT_EQ(OutlineAt(picture, 1000), CYAN);
        EXPECT_EQ(OutlineAt(picture, 100), WHITE);
    }
}

// A set whose texture file is a folder loads as before, its tiles outlined,
// and a box says that their pictures cannot be read.
TEST_F(MainMenuTest, ASetWhoseTextureFileIsAFolderLoadsAndSaysSo) {
    TempDir folder;
    WriteBytes(folder / "Earth_tile.bin", MakeDescription({{0, {0, 1}}, {728, {1, 1}}}));
    fs::create_directory(folder.path() / "Earth_tile.tex");
    Answer(folder / "Earth_tile.bin");
    Command(IDM_LOAD_TILE_SET);

    ASSERT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_EQ(TheScript.boxes[0].text, "The tile set was loaded, but its tiles cannot be read:\n" +
                                           (folder / "Earth_tile.tex") +
                                           " is a folder, not a texture file.");
    EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
    EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(TheScript.boxes[0].owner, window);
    EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 2  |  Active: 2");
    EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
    EXPECT_EQ(OutlineAt(Paint(), 728), GREEN);
}

TEST_F(MainMenuTest, LoadTileRegistersTheFileIntoTheTileItsNameGives) {
    struct Case {
        const char* chosen;
        int32_t tile; // -1: the name is refused
    };
    TempDir folder;
    for (const Case c :
         {Case{"Earth_9_0123.dds", 123}, Case{"Earth_8_0123.dds", -1}, Case{"notes.dds", -1}}) {
        SCOPED_TRACE(c.chosen);
        ResetRegistry(Registry);
        SetWindowTextA(window, "Velmora Tile Manager");
        UpdateStatusLine(StatusBar);
        const Shown before = Look();
        const std::string path = folder / c.chosen;
        WriteBytes(path, GeImage(1));

        Answer(path);
        const bool repainted = CommandRepaints(IDM_LOAD_TILE);

        if (c.tile < 0) {
            EXPECT_FALSE(repainted);
            ExpectUnchanged(before);
            continue;
        }
        EXPECT_TRUE(repainted);
        EXPECT_EQ(Registry.slots[c.tile].path, path);
        EXPECT_TRUE(Registry.slots[c.tile].active);
        EXPECT_EQ(Registry.tileSetName, "Earth");
        EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
        EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 1  |  Active: 1");
        EXPECT_EQ(OutlineAt(Paint(), c.tile), GREEN);
    }
}

TEST_F(MainMenuTest, BulkCommandsChangeEveryTileAndKeepTheName) {
    struct Case {
        UINT id;
        const char* status;
        bool saveGrayed;
        COLORREF active, inactive, test; // outlines of tiles 5, 6 and 7 afterwards
    };
    const Case cases[] = {
        {IDM_ACTIVATE_ALL, "Tile NONE  |  Loaded: 3  |  Active: 3", false, GREEN, GREEN, GREEN},
        {IDM_DEACTIVATE_ALL, "Tile NONE  |  Loaded: 3  |  Active: 0", true, RED, RED, CYAN},
        {IDM_DELETE_ALL, "Tile NONE  |  Loaded: 0  |  Active: 0", true, WHITE, WHITE, WHITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ResetRegistry(Registry);
        Seed(5, "C:\\tiles\\Earth_9_0005.dds", true);
        Seed(6, "C:\\tiles\\Earth_9_0006.dds", false);
        Seed(7, "C:\\tiles\\Earth_9_0007.dds", false, true);
        Name("Earth");

        EXPECT_TRUE(CommandRepaints(c.id));

        EXPECT_EQ(StatusText(), c.status);
        EXPECT_EQ(SaveItemGrayed(), c.saveGrayed);
        EXPECT_EQ(Registry.tileSetName, "Earth");
        EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
        const Picture picture = Paint();
        EXPECT_EQ(OutlineAt(picture, 5), c.active);
        EXPECT_EQ(OutlineAt(picture, 6), c.inactive);
        EXPECT_EQ(OutlineAt(picture, 7), c.test);
    }
}

// Earth and Clear make their maps; Load shows a BMP file's picture, and a file
// the reader refuses is reported while the map stays as it was.
TEST_F(MainMenuTest, MapCommandsShowTheirMaps) {
    // Sample points inside tiles, off the grid lines, and a point on a grid line.
    std::vector<POINT> inside;
    for (int32_t tile : {0, 11, 300, 728, 1000, 1455}) {
        const MapRect r = TileMapRect(tile);
        inside.push_back(POINT{r.left + 2, r.top + 2});
        inside.push_back(POINT{r.right - 2, r.bottom - 2});
    }
    const MapRect gridTile = TileMapRect(300);
    const POINT onGrid{gridTile.left, gridTile.top + 5};

    const Picture blank = Paint();
    EXPECT_EQ(blank.At(0, 8), BLACK);
    EXPECT_EQ(blank.At(onGrid.x, onGrid.y), GRID);

    EXPECT_TRUE(CommandRepaints(IDM_MAP_EARTH));
    const Picture earth = Paint();
    EXPECT_EQ(earth.At(onGrid.x, onGrid.y), GRID);
    int framePixels = 0; // the blank map's black frame, along the left edge
    int whitePixels = 0;
    for (int y = 1; y < MAP_HEIGHT - 1; ++y) {
        framePixels += earth.At(0, y) == BLACK ? 1 : 0;
    }
    for (const POINT p : inside) {
        whitePixels += earth.At(p.x, p.y) == WHITE ? 1 : 0;
    }
    EXPECT_LT(framePixels, MAP_HEIGHT / 2);
    EXPECT_LT(whitePixels, static_cast<int>(inside.size()));

    TempDir folder;
    auto colour = [](int32_t x, int32_t y) {
        return (static_cast<uint32_t>(x * 7 & 0xFF) << 16) |
               (static_cast<uint32_t>(y * 3 & 0xFF) << 8) | 0x55u;
    };
    BmpLayout layout;
    layout.width = MAP_WIDTH;
    layout.height = MAP_HEIGHT;
    layout.bitCount = 24;
    Bytes good = EncodeBmp(layout, colour);
    Bytes compressed = good;
    PutU32(compressed, AT_COMPRESSION, 1);
    WriteBytes(folder / "good.bmp", good);
    WriteBytes(folder / "compressed.bmp", compressed);

    Answer(folder / "good.bmp");
    EXPECT_TRUE(CommandRepaints(IDM_MAP_LOAD));
    const Picture loaded = Paint();
    for (const POINT p : inside) {
        const uint32_t c = colour(p.x, p.y);
        EXPECT_EQ(loaded.At(p.x, p.y), RGB(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF))
            << p.x << ", " << p.y;
    }
    EXPECT_EQ(loaded.At(onGrid.x, onGrid.y), GRID);
    EXPECT_TRUE(TheScript.boxes.empty());

    Answer(folder / "compressed.bmp");
    EXPECT_FALSE(CommandRepaints(IDM_MAP_LOAD));
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_EQ(TheScript.boxes[0].owner, nullptr);
    EXPECT_EQ(TheScript.boxes[0].text, "Failed to read bitmap file for navigator map");
    EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
    EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(Paint().pixels == loaded.pixels) << "the previous map was not kept";

    EXPECT_TRUE(CommandRepaints(IDM_MAP_CLEAR));
    EXPECT_TRUE(Paint().pixels == blank.pixels) << "Clear did not give the blank map";
    EXPECT_EQ(StatusText(), ""); // the map commands leave the status line alone
}

// Without a help file, Contents and every id that the menu does not define
// show the program's own help text. (A high word of 1 with no control is an
// accelerator's command, which runs the command of its low word.)
TEST_F(MainMenuTest, HelpWithoutAHelpFileShowsTheProgramsOwnText) {
    TempDir folder;
    CurrentFolder inFolder(folder.path());
    Seed(5, "C:\\tiles\\Earth_9_0005.dds", true);
    const Shown before = Look();
    for (UINT id : {static_cast<UINT>(IDM_HELP_CONTENTS), 12345u, 0u,
                    static_cast<UINT>(MAKEWPARAM(IDM_EXIT, 2))}) {
        SCOPED_TRACE(id);
        TheScript.boxes.clear();
        EXPECT_FALSE(CommandRepaints(id));
        EXPECT_TRUE(IsWindow(window));
        EXPECT_TRUE(TheScript.helps.empty());
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].owner, window);
        const std::string& text = TheScript.boxes[0].text;
        EXPECT_EQ(text, HELP_TEXT);
        for (const char* word :
             {"File", "Action", "Map", "Load tile set", "Save tile set", "Test all", "green",
              "cyan", "red", "_tile.bin", "_tile.tex", "Earth_9_0123.dds"}) {
            EXPECT_NE(text.find(word), std::string::npos) << word;
        }
    }
    ExpectUnchanged(before);
}

TEST_F(MainMenuTest, HelpOpensTheHelpFileOfTheCurrentFolderAtItsContents) {
    TempDir folder;
    WriteBytes(folder / "TileManager.hlp", Bytes{'?', '_'});
    {
        CurrentFolder inFolder(folder.path());
        EXPECT_FALSE(CommandRepaints(IDM_HELP_CONTENTS));
    }
    ASSERT_EQ(TheScript.helps.size(), 1u);
    EXPECT_EQ(fs::path(TheScript.helps[0].file).filename(), "TileManager.hlp");
    EXPECT_EQ(TheScript.helps[0].command, static_cast<UINT>(HELP_FINDER));
    EXPECT_TRUE(TheScript.boxes.empty());
}

// With unsaved changes Exit asks first: see the unsaved changes tests.
TEST_F(MainMenuTest, ExitClosesTheWindowWithoutAskingOrSaving) {
    Seed(5, "C:\\tiles\\Earth_9_0005.dds", true);
    RememberTilesAsSaved();
    Command(IDM_EXIT);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(TheScript.dialogs.empty());
    EXPECT_TRUE(TheScript.boxes.empty());
}

// Chooses File, Exit inside RunProgram's own message loop.
void CALLBACK ChooseExit(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    PostMessageA(MainWindow, WM_COMMAND, IDM_EXIT, 0);
}

TEST(MainMenuExit, EndsTheProgramWithExitCodeZero) {
    SetTimer(nullptr, 0, 200, ChooseExit);
    EXPECT_EQ(RunProgram(GetModuleHandleA(nullptr), nullptr, SW_SHOWNORMAL), 0);
    EXPECT_EQ(MainWindow, nullptr); // destroyed
}

} // namespace
