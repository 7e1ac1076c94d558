// Any file name in the real window: sets, tiles and folders named in scripts
// outside every ANSI code page, names with a trailing dot or space (which
// Windows drops), and paths beyond 260 characters go through the dialogs, the
// loads, the save and the export, and what the user sees (title, status text)
// keeps every character.
// Files are made and read back here with the wide functions themselves, so
// that the program's own file code is not the judge of its work.
#include "app/main_menu.h"
#include "app/window_test_support.h"
#include "fileio/utf8_win.h"
#include "tileset/tileset_test_support.h"

#include <random>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;

// The \\?\ form, which reaches any name and any length.
std::wstring SystemForm(const std::string& path) {
    return L"\\\\?\\" + WideFromUtf8(path);
}

void WriteWide(const std::string& path, const Bytes& bytes) {
    const HANDLE file = CreateFileW(SystemForm(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size()) << path;
}

// The file's bytes; empty when it cannot be read.
Bytes ReadWide(const std::string& path) {
    const HANDLE file = CreateFileW(SystemForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    Bytes bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return ok && read == bytes.size() ? bytes : Bytes{};
}

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

class UnicodeTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        ASSERT_GT(length, 0u);
        root = Utf8FromWide(std::wstring_view(temp, length)) + "velmora-unicode-" +
               std::to_string(std::random_device{}());
        ASSERT_TRUE(CreateDirectoryW(SystemForm(root).c_str(), nullptr));
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        RemoveTree(SystemForm(root));
    }

    // A folder under the test's own, made with the wide functions.
    std::string Folder(const std::string& name) {
        const std::string path = root + "\\" + name;
        EXPECT_TRUE(CreateDirectoryW(SystemForm(path).c_str(), nullptr)) << path;
        return path;
    }

    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }

    // The title exactly as the window holds it.
    std::wstring WideTitle() const { return WideTextOf(window); }

    std::string root;
};

// The set "Земля" in "карты 地图": loaded, saved as "Луна", a tile exported
// and everything loaded again, byte for byte.
TEST_F(UnicodeTest, ASetNamedInCyrillicLoadsSavesExportsAndReloads) {
    const std::string folder = Folder("карты 地图");
    const Bytes description = MakeDescription({{0, {0, 1}}, {728, {1, 1}}});
    const Bytes texture = Concat({GeImage(1), GeImage(2)});
    WriteWide(folder + "\\Земля_tile.bin", description);
    WriteWide(folder + "\\Земля_tile.tex", texture);

    Answer(folder + "\\Земля_tile.bin");
    Command(IDM_LOAD_TILE_SET);
    EXPECT_EQ(Registry.tileSetName, "Земля");
    EXPECT_EQ(WideTitle(), L"Velmora Tile Manager - Земля");
    EXPECT_EQ(Registry.slots[728].path, folder + "\\Земля_tile.tex");
    EXPECT_EQ(SlotImage(Registry.slots[728]), GeImage(2));
    EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 2  |  Active: 2");
    ASSERT_EQ(TheScript.dialogs.size(), 1u);

    Answer(folder + "\\Луна_tile.bin");
    Command(IDM_SAVE_TILE_SET);
    ASSERT_EQ(TheScript.dialogs.size(), 2u);
    EXPECT_EQ(TheScript.dialogs[1].initialName, "Земля_tile.bin");
    EXPECT_TRUE(TheScript.boxes.empty());
    EXPECT_EQ(ReadWide(folder + "\\Луна_tile.bin"), description);
    EXPECT_EQ(ReadWide(folder + "\\Луна_tile.tex"), texture);
    EXPECT_EQ(ReadWide(folder + "\\Земля_tile.tex"), texture);

    Answer(folder + "\\Луна_9_0728.dds");
    ChooseFromTileMenu(728, IDM_TILE_EXPORT);
    ASSERT_EQ(TheScript.dialogs.size(), 3u);
    EXPECT_EQ(TheScript.dialogs[2].initialName, "Земля_9_0728.dds");
    EXPECT_TRUE(TheScript.boxes.empty());
    EXPECT_EQ(ReadWide(folder + "\\Луна_9_0728.dds"), GeImage(2));

    // Again from nothing: the saved set names itself, the exported tile loads.
    Command(IDM_DELETE_ALL);
    ResetRegistry(Registry);
    Answer(folder + "\\Луна_tile.bin");
    Command(IDM_LOAD_TILE_SET);
    EXPECT_EQ(Registry.tileSetName, "Луна");
    EXPECT_EQ(WideTitle(), L"Velmora Tile Manager - Луна");
    EXPECT_EQ(SlotImage(Registry.slots[0]), GeImage(1));
    EXPECT_EQ(SlotImage(Registry.slots[728]), GeImage(2));
    Answer(folder + "\\Луна_9_0728.dds");
    Command(IDM_LOAD_TILE);
    EXPECT_EQ(Registry.slots[728].path, folder + "\\Луна_9_0728.dds");
    EXPECT_EQ(SlotImage(Registry.slots[728]), GeImage(2));
    EXPECT_TRUE(TheScript.boxes.empty());
}

