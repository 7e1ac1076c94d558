// Blending in the real window: the tile menu's Blend into neighbours and Map,
// Blend tiles that do not fit. What the user sees: the blended image on the
// map at 1x and 16x and in the viewer at once, the step Undo names, the
// scratch file the slot reads, the saved set, the question at closing, the
// boxes, and a long blend's window whose Cancel changes nothing.
//
// Most tests blend through a stand-in that gives each chosen tile a flat blue
// image, so that they see pixels change whatever the core's blend makes of
// these small fixtures; the Map item's test runs the core's blend itself.
#include "app/blend.h"
#include "app/main_menu.h"
#include "app/seam_check.h"
#include "app/tile_viewer.h"
#include "app/window_test_support.h"
#include "fileio/file_io.h"
#include "fileio/stop_request.h"
#include "tileset/scratch_files.h"
#include "tileset/tileset_test_support.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;
namespace fs = std::filesystem;

constexpr COLORREF BLUE = RGB(0, 0, 255);

// Every pixel pure blue (RGB 565 0x001F in both colours, every index 0).
Bytes BlueImage() {
    return MakeImage(0x001F, 0x001F, 0);
}

template <typename Done> bool WaitUntil(Done done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
        Sleep(10);
    }
    return done();
}

// A check that names tiles as differing in colour, and nothing else.
SeamCheckFunction NamingColour(std::vector<int32_t> tiles) {
    return [tiles](const TileRegistry&, const ProgressFunction&) {
        SeamCheck check;
        for (const int32_t tile : tiles) {
            SeamFinding finding;
            finding.kind = SeamFindingKind::Colour;
            finding.tile = tile;
            finding.gain = {1.2, 1.2, 1.2};
            check.findings.push_back(finding);
        }
        return check;
    };
}

