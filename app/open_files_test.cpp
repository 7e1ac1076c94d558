// Files opened with the program or dropped on its window: each by its kind in
// the given order, and the ones that cannot be opened named in one box.
#include "app/open_files.h"
#include "app/window_test_support.h"
#include "map/bmp_test_util.h"
#include "tileset/tileset_test_support.h"

#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;
namespace fs = std::filesystem;

// "Земля" (Earth), in UTF-16 and UTF-8.
const wchar_t* const EARTH_WIDE = L"\u0417\u0435\u043c\u043b\u044f";
const char* const EARTH_UTF8 = "\xD0\x97\xD0\xB5\xD0\xBC\xD0\xBB\xD1\x8F";

// A map whose every pixel has one colour, so that maps tell apart.
Bytes OneColourMap(uint32_t colour) {
    BmpLayout layout;
    layout.width = MAP_WIDTH;
    layout.height = MAP_HEIGHT;
    layout.bitCount = 24;
    return EncodeBmp(layout, [colour](int32_t, int32_t) { return colour; });
}

// Written as 0xRRGGBB, while a COLORREF keeps red in its low byte: OLIVE is expected back as
// RGB(0x80, 0x80, 0x00), which as a number equals TEAL. A comparison without RGB() would therefore
// mistake one map for the other.
constexpr uint32_t TEAL = 0x008080;
constexpr uint32_t OLIVE = 0x808000;

// A pixel inside a tile cell, away from the grid.
COLORREF MapColourInside(const Picture& picture) {
    return picture.At(500, 100);
}

// Gives each test a folder with a two-tile set, a single tile, two maps, a text file and two
// directories. Files go in through OpenFiles directly or through Drop, which takes the window
// message path to the same function.
class OpenFilesTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ParkPointer();
        // Tile 728 points at chunk 1, the second image in the .tex file below, so a loader that
        // ignored the chunk number would be noticed.
        WriteBytes(folder / "Earth_tile.bin", MakeDescription({{0, {0, 1}}, {728, {1, 1}}}));
        WriteBytes(folder / "Earth_tile.tex", Concat({GeImage(1), GeImage(2)}));
        WriteBytes(folder / "Mars_9_0005.dds", GeImage(5));
        WriteBytes(folder / "teal.bmp", OneColourMap(TEAL));
        // The upper-case extension checks that the kind is found without regard to letter case.
        WriteBytes(folder / "olive.BMP", OneColourMap(OLIVE));
        WriteBytes(folder / "notes.txt", Bytes{'h', 'i'});
        // A directory with a map's extension counts as a map and fails only when it is opened;
        // "tiles" has no extension and so is of no known kind.
        fs::create_directory(folder.path() / "maps.bmp");
        fs::create_directory(folder.path() / "tiles");
    }

    void Drop(const std::vector<std::string>& names) {
        std::vector<std::wstring> paths;
        for (const std::string& name : names) {
            paths.push_back((folder.path() / name).wstring());
        }
        // SendMessageW returns after the drop has been handled. OnDropFiles releases the handle
        // with DragFinish, so each call makes a new one and nothing is freed here.
        SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
        PumpMessages();
    }

    std::vector<std::string> Paths(const std::vector<std::string>& names) const {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(folder / name);
        }
        return paths;
    }

    TempDir folder;
};

TEST_F(OpenFilesTest, EachFileOpensByItsKindAndFailuresAreNamedInOneBox) {
    // Failures stand between files that open, so stopping at the first one would lose the Mars
    // tile and the map.
    OpenFiles(window, Paths({"Earth_tile.bin", "missing.dds", "Mars_9_0005.dds", "maps.bmp",
                             "teal.bmp", "tiles", "notes.txt"}));

    EXPECT_EQ(Registry.slots[728].path, folder / "Earth_tile.tex");
    EXPECT_EQ(Registry.slots[728].chunkIndex, 1);
    EXPECT_EQ(Registry.slots[5].path, folder / "Mars_9_0005.dds");
    // Tiles 0 and 728 come from the set and tile 5 from the Mars file.
    EXPECT_EQ(Registry.loadedCount, 3);
    EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
    EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 3  |  Active: 3");
    const Picture picture = Paint();
    EXPECT_EQ(MapColourInside(picture), RGB(0x00, 0x80, 0x80));
    EXPECT_EQ(OutlineAt(picture, 5), GREEN);

    ASSERT_EQ(TheScript.boxes.size(), 1u);
    // Entries keep the given order. The closing hint appears because "tiles" and "notes.txt" are
    // of no known kind; the missing .dds and the maps.bmp folder alone would not bring it.
    EXPECT_EQ(TheScript.boxes[0].text, "These files could not be opened:\n\n" +
                                           (folder / "missing.dds") + "\n" + (folder / "maps.bmp") +
                                           "\n" + (folder / "tiles") + "\n" +
                                           (folder / "notes.txt") +
                                           "\n\nThe program opens tile sets (.bin), tile files "
                                           "(.dds) and maps (.bmp).");
    EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
    EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(TheScript.boxes[0].owner, window);
    EXPECT_TRUE(TheScript.dialogs.empty());
}

