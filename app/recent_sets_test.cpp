// File menu, the recent tile sets: what the menu lists after loads and saves
// of every kind and after a restart, the status line while an item is
// highlighted, choosing one that loads, is gone, or cannot be read now, and
// the settings values that are passed over.
#include "app/main_menu.h"
#include "app/make_set.h"
#include "app/open_files.h"
#include "app/recent_sets.h"
#include "app/settings.h"
#include "app/window_test_support.h"
#include "tileset/set_commit.h"
#include "tileset/tile_set_names.h"
#include "tileset/tileset_test_support.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;
namespace fs = std::filesystem;

// The File menu from the item after "&Save tile set ..." on; a separator is
// "-". Each recent item is checked to carry its command id.
std::vector<std::string> FileMenuTail(HWND window) {
    HMENU menu = GetSubMenu(GetMenu(window), 0);
    std::vector<std::string> items;
    bool afterSave = false;
    int recent = 0;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (!afterSave) {
            afterSave = id == IDM_SAVE_TILE_SET;
            continue;
        }
        if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) {
            items.push_back("-");
            continue;
        }
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        items.push_back(Utf8FromWide(text));
        if (id != IDM_EXIT) {
            EXPECT_EQ(id, static_cast<UINT>(IDM_RECENT_SET_FIRST + recent)) << items.back();
            ++recent;
        }
    }
    return items;
}

// The tail that a list of menu texts gives.
std::vector<std::string> Tail(const std::vector<std::string>& recent) {
    std::vector<std::string> items = {"-"};
    if (!recent.empty()) {
        items.insert(items.end(), recent.begin(), recent.end());
        items.push_back("-");
    }
    items.push_back("E&xit");
    return items;
}

class RecentSetsTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
        SettingsInUse = true;
        // A short folder of its own, so that its sets' paths show whole.
        folder = "C:\\velmora-recent-" + std::to_string(GetCurrentProcessId());
        fs::remove_all(folder);
        fs::create_directories(folder);
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SettingsInUse = false;
        MakeSetFunction = MakeTileSet;
        RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string At(const std::string& name) const { return folder + "\\" + name; }

    // A set of one tile (tile 0) at path, with its texture file beside it.
    static void WriteSet(const std::string& path, uint8_t seed = 1) {
        WriteBytes(path, MakeDescription({{0, {0, 1}}}));
        WriteBytes(TexturePathFor(path), GeImage(seed));
    }

    void Restart() {
        DestroyWindow(window);
        PumpMessages();
        window = CreateMainWindow(GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        PumpMessages();
    }

    static void Put(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void PutWide(const wchar_t* name, const std::wstring& text) {
        Put(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    // The "Recent 1" ... values as strings; "<none>" for a missing one.
    static std::vector<std::string> StoredValues() {
        std::vector<std::string> values;
        for (int number = 1; number <= RECENT_SET_COUNT; ++number) {
            const std::wstring name = L"Recent " + std::to_wstring(number);
            wchar_t text[1024] = {};
            DWORD size = sizeof text;
            values.push_back(RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, name.c_str(),
                                          RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS
                                 ? Utf8FromWide(text)
                                 : "<none>");
        }
        return values;
    }
    static std::vector<std::string> Stored(std::vector<std::string> paths) {
        paths.resize(RECENT_SET_COUNT, "<none>");
        return paths;
    }

    void ExpectNotOpenedBox(const std::string& path) {
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].text, "This file could not be opened:\n\n" + path);
        EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(TheScript.boxes[0].owner, window);
    }

    std::string folder;
};

// Load tile set, Save tile set, a file opened with the program, and Make tile
// set each put their set on top; the list is written at once, comes back at
// the next start, and an item loads its set and goes to the top.
TEST_F(RecentSetsTest, SetsLoadedOrSavedComeFirstAndSurviveARestart) {
    const std::string earth = At("Earth_tile.bin");
    const std::string saved = At("Saved_tile.bin");
    const std::string mars = At("Mars_tile.bin");
    const std::string made = At("Made_tile.bin");
    WriteSet(earth, 1);
    WriteSet(mars, 2);

    TheScript.dialogAnswers.push_back({false, earth});
    Command(IDM_LOAD_TILE_SET);
    TheScript.dialogAnswers.push_back({false, saved});
    Command(IDM_SAVE_TILE_SET);
    OpenFiles(window, {mars});
    MakeSetFunction = [](const std::string&, const std::string& out, const MakeOptions&) {
        WriteSet(out, 3);
        MakeResult result;
        result.status = MakeStatus::Made;
        result.description = out;
        result.made = 1;
        return result;
    };
    TheScript.dialogAnswers.push_back({false, At("world.bmp")});
    TheScript.dialogAnswers.push_back({false, made});
    Command(IDM_MAKE_TILE_SET);
    ASSERT_TRUE(TheScript.boxes.empty()) << TheScript.boxes[0].text;

    const std::vector<std::string> four = {"&1 " + made, "&2 " + mars, "&3 " + saved,
                                           "&4 " + earth};
    EXPECT_EQ(FileMenuTail(window), Tail(four));
    EXPECT_EQ(StoredValues(), Stored({made, mars, saved, earth}));

    Restart();
    EXPECT_EQ(FileMenuTail(window), Tail(four));

    Command(IDM_RECENT_SET_FIRST + 2);
    EXPECT_EQ(Registry.slots[0].path, At("Saved_tile.tex"));
    EXPECT_EQ(Registry.loadedCount, 1);
    EXPECT_EQ(Title(), "Velmora Tile Manager - Saved");
    EXPECT_TRUE(TheScript.boxes.empty());
    EXPECT_EQ(FileMenuTail(window),
              Tail({"&1 " + saved, "&2 " + made, "&3 " + mars, "&4 " + earth}));
    EXPECT_EQ(StoredValues(), Stored({saved, made, mars, earth}));
}

// Other letter case, ".\" and "..\" parts, "/" for "\": one file, one entry,
// shown as it was spelt last.
TEST_F(RecentSetsTest, SpellingsOfOneFileAreOneEntryShownAsLastLoaded) {
    const std::string earth = At("Earth_tile.bin");
    const std::string mars = At("Mars_tile.bin");
    WriteSet(earth);
    WriteSet(mars);
    fs::create_directories(At("sub"));
    std::string upper = earth;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string slashes = earth;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    const std::string spellings[] = {upper, slashes, folder + "\\.\\Earth_tile.bin",
                                     folder + "\\sub\\..\\earth_TILE.bin", earth};
    OpenFiles(window, {earth});
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        OpenFiles(window, {mars});
        OpenFiles(window, {spelling});
        EXPECT_EQ(FileMenuTail(window), Tail({"&1 " + spelling, "&2 " + mars}));
        EXPECT_EQ(StoredValues(), Stored({spelling, mars}));
    }
    EXPECT_TRUE(TheScript.boxes.empty());
}

