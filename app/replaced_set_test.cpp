// A set replaced under the window by another program's save, in the real
// window: the box that names it at the next read of tiles (once per version,
// never from inside a paint), the save that leaves its tiles out and says
// why, the viewer and the map that never show another tile's picture nor a
// kept one; a tile saved after Undo and Redo shown as it is at every zoom; a
// save that could read no tile leaving the set it would replace as it was.
#include "app/save_tile_set.h"
#include "app/tile_viewer.h"
#include "app/window_test_support.h"
#include "texture/dxt1.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;
namespace fs = std::filesystem;

constexpr int32_t SET_TILES = 20;  // set A holds tiles 0 to 19
constexpr uint16_t T_565 = 0xF81F; // magenta: the tile file T

// Tile t of set A: one colour throughout, every tile its own.
Bytes SetImage(int32_t tile) {
    return MakeImage(static_cast<uint16_t>(0x0010 | (tile + 8) << 5), 0, 0);
}

// The colour an image of one colour shows.
COLORREF ShownColour(const Bytes& image) {
    std::vector<uint32_t> pixels(256 * 256);
    DecodeTileImage(image.data(), pixels.data());
    const uint32_t p = pixels[0];
    return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}

// "0000, 0001, ..., 0019"
std::string TileList(int32_t from, int32_t to) {
    std::string text;
    for (int32_t tile = from; tile < to; ++tile) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", static_cast<int>(tile));
        text += (text.empty() ? "" : ", ") + std::string(number);
    }
    return text;
}

// Boxes opened while the window painted: WM_PAINT and WM_PRINTCLIENT are
// counted on their way through the window procedure.
int PaintDepth = 0;
int BoxesInPaint = 0;
WNDPROC ProcBefore = nullptr;

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool paint = message == WM_PAINT || message == WM_PRINTCLIENT;
    PaintDepth += paint ? 1 : 0;
    const LRESULT result = CallWindowProcW(ProcBefore, window, message, wParam, lParam);
    PaintDepth -= paint ? 1 : 0;
    return result;
}

int WINAPI BoxOutsidePaint(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    BoxesInPaint += PaintDepth > 0 ? 1 : 0;
    return RecordedMessageBox(owner, text, caption, type);
}

class ReplacedSetTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ShowMessageBox = BoxOutsidePaint;
        BoxesInPaint = 0;
        ProcBefore = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountPaints)));
        WriteSetA();
    }
    void TearDown() override {
        EXPECT_EQ(BoxesInPaint, 0) << "a box opened while the window painted";
        MainWindowFixture::TearDown();
    }

    // Set A, saved from tile files of its own: a new texture file each time.
    void WriteSetA() {
        fs::create_directories(dir / "source");
        auto source = std::make_unique<TileRegistry>();
        for (int32_t tile = 0; tile < SET_TILES; ++tile) {
            const std::string path = dir / ("source/A_9_" + std::to_string(tile) + ".dds");
            WriteBytes(path, SetImage(tile));
            Fill(*source, tile, path, true, false);
        }
        ASSERT_EQ(SaveTileSetWith(*source, dir / "A_tile.", SaveOptions{}).status,
                  SaveStatus::Saved);
    }
    void LoadSetA() {
        Answer(bin);
        Command(IDM_LOAD_TILE_SET);
        ASSERT_EQ(Registry.loadedCount, SET_TILES);
    }
    // Another program saves A again without the tiles given: every later
    // tile's image moves to another chunk.
    void AnotherProgramSavesWithout(const std::vector<int32_t>& tiles) {
        auto other = std::make_unique<TileRegistry>();
        ASSERT_GT(LoadTileSet(*other, bin, tex), 0);
        for (int32_t tile : tiles) {
            RemoveTile(*other, tile);
        }
        ASSERT_EQ(SaveTileSetWith(*other, dir / "A_tile.", SaveOptions{}).status,
                  SaveStatus::Saved);
    }
    // A tile file named for the tile, loaded through File, Load tile.
    void LoadTileFile(int32_t tile, const Bytes& image) {
        char name[32];
        std::snprintf(name, sizeof name, "A_9_%04d.dds", static_cast<int>(tile));
        WriteBytes(dir / name, image);
        Answer(dir / name);
        Command(IDM_LOAD_TILE);
        ASSERT_TRUE(Registry.slots[tile].loaded());
    }

    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }
    void Textures(bool on) {
        if (TileTexturesShown != on) {
            Command(IDM_MAP_TILE_TEXTURES);
        }
    }
    // The area as painted without the hover frame, and whatever the paint
    // asked for afterwards done.
    Picture PaintNow() {
        MouseMove(5, MAP_HEIGHT + 5);
        const Picture picture = Paint();
        PumpMessages();
        return picture;
    }

    // How many of the area's pixels show one of A's tiles, and how many the hatch.
    struct Seen {
        int setPixels = 0;
        int hatch = 0;
    };
    Seen Look(const Picture& picture, const MapRect& r) {
        Seen seen;
        std::vector<COLORREF> colours;
        for (int32_t tile = 0; tile < SET_TILES; ++tile) {
            colours.push_back(ShownColour(SetImage(tile)));
        }
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, MAP_HEIGHT); ++y) {
            for (int x = std::max(r.left, 0); x < std::min(r.right, MAP_WIDTH); ++x) {
                const COLORREF c = picture.At(x, y);
                seen.setPixels += std::find(colours.begin(), colours.end(), c) != colours.end();
                seen.hatch += c == RED;
            }
        }
        return seen;
    }

    // Every pixel inside the tile's cell, less its edges, of one colour.
    ::testing::AssertionResult CellShows(const Picture& picture, int32_t tile, COLORREF colour) {
        const MapRect cell = ShownMapView().zoom > 1
                                 ? CellInArea(ToPixelView(ShownMapView(), 96), tile)
                                 : TileMapRect(tile);
        int wrong = 0;
        int compared = 0;
        for (int y = std::max(cell.top + 3, 0); y < std::min(cell.bottom - 3, MAP_HEIGHT); ++y) {
            for (int x = std::max(cell.left + 3, 0); x < std::min(cell.right - 3, MAP_WIDTH); ++x) {
                ++compared;
                wrong += picture.At(x, y) != colour;
            }
        }
        if (compared > 0 && wrong == 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << wrong << " of " << compared << " pixels differ";
    }

    std::string ReplacedText() const {
        return tex + " was replaced by another program after its tiles were loaded. They are "
                     "not read from it any more, so they show as unreadable and a save leaves "
                     "them out. Load the set again to see it as it is now.";
    }

    TempDir dir;
    const std::string bin = dir / "A_tile.bin";
    const std::string tex = dir / "A_tile.tex";
};