// A file named as a tile file that holds no tile image is named in the box
// with the reason; the other files open as ever.
TEST_F(OpenFilesTest, ATileFileThatIsNoTileImageIsNamedWithTheReason) {
    WriteBytes(folder / "Mars_9_0006.dds", Bytes(5123, 0x89));
    // The bad file comes first, to show that its refusal does not keep the next one from opening.
    Drop({"Mars_9_0006.dds", "Mars_9_0005.dds"});

    EXPECT_EQ(Registry.slots[5].path, folder / "Mars_9_0005.dds");
    EXPECT_FALSE(Registry.slots[6].loaded());
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    // The file can be read, so OpenTileFile gets to look at it and fills in the refusal, which
    // then stands in the box instead of the bare path.
    EXPECT_EQ(TheScript.boxes[0].text, "This file could not be opened:\n\n" +
                                           (folder / "Mars_9_0006.dds") +
                                           " is 5123 bytes long; a tile file holds 32896");
    EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
}

TEST_F(OpenFilesTest, BoxNamesOneFileAloneAndIsNotShownWhenAllOpen) {
    struct Case {
        std::vector<std::string> names;
        std::string box; // "" for none; the folder's path comes first
    };
    const Case cases[] = {
        {{"teal.bmp", "Earth_tile.bin"}, ""},
        {{}, ""},
        {{"teal.bmp", "missing_tile.bin"}, "This file could not be opened:\n\nmissing_tile.bin"},
        {{"Earth.dds"}, "This file could not be opened:\n\nEarth.dds"}, // names no tile
    };
    for (const Case& c : cases) {
        // back() must not be called on an empty vector, and one case has no names.
        SCOPED_TRACE(c.names.empty() ? "nothing" : c.names.back());
        // Boxes add up in the script, so each case starts with a new one.
        TheScript = Script{};
        OpenFiles(window, Paths(c.names));
        if (c.box.empty()) {
            EXPECT_TRUE(TheScript.boxes.empty());
            continue;
        }
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        // Splits the expected text after its last line break: "...opened:\n\nEarth.dds" gives the
        // heading with both breaks and the name "Earth.dds", which then gets the folder's path in
        // front.
        const std::string prefix = c.box.substr(0, c.box.rfind('\n') + 1);
        EXPECT_EQ(TheScript.boxes[0].text, prefix + (folder / c.box.substr(c.box.rfind('\n') + 1)));
    }
}

// A tile file is taken only when it is a file that can be read: a missing
// one, a folder or a device (here a pipe) with a tile file's name would
// otherwise fill its tile with nothing to show or save.
TEST_F(OpenFilesTest, TileFilesThatAreNoReadableFilesAreNamed) {
    fs::create_directory(folder.path() / "Mars_9_0007.dds");
    // The pipe's name holds a backslash, so that its last part reads as a tile file's name. The
    // process id keeps test runs at the same time from sharing a pipe.
    const std::string pipe =
        "\\\\.\\pipe\\velmora-" + std::to_string(GetCurrentProcessId()) + "\\Mars_9_0008.dds";
    // The pipe only has to exist while its path is tried, so nothing waits for a client to
    // connect.
    const HANDLE server =
        CreateNamedPipeW(WideFromUtf8(pipe).c_str(), PIPE_ACCESS_DUPLEX,
                         PIPE_TYPE_BYTE | PIPE_NOWAIT, PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string cases[] = {folder / "Mars_9_0006.dds", folder / "Mars_9_0007.dds", pipe};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        TheScript = Script{};
        OpenFiles(window, {path});
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        // The size check turns these paths away before OpenTileFile could give a reason, so the
        // path stands alone.
        EXPECT_EQ(TheScript.boxes[0].text, "This file could not be opened:\n\n" + path);
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(Registry.loadedCount, 0);
        EXPECT_EQ(Title(), "Velmora Tile Manager");
        EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 0  |  Active: 0");
    }
    CloseHandle(server);
}

