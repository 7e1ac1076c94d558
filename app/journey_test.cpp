// Whole user journeys in the real window, on real files in a scratch folder:
// edit a tile set and save it back, then load it into a fresh window; test the
// tile files of a folder.
#include "app/window_test_support.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

using namespace window_test;
using namespace tileset_test;
namespace fs = std::filesystem;

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class JourneyTest : public MainWindowFixture {
  protected:
    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }
    // Moves the mouse below the map, so that no tile is framed or named.
    void MouseOff() { MouseMove(5, MAP_HEIGHT + 5); }

    // Closes the window and opens a new one, as a new run of the program would.
    void Reopen() {
        DestroyWindow(window);
        PumpMessages();
        window = CreateMainWindow(GetModuleHandleA(nullptr));
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        PumpMessages();
    }
};

// Load a set, deactivate one tile, replace another from a tile file, save onto
// the same set, and load the saved set into a fresh window: the same tiles with
// the same images, and exactly the bytes that the format prescribes.
TEST_F(JourneyTest, AnEditedSetSavedOntoItselfLoadsBackTheSame) {
    enum class Route { TileMenu, FileMenu };
    for (const Route route : {Route::TileMenu, Route::FileMenu}) {
        SCOPED_TRACE(route == Route::TileMenu ? "replacement from the tile menu"
                                              : "replacement from File, Load tile");
        TheScript = Script{};
        ResetRegistry(Registry);
        MouseOff();
        TempDir folder;
        fs::create_directory(folder.path() / "incoming");
        const std::string bin = folder / "Earth_tile.bin";
        const std::string tex = folder / "Earth_tile.tex";
        const std::string replacement = folder / "incoming\\Earth_9_0013.dds";
        // Tiles 0, 13, 728 and 1455 lie at records 0, 0, 182 and 363 of the file.
        WriteBytes(bin,
                   MakeDescription({{0, {0, 1}}, {13, {1, 1}}, {728, {2, 1}}, {1455, {3, 3}}}));
        WriteBytes(tex, Concat({GeImage(1), GeImage(2), GeImage(3), MixedImage(4)}));
        WriteBytes(replacement, GeImage(9));

        Answer(bin);
        Command(IDM_LOAD_TILE_SET);
        EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
        EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 4  |  Active: 4");

        ChooseFromTileMenu(728, IDM_ACTIVATE_ALL); // Deactivate
        MouseOff();
        EXPECT_FALSE(Registry.slots[728].active);
        EXPECT_EQ(OutlineAt(Paint(), 728), RED);

        Answer(replacement);
        if (route == Route::TileMenu) {
            ChooseFromTileMenu(13, IDM_TILE_LOAD);
            MouseOff();
        } else {
            Command(IDM_LOAD_TILE);
        }
        EXPECT_EQ(Registry.slots[13].path, replacement);
        EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 4  |  Active: 3");

        std::map<int32_t, Bytes> images;
        for (int32_t tile : {0, 13, 728, 1455}) {
            images[tile] = SlotImage(Registry.slots[tile]);
        }
        EXPECT_EQ(images[13], GeImage(9));

        Answer(bin);
        Command(IDM_SAVE_TILE_SET);
        ASSERT_EQ(TheScript.dialogs.back().initialName, "Earth_tile.bin");
        EXPECT_TRUE(TheScript.boxes.empty());
        // Only the active tiles are written, in file order; the inactive one is
        // recorded unexamined.
        EXPECT_EQ(ReadBytes(bin), MakeDescription({{0, {0, 1}}, {13, {1, 1}}, {1455, {2, 3}}}));
        EXPECT_EQ(ReadBytes(tex), Concat({GeImage(1), GeImage(9), MixedImage(4)}));
        EXPECT_EQ(FilesIn(folder.path()),
                  (std::set<std::string>{"Earth_tile.bin", "Earth_tile.tex", "incoming"}));
        // The window still holds every tile's own image, the inactive one too.
        for (const auto& [tile, image] : images) {
            EXPECT_EQ(SlotImage(Registry.slots[tile]), image) << "tile " << tile;
        }

        Reopen();
        EXPECT_EQ(Registry.loadedCount, 0);
        EXPECT_EQ(Title(), "Velmora Tile Manager");
        Answer(bin);
        Command(IDM_LOAD_TILE_SET);

        EXPECT_EQ(Title(), "Velmora Tile Manager - Earth");
        EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 3  |  Active: 3");
        EXPECT_FALSE(Registry.slots[728].loaded());
        int32_t chunk = 0;
        for (int32_t tile : {0, 13, 1455}) {
            const TileSlot& slot = Registry.slots[tile];
            EXPECT_EQ(slot.path, tex) << "tile " << tile;
            EXPECT_EQ(slot.chunkIndex, chunk++) << "tile " << tile;
            EXPECT_TRUE(slot.active && !slot.test) << "tile " << tile;
            EXPECT_EQ(SlotImage(slot), images[tile]) << "tile " << tile;
        }
        const Picture picture = Paint();
        EXPECT_EQ(OutlineAt(picture, 13), GREEN);
        EXPECT_EQ(OutlineAt(picture, 728), WHITE);
        RemoveScratchFiles();
    }
}

// Test all takes exactly the tile files of the chosen file's folder that are
// named like it, under test, and puts every loaded tile under test as well.
TEST_F(JourneyTest, TestAllTakesTheTileFilesOfTheFolder) {
    TempDir elsewhere;
    TempDir folder;
    for (const char* name : {"Earth_9_0003.dds", "Earth_9_0100.dds", "Earth_9_1455.dds",
                             "Mars_9_0007.dds", "Earth_9_0042.txt"}) {
        WriteBytes(folder / name, GeImage(7));
    }
    fs::create_directory(folder.path() / "Earth_9_0050.dds"); // a folder, not a tile file
    WriteBytes(elsewhere / "Earth_9_0005.dds", GeImage(5));
    Answer(elsewhere / "Earth_9_0005.dds");
    Command(IDM_LOAD_TILE);

    Answer(folder / "Earth_9_0100.dds");
    ValidateRect(window, nullptr);
    SendMessageA(window, WM_COMMAND, IDM_TEST_ALL, 0);
    EXPECT_NE(GetUpdateRect(window, nullptr, FALSE), 0) << "no repaint asked for";
    PumpMessages();

    EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 4  |  Active: 1");
    std::set<int32_t> loaded;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (Registry.slots[tile].loaded()) {
            loaded.insert(tile);
        }
    }
    EXPECT_EQ(loaded, (std::set<int32_t>{3, 5, 100, 1455}));
    for (int32_t tile : {3, 100, 1455}) {
        char name[32];
        std::snprintf(name, sizeof name, "Earth_9_%04d.dds", static_cast<int>(tile));
        EXPECT_EQ(Registry.slots[tile].path, folder / name);
        EXPECT_TRUE(Registry.slots[tile].test && !Registry.slots[tile].active) << tile;
    }
    EXPECT_TRUE(Registry.slots[5].test && Registry.slots[5].active);
    const Picture picture = Paint();
    EXPECT_EQ(OutlineAt(picture, 3), CYAN);
    EXPECT_EQ(OutlineAt(picture, 1455), CYAN);
    EXPECT_EQ(OutlineAt(picture, 5), GREEN);
    EXPECT_EQ(OutlineAt(picture, 7), WHITE);
    EXPECT_EQ(OutlineAt(picture, 50), WHITE);
}

} // namespace