// Every command that reads tiles names the replaced file in one warning box
// before it goes on, as the map does once a paint read tiles; the same
// version is never told again, whichever read comes next.
TEST_F(ReplacedSetTest, TheNextReadNamesTheReplacedSetOnce) {
    struct Case {
        const char* what;
        std::function<void()> before; // while A is as loaded
        std::function<void()> read;
        size_t ownBoxes; // of the command itself, each time
    };
    const Case cases[] = {
        {"Tile textures switched on", [] {},
         [&] {
             Textures(false);
             Textures(true);
             PaintNow();
         },
         0},
        {"zoomed in over textures kept at 1x",
         [&] {
             Textures(true);
             PaintNow();
         },
         // Each time at another zoom over A's tiles: their pictures are made.
         [&] {
             if (ShownMapView().zoom == 1) {
                 GoToTile(window, 5);
             } else {
                 ZoomMapBy(window, -1);
             }
             PaintNow();
         },
         0},
        {"View", [] {}, [&] { ChooseFromTileMenu(5, IDM_TILE_VIEW); }, 0},
        {"Export", [] {},
         [&] {
             Answer(dir / "out.dds");
             ChooseFromTileMenu(5, IDM_TILE_EXPORT);
         },
         1},
        {"Check seams", [] {}, [&] { Command(IDM_CHECK_SEAMS); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        WriteSetA();
        LoadSetA();
        c.before();
        AnotherProgramSavesWithout({0, 1});
        TheScript.boxes.clear();

        c.read();
        ASSERT_EQ(TheScript.boxes.size(), 1 + c.ownBoxes);
        EXPECT_EQ(TheScript.boxes[0].text, ReplacedText());
        EXPECT_EQ(TheScript.boxes[0].caption, "Velmora Tile Manager");
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(TheScript.boxes[0].owner, window);

        TheScript.boxes.clear();
        c.read();
        PaintNow();
        EXPECT_EQ(TheScript.boxes.size(), c.ownBoxes);

        // Saved again: another version, told again.
        AnotherProgramSavesWithout({2});
        TheScript.boxes.clear();
        c.read();
        ASSERT_EQ(TheScript.boxes.size(), 1 + c.ownBoxes);
        EXPECT_EQ(TheScript.boxes[0].text, ReplacedText());

        if (TileViewer != nullptr) {
            DestroyWindow(TileViewer);
        }
        ZoomMapBy(window, 0);
        Textures(false);
    }
}

// Loading the set again shows it as it is now: its tiles read their new
// places, and the tiles it no longer holds stay unreadable without a box.
TEST_F(ReplacedSetTest, TheSetLoadedAgainShowsAsItIsNowWithoutABox) {
    LoadSetA();
    Textures(true);
    PaintNow();
    AnotherProgramSavesWithout({0, 1});
    Answer(bin);
    Command(IDM_LOAD_TILE_SET);
    const Picture picture = PaintNow();
    EXPECT_TRUE(TheScript.boxes.empty());
    for (int32_t tile = 0; tile < SET_TILES; ++tile) {
        SCOPED_TRACE(tile);
        if (tile < 2) {
            const Seen seen = Look(picture, TileMapRect(tile));
            EXPECT_EQ(seen.setPixels, 0);
            EXPECT_GT(seen.hatch, 0);
        } else {
            EXPECT_TRUE(CellShows(picture, tile, ShownColour(SetImage(tile))));
        }
    }
    ChooseFromTileMenu(0, IDM_TILE_VIEW);
    EXPECT_TRUE(TheScript.boxes.empty());
    DestroyWindow(TileViewer);
}

// A loaded, then saved by another program without tiles 0 and 1, so that
// every other tile's image moved to another chunk. Neither the viewer nor the
// map shows any of A's pictures for the window's tiles of A (older ones or
// other tiles'), and Save onto A writes only tiles it could read, each with
// its own image, and names the replaced file and its tiles.
TEST_F(ReplacedSetTest, SaveOntoTheReplacedSetGivesNoTileAnotherTilesImage) {
    LoadSetA();
    const Bytes t = MakeImage(T_565, 0, 0);
    LoadTileFile(100, t);
    LoadTileFile(200, MakeImage(0x07E0, 0, 0));
    fs::remove(dir / "A_9_0200.dds"); // left out for a reason of its own
    Textures(true);
    ASSERT_TRUE(CellShows(PaintNow(), 7, ShownColour(SetImage(7))));
    AnotherProgramSavesWithout({0, 1});
    TheScript.boxes.clear();

    // Tile 2 would read tile 4's image at its old chunk.
    ChooseFromTileMenu(2, IDM_TILE_VIEW);
    ASSERT_NE(TileViewer, nullptr);
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_EQ(TheScript.boxes[0].text, ReplacedText());
    RECT client{};
    GetClientRect(TileViewer, &client);
    const std::vector<uint32_t> viewer = DrawnPixels(client.right, client.bottom, [](HDC dc) {
        SendMessageW(TileViewer, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
    for (int32_t tile = 0; tile < SET_TILES; ++tile) {
        const COLORREF c = ShownColour(SetImage(tile));
        const uint32_t pixel = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
        EXPECT_EQ(std::count_if(viewer.begin(), viewer.end(),
                                [pixel](uint32_t p) { return (p & 0xFFFFFF) == pixel; }),
                  0)
            << "the viewer shows tile " << tile << "'s picture";
    }
    DestroyWindow(TileViewer);

    // The map dropped the pictures it kept: the hatch, at 1x and zoomed.
    const auto expectHatch = [&](const char* where) {
        SCOPED_TRACE(where);
        const Picture picture = PaintNow();
        MapRect area{0, 0, MAP_WIDTH, MAP_HEIGHT};
        if (ShownMapView().zoom == 1) {
            area.bottom = TileMapRect(SET_TILES - 1).bottom;
            EXPECT_TRUE(CellShows(picture, 100, ShownColour(t)));
        }
        const Seen seen = Look(picture, area);
        EXPECT_EQ(seen.setPixels, 0);
        EXPECT_GT(seen.hatch, 0);
    };
    expectHatch("at 1x");
    GoToTile(window, 5);
    expectHatch("at 16x");
    ZoomMapBy(window, 0);

    TheScript.boxes.clear();
    Answer(bin);
    Command(IDM_SAVE_TILE_SET);
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_EQ(TheScript.boxes[0].text,
              tex +
                  " was replaced by another program after its tiles were loaded, so 20 active "
                  "tiles could not be read from it and were left out of the saved tile set: " +
                  TileList(0, 20) +
                  ". Load the set again to see it as it is now.\n\n1 active tile could not be "
                  "read and was left out of the saved tile set: 0200.");
    EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONWARNING));

    // The saved set holds tile 100 alone, with T's image.
    auto saved = std::make_unique<TileRegistry>();
    ASSERT_EQ(LoadTileSet(*saved, bin, tex), 1);
    EXPECT_EQ(SlotImage(saved->slots[100]), t);
    EXPECT_EQ(SlotImage(Registry.slots[100]), t);

    TheScript.boxes.clear();
    ChooseFromTileMenu(3, IDM_TILE_VIEW);
    EXPECT_TRUE(TheScript.boxes.empty()) << "the save told of the file already";
    DestroyWindow(TileViewer);
    expectHatch("after the save");
}

// A tile whose file was loaded into a tile of A, taken back and brought back
// while zoomed in, then saved into A at the chunk it had before: the map
// shows the tile's image as it is now, zoomed and at 1x, never a kept one.
TEST_F(ReplacedSetTest, ATileSavedAfterUndoAndRedoShowsItsCurrentImageAtEveryZoom) {
    LoadSetA();
    const int32_t chunk = Registry.slots[5].chunkIndex;
    Textures(true);
    PaintNow();
    const Bytes t = MakeImage(T_565, 0, 0);
    LoadTileFile(5, t);
    ASSERT_TRUE(CellShows(PaintNow(), 5, ShownColour(t)));
    Command(IDM_UNDO);
    ASSERT_EQ(Registry.slots[5].path, tex);
    ASSERT_TRUE(CellShows(PaintNow(), 5, ShownColour(SetImage(5))));

    GoToTile(window, 5);
    ASSERT_TRUE(CellShows(PaintNow(), 5, ShownColour(SetImage(5))));
    // Redo and Save in one go, as Ctrl+Y and Ctrl+S typed together: no
    // paint comes between them to drop the zoomed picture of the old image.
    SendMessageW(window, WM_COMMAND, IDM_REDO, 0);
    ASSERT_EQ(Registry.slots[5].path, dir / "A_9_0005.dds");
    Answer(bin);
    Command(IDM_SAVE_TILE_SET);
    EXPECT_TRUE(TheScript.boxes.empty());
    ASSERT_EQ(Registry.slots[5].path, tex);
    ASSERT_EQ(Registry.slots[5].chunkIndex, chunk) << "the old picture's place";
    EXPECT_TRUE(CellShows(PaintNow(), 5, ShownColour(t))) << "at 16x";

    ZoomMapBy(window, 0);
    EXPECT_TRUE(CellShows(PaintNow(), 5, ShownColour(t))) << "at 1x";
}

// A save that can read no active tile writes nothing: the set it would have
// replaced stays byte for byte, and the box says why; when another program
// replaced the loaded set, the box names it as well.
TEST_F(ReplacedSetTest, SaveThatCouldReadNoTileKeepsTheSetItWouldReplace) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        bool replaced;
    };
    const Case cases[] = {
        {"texture file deleted", [&] { fs::remove(tex); }, false},
        {"set saved again by another program",
         [&] {
             AnotherProgramSavesWithout({0, 1});
         },
         true},
    };
    std::vector<std::pair<int32_t, TileEntry>> entries;
    std::vector<Bytes> images;
    for (int32_t tile = 0; tile < 30; ++tile) {
        entries.push_back({500 + tile, {tile, HAS_GE_BLOCK}});
        images.push_back(MakeImage(static_cast<uint16_t>(0x8000 + tile), 0, 0));
    }
    const Bytes description = MakeDescription(entries);
    const Bytes texture = Concat(images);
    const std::string dBin = dir / "D_tile.bin";
    const std::string dTex = dir / "D_tile.tex";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        WriteSetA();
        WriteBytes(dBin, description);
        WriteBytes(dTex, texture);
        LoadSetA();
        c.spoil();
        const std::vector<std::string> listing = FolderNames(dir.path());
        TheScript.boxes.clear();

        Answer(dBin);
        Command(IDM_SAVE_TILE_SET);
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        const std::string why = "Failed to save tile set\nno active tile could be read (20 "
                                "tiles), so the set would hold no tile; nothing was written";
        EXPECT_EQ(TheScript.boxes[0].text, c.replaced ? why + "\n\n" + ReplacedText() : why);
        EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(ReadBytes(dBin), description);
        EXPECT_EQ(ReadBytes(dTex), texture);
        EXPECT_EQ(FolderNames(dir.path()), listing);

        // Told in the save's box: the next read tells nothing more.
        TheScript.boxes.clear();
        Textures(true);
        PaintNow();
        EXPECT_TRUE(TheScript.boxes.empty());
        Textures(false);
    }
}

} // namespace