TEST_F(OpenFilesTest, DroppedFilesOpenInTheirOrder) {
    struct Case {
        std::vector<std::string> names;
        const char* title;
        COLORREF map;
    };
    // The same four files in opposite orders. The title keeps the name of the tile file or set
    // opened first, while the last map replaces the earlier one: Mars with olive, then Earth with
    // teal.
    const Case cases[] = {
        {{"Mars_9_0005.dds", "teal.bmp", "Earth_tile.bin", "olive.BMP"},
         "Velmora Tile Manager - Mars",
         RGB(0x80, 0x80, 0x00)},
        {{"olive.BMP", "Earth_tile.bin", "teal.bmp", "Mars_9_0005.dds"},
         "Velmora Tile Manager - Earth",
         RGB(0x00, 0x80, 0x80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Without this the second order would start with the first one's tiles already loaded.
        ResetRegistry(Registry);
        TheScript = Script{};
        Drop(c.names);
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(MapColourInside(Paint()), c.map);
        EXPECT_EQ(Registry.loadedCount, 3);
        EXPECT_EQ(Registry.slots[5].path, folder / "Mars_9_0005.dds");
        EXPECT_TRUE(TheScript.boxes.empty());
    }
}

TEST_F(OpenFilesTest, DroppedPathsArriveAsUtf8) {
    const std::wstring missing =
        (folder.path() / (std::wstring(EARTH_WIDE) + L"_tile.bin")).wstring();
    // Sent directly because Drop takes narrow names, while this path has to reach the window as
    // UTF-16.
    SendMessageW(
        window, WM_DROPFILES,
        reinterpret_cast<WPARAM>(MakeDrop({(folder.path() / L"tiles").wstring(), missing})), 0);
    PumpMessages();
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    // The Cyrillic name is appended as fixed UTF-8 bytes, so the expected text does not depend on
    // the conversion being checked.
    EXPECT_EQ(TheScript.boxes[0].text,
              "These files could not be opened:\n\n" + (folder / "tiles") + "\n" + (folder / "") +
                  EARTH_UTF8 + "_tile.bin" +
                  "\n\nThe program opens tile sets (.bin), tile files (.dds) and maps (.bmp).");
}

TEST_F(OpenFilesTest, CommandLineNamesFullPathsAfterTheProgramsName) {
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    // The relative "teal.bmp" is resolved against the current directory. That setting belongs to
    // the whole process, so it is put back at the end; Windows also will not delete a directory
    // that is still current.
    SetCurrentDirectoryW(folder.path().wstring().c_str());
    struct Case {
        std::wstring commandLine;
        std::vector<std::string> paths;
    };
    const std::string earth = std::string("C:\\my tiles\\") + EARTH_UTF8 + "_tile.bin";
    // A lone program name gives no paths, as the words are read from index 1. Quotes keep "my
    // tiles" in one word, and full paths need not exist, since GetFullPathNameW works on the text
    // alone.
    const Case cases[] = {
        {L"", {}},
        {L"TileManager.exe", {}},
        {L"\"C:\\Program Files\\Velmora\\TileManager.exe\" C:\\maps\\a.bmp \"C:\\my tiles\\" +
             std::wstring(EARTH_WIDE) + L"_tile.bin\"",
         {"C:\\maps\\a.bmp", earth}},
        {L"TileManager.exe teal.bmp", {folder / "teal.bmp"}},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT, so that a mismatch still reaches the line that restores the
        // directory.
        EXPECT_EQ(CommandLineFiles(c.commandLine.c_str()), c.paths);
    }
    SetCurrentDirectoryW(current);
}

} // namespace