// A long path shows its start and its file name; the status line shows it
// whole while the item is highlighted, and what it showed before once the
// highlight moves on or the menu closes. A '&' in a path shows as itself.
TEST_F(RecentSetsTest, LongPathsAreShortenedAndTheStatusLineShowsThemWhole) {
    const std::string longFolder = "Planets and moons of the outer system, second survey";
    fs::create_directories(At(longFolder));
    const std::string path = At(longFolder + "\\R&D_tile.bin");
    WriteSet(path);
    OpenFiles(window, {path});
    EXPECT_EQ(FileMenuTail(window), Tail({"&1 " + folder + "\\...\\R&&D_tile.bin"}));

    HMENU bar = GetMenu(window);
    HMENU file = GetSubMenu(bar, 0);
    const auto select = [this](UINT item, UINT flags, HMENU menu) {
        SendMessageW(window, WM_MENUSELECT, MAKEWPARAM(item, flags),
                     reinterpret_cast<LPARAM>(menu));
    };
    struct Case {
        const char* name;
        std::function<void()> moveOn;
    };
    const Case cases[] = {
        {"another item", [&] { select(IDM_LOAD_TILE_SET, MF_HILITE | MF_MOUSESELECT, file); }},
        {"the File popup", [&] { select(0, MF_HILITE | MF_POPUP, bar); }},
        {"the menu closes", [&] { select(0, 0xFFFF, nullptr); }},
    };
    const std::string before = StatusText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(IDM_RECENT_SET_FIRST, MF_HILITE | MF_MOUSESELECT, file);
        EXPECT_EQ(TextOf(StatusBar), path);
        c.moveOn();
        EXPECT_EQ(StatusText(), before);
    }
}