// A path of 300 characters (UTF-16 units, as the system counts them): the set
// loads from it, a tile exports into it and loads back.
TEST_F(UnicodeTest, APathOf300CharactersLoadsExportsAndReloads) {
    // Each name within 255 bytes, the limit of the Unix file systems under Wine.
    std::string deep;
    for (int i = 0; i < 80; ++i) {
        deep += "地";
    }
    const std::string folder = Folder(deep);
    const size_t used = WideFromUtf8(folder + "\\_tile.bin").size();
    ASSERT_LT(used, 200u);
    const std::string name = "Земля" + std::string(300 - used - 5, 'z');
    const std::string bin = folder + "\\" + name + "_tile.bin";
    ASSERT_EQ(WideFromUtf8(bin).size(), 300u);
    WriteWide(bin, MakeDescription({{728, {0, 1}}}));
    WriteWide(folder + "\\" + name + "_tile.tex", GeImage(3));

    Answer(bin);
    Command(IDM_LOAD_TILE_SET);
    EXPECT_EQ(Registry.tileSetName, name);
    EXPECT_EQ(WideTitle(), L"Velmora Tile Manager - " + WideFromUtf8(name));
    EXPECT_EQ(SlotImage(Registry.slots[728]), GeImage(3));

    const std::string tile = folder + "\\" + name + "_9_0728.dds";
    ASSERT_GT(WideFromUtf8(tile).size(), 260u);
    Answer(tile);
    ChooseFromTileMenu(728, IDM_TILE_EXPORT);
    EXPECT_TRUE(TheScript.boxes.empty());
    EXPECT_EQ(ReadWide(tile), GeImage(3));

    ResetRegistry(Registry);
    Answer(tile);
    Command(IDM_LOAD_TILE);
    EXPECT_EQ(Registry.slots[728].path, tile);
    EXPECT_EQ(SlotImage(Registry.slots[728]), GeImage(3));
}

// Names that no ANSI code page holds round-trip whole. From a name typed with
// a trailing dot or space Windows drops them: the exported file gets the name
// that Explorer can open and delete, and loads back under the name as typed.
// A file that already carries such a name (made by another program) still
// loads. The set name shows in the title whole.
TEST_F(UnicodeTest, NamesOutsideEveryCodePageAndWithTrailingDotsRoundTrip) {
    const std::string folder = Folder("\xF0\x9F\x8C\x8D globe");
    struct Case {
        const char* typed;
        const char* onDisk;
    };
    const Case cases[] = {
        {"\xF0\x9F\x8C\x8D мир_9_0005.dds", "\xF0\x9F\x8C\x8D мир_9_0005.dds"},
        {"Earth_9_0005.dds.", "Earth_9_0005.dds"},
        {"Earth_9_0005.dds ", "Earth_9_0005.dds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ResetRegistry(Registry);
        TheScript = Script{};
        const std::string source = folder + "\\source_9_0005.dds";
        WriteWide(source, GeImage(7));
        Answer(source);
        Command(IDM_LOAD_TILE);
        ASSERT_TRUE(Registry.slots[5].loaded());

        const std::string exported = folder + "\\" + c.typed;
        Answer(exported);
        ChooseFromTileMenu(5, IDM_TILE_EXPORT);
        EXPECT_TRUE(TheScript.boxes.empty());
        EXPECT_EQ(ReadWide(folder + "\\" + c.onDisk), GeImage(7));
        if (std::string(c.typed) != c.onDisk) {
            EXPECT_TRUE(ReadWide(exported).empty()) << "a name Explorer cannot handle";
        }

        ResetRegistry(Registry);
        Answer(exported);
        Command(IDM_LOAD_TILE);
        EXPECT_EQ(Registry.slots[5].path, exported);
        EXPECT_EQ(SlotImage(Registry.slots[5]), GeImage(7));
        const std::string setName = std::string(c.typed).substr(0, std::string(c.typed).find('_'));
        EXPECT_EQ(WideTitle(), L"Velmora Tile Manager - " + WideFromUtf8(setName));
        DeleteFileW(SystemForm(folder + "\\" + c.onDisk).c_str());
    }

    const std::string dotted = folder + "\\Old_9_0006.dds.";
    WriteWide(dotted, GeImage(8));
    ResetRegistry(Registry);
    Answer(dotted);
    Command(IDM_LOAD_TILE);
    EXPECT_EQ(Registry.slots[6].path, dotted);
    EXPECT_EQ(SlotImage(Registry.slots[6]), GeImage(8));
}

// The status text reaches the status bar with its degree signs as U+00B0,
// whatever the system's code page.
TEST_F(UnicodeTest, StatusTextKeepsTheDegreeSign) {
    const MapRect r = TileMapRect(7);
    MouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(WideTextOf(StatusBar),
              L"Tile 0007  |  Extents: 210.000\u00B0 < longitude < 240.000\u00B0, 84.375\u00B0 "
              L"< latitude < 90.000\u00B0  |  Loaded: 0  |  Active: 0");
}

// A title longer than the set name's 255 bytes gives a name cut where a whole
// character ends: the title shows no broken character. The files have short
// names: Wine cuts a name to 255 bytes on a Unix file system, which would make
// the set's description, texture and journal one file; the title is handed
// over as the Load tile set dialog hands over that of the chosen file.
TEST_F(UnicodeTest, ALongSetNameIsCutAtACharacterBoundary) {
    const std::string folder = Folder("long");
    std::string name;
    for (int i = 0; i < 100; ++i) {
        name += "地"; // 300 bytes of UTF-8, 100 characters
    }
    WriteWide(folder + "\\Long_tile.bin", MakeDescription({{728, {0, 1}}}));
    WriteWide(folder + "\\Long_tile.tex", GeImage(3));
    ASSERT_EQ(OpenTileSetFile(window, folder + "\\Long_tile.bin", folder + "\\Long_tile.tex",
                              name + "_tile.bin"),
              SetOpened::Loaded);
    EXPECT_EQ(Registry.tileSetName, name.substr(0, 255)); // 85 whole characters
    EXPECT_EQ(WideTitle(), L"Velmora Tile Manager - " + std::wstring(85, L'地'));
}

} // namespace