// This run's scratch files in the temp folder.
std::vector<std::string> ScratchFilesOfThisRun() {
    const std::string prefix =
        std::string(SCRATCH_FILE_PREFIX) + std::to_string(CurrentProcessId()) + "-";
    std::vector<std::string> names;
    for (const std::string& name : FileNamesIn(TempFolder())) {
        if (name.rfind(prefix, 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

class BlendTest : public MainWindowFixture {
  public:
    using MainWindowFixture::ChooseFromTileMenu;
    using MainWindowFixture::Command;

  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The set Earth in the top row, every image one flat colour: 5 and 7
        // active, 6 inactive and under test.
        WriteBytes(folder / "Earth_tile.bin",
                   MakeDescription({{5, {0, 1}}, {6, {1, 1}}, {7, {2, 1}}}));
        WriteBytes(folder / "Earth_tile.tex", Concat({GeImage(0), GeImage(0), GeImage(0)}));
        ASSERT_EQ(OpenTileSetFile(window, folder / "Earth_tile.bin", folder / "Earth_tile.tex",
                                  "Earth_tile.bin"),
                  SetOpened::Loaded);
        ToggleTileActive(Registry, 6);
        Registry.slots[6].test = true;
        RefreshMapAndStatus(window);
    }

    void TearDown() override {
        BlendTilesFunction = BlendTiles;
        CheckSeamsFunction = CheckSeams;
        ClearStopRequest();
        MainWindowFixture::TearDown();
    }

    // From now on every chosen loaded tile is blended into a flat blue image.
    void BlendToBlue() {
        BlendTilesFunction = [this](const TileRegistry& registry,
                                    const std::vector<int32_t>& chosen, const ProgressFunction&) {
            chosenSeen.push_back(chosen);
            TileBlend blend;
            for (const int32_t tile : chosen) {
                if (registry.slots[tile].loaded()) {
                    blend.tiles.push_back({tile, BlueImage()});
                    ++blend.regions;
                }
            }
            return blend;
        };
    }

    std::string UndoItem() const {
        char text[128] = {};
        GetMenuStringA(GetMenu(window), IDM_UNDO, text, sizeof text, MF_BYCOMMAND);
        const bool grayed =
            (GetMenuState(GetMenu(window), IDM_UNDO, MF_BYCOMMAND) & MF_GRAYED) != 0;
        return std::string(text) + (grayed ? " (grayed)" : "");
    }

    bool BlendItemGrayed() const {
        return (GetMenuState(GetMenu(window), IDM_BLEND_TILES, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }

    // The colour painted in the middle of the tile's cell at 1x.
    COLORREF CellMiddle(int32_t tile) {
        const MapRect r = TileMapRect(tile);
        return Paint().At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // How many pixels of the viewer's client area are blue.
    size_t BlueInViewer() {
        RECT client{};
        GetClientRect(TileViewer, &client);
        HWND viewer = TileViewer;
        const std::vector<uint32_t> pixels =
            DrawnPixels(client.right, client.bottom, [viewer](HDC dc) {
                SendMessageW(viewer, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
            });
        // The viewer's bitmap carries an alpha byte: colours only.
        return static_cast<size_t>(std::count_if(
            pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0x0000FF; }));
    }

    // The colour painted in the middle of the tile's cell at 16x, the tile
    // in view.
    COLORREF ZoomedCellMiddle(int32_t tile) {
        const MapRect r = CellInArea(ToPixelView(ShownMapView(), 96), tile);
        return Paint().At(std::clamp((r.left + r.right) / 2, 0, MAP_WIDTH - 1),
                          std::clamp((r.top + r.bottom) / 2, 0, MAP_HEIGHT - 1));
    }

    static bool InScratchFile(const TileSlot& slot) {
        const std::string folder = TempFolder();
        return slot.path.compare(0, folder.size(), folder) == 0 &&
               fs::path(slot.path).filename().string().rfind(SCRATCH_FILE_PREFIX, 0) == 0;
    }

    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }

    TempDir folder;
    std::vector<std::vector<int32_t>> chosenSeen;
};

// The tile item blends that tile alone: its slot reads the blended image from
// a scratch file, keeping its flags; the map at 1x and 16x and the open viewer
// show it at once; one step for Undo, named after the tile, brings back the
// old slot and the old pictures.
TEST_F(BlendTest, TileItemBlendsTheTileAsOneStepShownAtOnce) {
    BlendToBlue();
    Command(IDM_MAP_TILE_TEXTURES);
    ASSERT_TRUE(ShowTileViewer(window, 6));
    ASSERT_NE(CellMiddle(6), BLUE);
    ASSERT_EQ(BlueInViewer(), 0u);
    const auto before = std::make_unique<TileRegistry>(Registry);

    ChooseFromTileMenu(6, IDM_TILE_BLEND);
    EXPECT_EQ(chosenSeen, (std::vector<std::vector<int32_t>>{{6}}));
    EXPECT_TRUE(TheScript.boxes.empty());
    const TileSlot& slot = Registry.slots[6];
    EXPECT_TRUE(InScratchFile(slot)) << slot.path;
    EXPECT_TRUE(slot.stamped);
    EXPECT_FALSE(slot.active);
    EXPECT_TRUE(slot.test);
    EXPECT_TRUE(SlotImage(slot) == BlueImage());
    for (const int32_t other : {5, 7}) {
        EXPECT_EQ(Registry.slots[other], before->slots[other]) << other;
    }
    EXPECT_EQ(UndoItem(), "&Undo Blend into neighbours tile 0006\tCtrl+Z");
    EXPECT_EQ(CellMiddle(6), BLUE);
    EXPECT_GT(BlueInViewer(), 1000u);
    const auto after = std::make_unique<TileRegistry>(Registry);

    Command(IDM_UNDO);
    EXPECT_TRUE(SameRegistry(Registry, *before));
    EXPECT_NE(CellMiddle(6), BLUE);
    EXPECT_EQ(BlueInViewer(), 0u);
    Command(IDM_REDO);
    EXPECT_TRUE(SameRegistry(Registry, *after));

    GoToTile(window, 6); // 16x
    ParkPointer();       // no hover frame in the way
    EXPECT_EQ(ZoomedCellMiddle(6), BLUE);
    Command(IDM_UNDO);
    EXPECT_NE(ZoomedCellMiddle(6), BLUE);
}

// A blend is a change to save: closing asks; Save writes the blended image
// into the set and every other active tile bit for bit as it was.
TEST_F(BlendTest, CloseAsksAndSaveWritesTheBlendedImageAndTheOthersAsTheyWere) {
    BlendToBlue();
    const Bytes seven = SlotImage(Registry.slots[7]);
    ChooseFromTileMenu(5, IDM_TILE_BLEND);
    ASSERT_TRUE(InScratchFile(Registry.slots[5]));

    TheScript.boxReplies.push_back(IDCANCEL);
    SendMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(IsWindow(window));
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_EQ(TheScript.boxes[0].text, "Save changes to the tile set before closing?");

    Answer(folder / "Out_tile.bin");
    Command(IDM_SAVE_TILE_SET);
    const Bytes description = ReadBytes(folder / "Out_tile.bin");
    const Bytes texture = ReadBytes(folder / "Out_tile.tex");
    const auto saved = [&](int32_t tile) {
        const TileEntry entry = EntryOf(description, tile);
        const auto at = static_cast<size_t>(TileImageOffset(entry.chunkIndex));
        if (entry.chunkIndex < 0 || at + TILE_IMAGE_BYTES > texture.size()) {
            return Bytes{};
        }
        return Bytes(texture.begin() + static_cast<ptrdiff_t>(at),
                     texture.begin() + static_cast<ptrdiff_t>(at + TILE_IMAGE_BYTES));
    };
    EXPECT_TRUE(saved(5) == BlueImage());
    EXPECT_TRUE(saved(7) == seven);
    EXPECT_EQ(texture.size(), 2 * TILE_IMAGE_BYTES); // 6 is not active
}

// The Map item blends what the check names as colour, with the core's blend:
// each such tile reads its blended image from a scratch file, the rest stay;
// a box says how many; one step for Undo.
TEST_F(BlendTest, MapItemBlendsTheTilesTheCheckNamesAsColour) {
    CheckSeamsFunction = NamingColour({5, 7});
    const auto before = std::make_unique<TileRegistry>(Registry);
    Command(IDM_BLEND_TILES);
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_EQ(TheScript.boxes[0].text, "Blended 2 tiles in 2 regions.");
    EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(InScratchFile(Registry.slots[5]));
    EXPECT_TRUE(InScratchFile(Registry.slots[7]));
    EXPECT_EQ(Registry.slots[5].path, Registry.slots[7].path); // one file for the step
    EXPECT_TRUE(Registry.slots[5].active);
    EXPECT_EQ(SlotImage(Registry.slots[5]).size(), TILE_IMAGE_BYTES);
    EXPECT_EQ(Registry.slots[6], before->slots[6]);
    EXPECT_EQ(UndoItem(), "&Undo Blend tiles that do not fit\tCtrl+Z");
    Command(IDM_UNDO);
    EXPECT_TRUE(SameRegistry(Registry, *before));
}

// With no tile named as colour the box says so (and names tiles it could not
// read) and nothing changes; the item is grayed while no tile is loaded.
TEST_F(BlendTest, MapItemWithNothingToBlendSaysSoAndChangesNothing) {
    BlendToBlue();
    const struct {
        const char* what;
        std::function<void()> prepare;
        const char* text;
        UINT type;
    } cases[] = {
        {"tiles of one colour", [] {}, NO_COLOUR_TILES_TEXT, MB_ICONINFORMATION},
        {"a tile unread", [this] { Fill(Registry, 8, folder / "Gone_tile.tex", true, false); },
         "No loaded tile differs in colour from its neighbours.\n1 tile could not be read and "
         "was left as it is: 0008.",
         MB_ICONWARNING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const auto before = std::make_unique<TileRegistry>(Registry);
        TheScript.boxes.clear();
        EXPECT_FALSE(BlendItemGrayed());
        Command(IDM_BLEND_TILES);
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].text, c.text);
        EXPECT_EQ(TheScript.boxes[0].type, c.type);
        EXPECT_TRUE(SameRegistry(Registry, *before));
        EXPECT_TRUE(chosenSeen.empty());
        EXPECT_EQ(UndoItem(), "&Undo\tCtrl+Z (grayed)");
    }
    Command(IDM_DELETE_ALL);
    EXPECT_TRUE(BlendItemGrayed());
    TheScript.boxes.clear();
    Command(IDM_BLEND_TILES); // sent anyway: nothing to blend, nothing to say
    EXPECT_TRUE(TheScript.boxes.empty());
    Command(IDM_UNDO);
    EXPECT_FALSE(BlendItemGrayed());
}

// What the tile item could not do is told in a box, and changes nothing: a
// tile whose image cannot be read, a scratch file that cannot be written.
TEST_F(BlendTest, TileItemTellsWhatItCouldNotDoAndChangesNothing) {
    Fill(Registry, 8, folder / "Gone_tile.tex", true, false);
    const std::string missing = folder / "missing";
    const struct {
        const char* what;
        int32_t tile;
        std::string tmp;  // the temp folder while blending; empty: as it is
        std::string text; // the box's text up to its end or to the system's cause
        UINT type;
    } cases[] = {
        {"tile unread", 8, "",
         "No tile was blended.\n1 tile could not be read and was left as it is: 0008.",
         MB_ICONWARNING},
        {"no scratch file", 5, missing,
         "Failed to blend tiles\ncannot write the blended tiles in " + missing + "\\",
         MB_ICONERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = std::make_unique<TileRegistry>(Registry);
        const std::vector<std::string> scratch = ScratchFilesOfThisRun();
        TheScript.boxes.clear();
        wchar_t tmp[MAX_PATH] = {};
        GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
        if (!c.tmp.empty()) {
            SetEnvironmentVariableW(L"TMP", WideFromUtf8(c.tmp).c_str());
        }
        ChooseFromTileMenu(c.tile, IDM_TILE_BLEND);
        SetEnvironmentVariableW(L"TMP", tmp);
        ASSERT_EQ(TheScript.boxes.size(), 1u);
        EXPECT_EQ(TheScript.boxes[0].text.substr(0, c.text.size()), c.text);
        EXPECT_EQ(TheScript.boxes[0].type, c.type);
        EXPECT_TRUE(SameRegistry(Registry, *before));
        EXPECT_EQ(UndoItem(), "&Undo\tCtrl+Z (grayed)");
        EXPECT_EQ(ScratchFilesOfThisRun(), scratch);
    }
}

// A blend held until stopped shows the blending window over the main window,
// its bar moving; Cancel, Esc and the close box each stop it, and nothing
// changes: no slot, no step, no scratch file, no box.
TEST_F(BlendTest, ALongBlendShowsItsWindowAndStoppingItChangesNothing) {
    std::atomic<bool> held{false};
    BlendTilesFunction = [&](const TileRegistry& registry, const std::vector<int32_t>& chosen,
                             const ProgressFunction& progress) {
        progress(1, 2);
        held = true;
        WaitUntil([] { return StopRequested(); });
        return BlendTiles(registry, chosen, progress);
    };
    CheckSeamsFunction = NamingColour({5});
    const struct {
        const char* what;
        std::function<void(BlendTest&)> start;
        std::function<void(HWND blending)> stop;
    } cases[] = {
        {"tile item, Cancel", [](BlendTest& t) { t.ChooseFromTileMenu(5, IDM_TILE_BLEND); },
         [](HWND blending) { PostMessageW(GetDlgItem(blending, IDCANCEL), BM_CLICK, 0, 0); }},
        {"Map item, Esc", [](BlendTest& t) { t.Command(IDM_BLEND_TILES); },
         [](HWND blending) {
             PostMessageW(GetDlgItem(blending, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0);
         }},
        {"Map item, close box", [](BlendTest& t) { t.Command(IDM_BLEND_TILES); },
         [](HWND blending) { PostMessageW(blending, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = std::make_unique<TileRegistry>(Registry);
        const std::vector<std::string> scratch = ScratchFilesOfThisRun();
        held = false;
        struct Seen {
            bool found = false;
            HWND owner = nullptr;
            bool barMoved = false;
        } seen;
        std::thread looker([&] {
            HWND blending = nullptr;
            seen.found = WaitUntil([&] {
                blending = FindWindowW(nullptr, WideFromUtf8(BLENDING_TITLE).c_str());
                return held && blending != nullptr && IsWindowVisible(blending);
            });
            if (!seen.found) {
                RequestStop();
                return;
            }
            seen.owner = GetWindow(blending, GW_OWNER);
            HWND bar = GetDlgItem(blending, IDC_BLEND_PROGRESS);
            seen.barMoved = WaitUntil([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) > 0; });
            c.stop(blending);
        });
        c.start(*this);
        looker.join();

        ASSERT_TRUE(seen.found) << "no blending window while the blend ran";
        EXPECT_EQ(seen.owner, window);
        EXPECT_TRUE(seen.barMoved);
        EXPECT_TRUE(TheScript.boxes.empty());
        EXPECT_TRUE(SameRegistry(Registry, *before));
        EXPECT_EQ(UndoItem(), "&Undo\tCtrl+Z (grayed)");
        EXPECT_EQ(ScratchFilesOfThisRun(), scratch);
        EXPECT_EQ(FindWindowW(nullptr, WideFromUtf8(BLENDING_TITLE).c_str()), nullptr);
        EXPECT_TRUE(IsWindowEnabled(window));
        EXPECT_FALSE(StopRequested());
    }
}

// The result box's words, one and many.
TEST(BlendResultText, CountsTilesAndRegionsAndNamesWhatWasLeft) {
    const auto blendOf = [](size_t tiles, int32_t regions, std::vector<int32_t> unreadable,
                            std::vector<int32_t> alone, std::vector<int32_t> otherShape = {}) {
        TileBlend blend;
        for (size_t i = 0; i < tiles; ++i) {
            blend.tiles.push_back({static_cast<int32_t>(100 + i), {}});
        }
        blend.regions = regions;
        blend.unreadable = std::move(unreadable);
        blend.alone = std::move(alone);
        blend.otherShape = std::move(otherShape);
        return blend;
    };
    const struct {
        TileBlend blend;
        std::vector<int32_t> unread; // the check's
        const char* text;
    } cases[] = {
        {blendOf(1, 1, {}, {}), {}, "Blended 1 tile in 1 region."},
        {blendOf(9, 2, {}, {}), {}, "Blended 9 tiles in 2 regions."},
        {blendOf(0, 0, {}, {5}, {6}),
         {},
         "No tile was blended.\n1 tile has no neighbour to blend into and was left as it is: "
         "0005.\n1 tile is not 256 x 256 and was left as it is: 0006."},
        {blendOf(3, 1, {7, 12}, {40, 41}),
         {12, 3},
         "Blended 3 tiles in 1 region.\n3 tiles could not be read and were left as they are: "
         "0003, 0007, 0012.\n2 tiles have no neighbour to blend into and were left as they are: "
         "0040, 0041."},
        {blendOf(1, 1, {}, {}, {8, 9}),
         {},
         "Blended 1 tile in 1 region.\n2 tiles are not 256 x 256 and were left as they are: "
         "0008, 0009."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BlendResultText(c.blend, c.unread), c.text);
    }
}

} // namespace