// The entry goes and the box that files opened with the program get names
// it; the last entry takes its separator with it.
TEST_F(RecentSetsTest, ASetThatIsGoneOrIsAFolderNowIsNamedInABoxAndLeaves) {
    const std::string mars = At("Mars_tile.bin");
    WriteSet(mars);
    OpenFiles(window, {mars});
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> spoil;
    };
    const Case cases[] = {
        {"deleted", [](const std::string& path) { fs::remove(path); }},
        {"a folder in its place",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_directory(path);
         }},
        {"its folder deleted",
         [](const std::string& path) { fs::remove_all(fs::path(path).parent_path()); }},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(At("sets" + std::to_string(number)));
        const std::string path = At("sets" + std::to_string(number++) + "\\Earth_tile.bin");
        WriteSet(path);
        OpenFiles(window, {path});
        ResetRegistry(Registry);
        TheScript = Script{};
        c.spoil(path);

        Command(IDM_RECENT_SET_FIRST);
        ExpectNotOpenedBox(path);
        EXPECT_EQ(Registry.loadedCount, 0);
        EXPECT_EQ(FileMenuTail(window), Tail({"&1 " + mars}));
        EXPECT_EQ(StoredValues(), Stored({mars}));
    }

    fs::remove(mars);
    TheScript = Script{};
    Command(IDM_RECENT_SET_FIRST);
    ExpectNotOpenedBox(mars);
    EXPECT_EQ(FileMenuTail(window), Tail({}));
    EXPECT_EQ(StoredValues(), Stored({}));
}

// Held open by another program without sharing, or in the middle of another
// program's save: told of, and it stays where it was in the list until it
// can be read again.
TEST_F(RecentSetsTest, ASetThatCannotBeReadNowIsToldOfAndStays) {
    const std::string earth = At("Earth_tile.bin");
    const std::string mars = At("Mars_tile.bin");
    WriteSet(earth);
    WriteSet(mars);
    const SetFileNames names = SetFileNamesFor(At("Earth_tile."));
    struct Case {
        const char* name;
        std::function<std::function<void()>()> hold; // gives the release
        std::string box;
    };
    const Case cases[] = {
        {"held without sharing",
         [&] {
             const HANDLE file = CreateFileW(WideFromUtf8(earth).c_str(), GENERIC_READ, 0, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
             EXPECT_NE(file, INVALID_HANDLE_VALUE);
             return std::function<void()>([file] { CloseHandle(file); });
         },
         "This file could not be opened:\n\n" + earth},
        {"being saved by another program",
         [&] {
             auto lock = std::make_shared<FileLock>();
             EXPECT_TRUE(LockFile(names.lock, 0, *lock));
             WriteBytes(names.journal, Bytes{'x'});
             return std::function<void()>([lock, &names] {
                 UnlockFile(*lock);
                 fs::remove(names.journal);
             });
         },
         earth + " is being written by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFiles(window, {earth});
        OpenFiles(window, {mars});
        ResetRegistry(Registry);
        TheScript = Script{};
        const std::function<void()> release = c.hold();

        Command(IDM_RECENT_SET_FIRST + 1);
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].text, c.box);
        EXPECT_EQ(Registry.loadedCount, 0);
        EXPECT_EQ(FileMenuTail(window), Tail({"&1 " + mars, "&2 " + earth}));
        EXPECT_EQ(StoredValues(), Stored({mars, earth}));

        release();
        TheScript = Script{};
        Command(IDM_RECENT_SET_FIRST + 1);
        EXPECT_TRUE(TheScript.boxes.empty());
        EXPECT_EQ(Registry.loadedCount, 1);
        EXPECT_EQ(FileMenuTail(window), Tail({"&1 " + earth, "&2 " + mars}));
    }
}

// Values of another type, empty, or longer than the longest path Windows has
// are passed over, and so is an older value naming a file that a newer one
// names; with nothing left, the menu has neither items nor their separator.
TEST_F(RecentSetsTest, BadSettingsValuesArePassedOver) {
    const DWORD one = 1;
    const uint8_t bytes[4] = {'C', 0, ':', 0};
    Put(L"Recent 1", REG_DWORD, &one, sizeof one);
    PutWide(L"Recent 2", L"");
    PutWide(L"Recent 3", std::wstring(5 * 1024 * 1024, L'a')); // 10 MB
    PutWide(L"Recent 4", L"C:\\" + std::wstring(40000, L'x'));
    Put(L"Recent 5", REG_BINARY, bytes, sizeof bytes);
    Restart();
    EXPECT_EQ(FileMenuTail(window), Tail({}));

    // The longest path Windows has still comes back.
    PutWide(L"Recent 6", L"C:\\Planets\\Earth_tile.bin");
    PutWide(L"Recent 7", L"c:/planets/EARTH_tile.bin");
    PutWide(L"Recent 8", L"C:\\" + std::wstring(32764, L'x'));
    Restart();
    EXPECT_EQ(FileMenuTail(window),
              Tail({"&1 C:\\Planets\\Earth_tile.bin",
                    "&2 C:\\" + std::string(26, 'x') + "..." + std::string(28, 'x')}));
    EXPECT_TRUE(TheScript.boxes.empty());
}

} // namespace
