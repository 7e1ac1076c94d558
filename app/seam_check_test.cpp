// Map, Check seams in the real window: the box that tells the result, the
// orange outlines of the tiles it names and what ends them, the menu item's
// state, and the checking window of a long check with its Cancel.
#include "app/seam_check.h"
#include "app/window_test_support.h"
#include "fileio/stop_request.h"
#include "fileio/thread_start.h"
#include "planet/make_tile_set.h"
#include "texture/tile_preview.h"
#include "texture/tile_turn.h"
#include "tileset/tileset_test_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;

constexpr COLORREF ORANGE = RGB(255, 128, 0);
constexpr uint16_t WHITE_565 = 0xFFFF;

// A block of 4 rows of 6 tiles at the equator (rows 12 to 15, 64 tiles a row,
// columns 26 to 31); TURNED lies inside it, with a neighbour on every side.
constexpr int32_t BLOCK_ROWS[] = {12, 13, 14, 15};
constexpr int32_t BLOCK_FIRST_COLUMN = 26;
constexpr int32_t BLOCK_COLUMNS = 6;
constexpr int32_t TURNED = 564; // row 13, column 28

// Smooth texture everywhere: a few sine waves of random direction and phase
// per channel, a tile or two long at the equator, where a tile is 16 x 16 of
// this picture's pixels. (Noise would make every seam look alike.)
std::vector<uint32_t> SmoothWorld(int32_t width, int32_t height, uint32_t seed) {
    constexpr double TURN = 6.283185307179586;
    struct Wave {
        double fx, fy, phase;
    };
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Wave> waves[3];
    for (std::vector<Wave>& channel : waves) {
        for (int i = 0; i < 5; ++i) {
            const double angle = unit(random) * TURN;
            const double length = 12 + unit(random) * 28;
            channel.push_back(
                {std::cos(angle) / length, std::sin(angle) / length, unit(random) * TURN});
        }
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0xFF000000;
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (const Wave& w : waves[c]) {
                    sum += std::sin(TURN * (w.fx * x + w.fy * y) + w.phase);
                }
                const int value = std::clamp(static_cast<int>(128 + 25 * sum), 0, 255);
                pixel |= static_cast<uint32_t>(value) << (16 - 8 * c);
            }
            pixels[static_cast<size_t>(y) * width + x] = pixel;
        }
    }
    return pixels;
}

std::vector<int32_t> BlockTiles() {
    std::vector<int32_t> tiles;
    for (const int32_t row : BLOCK_ROWS) {
        for (int32_t column = 0; column < BLOCK_COLUMNS; ++column) {
            tiles.push_back(RowFirstTile[row] + BLOCK_FIRST_COLUMN + column);
        }
    }
    return tiles;
}

// The pixels of the map that the window painted orange.
std::vector<POINT> OrangePixels(const Picture& picture) {
    std::vector<POINT> points;
    for (int y = 0; y < MAP_HEIGHT; ++y) {
        for (int x = 0; x < MAP_WIDTH; ++x) {
            if (picture.At(x, y) == ORANGE) {
                points.push_back(POINT{x, y});
            }
        }
    }
    return points;
}

// The ring `width` pixels wide on the inner edge of rectangle r, row by row.
std::vector<POINT> Ring(const MapRect& r, int width) {
    std::vector<POINT> points;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (x < r.left + width || x >= r.right - width || y < r.top + width ||
                y >= r.bottom - width) {
                points.push_back(POINT{x, y});
            }
        }
    }
    return points;
}

bool SamePoints(const std::vector<POINT>& a, const std::vector<POINT>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](POINT p, POINT q) { return p.x == q.x && p.y == q.y; });
}

std::string TileFileName(int32_t tile) {
    char name[32];
    std::snprintf(name, sizeof name, "Flat_9_%04d.dds", static_cast<int>(tile));
    return name;
}

// Waits, up to a bound that only a hang reaches, until done() holds.
template <typename Done> bool WaitUntil(Done done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
        Sleep(10);
    }
    return done();
}

class SeamCheckTest : public MainWindowFixture {
  protected:
    void TearDown() override {
        CheckSeamsFunction = CheckSeams;
        ClearStopRequest();
        MainWindowFixture::TearDown();
    }

    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }

    // Tiles of one flat grey each, a step lighter from tile to tile, as tile
    // files in the registry, active: every seam between two of them is bad,
    // and no tile would fit anywhere else.
    void FillFlatTiles(int32_t first, int32_t count) {
        for (int32_t tile = first; tile < first + count; ++tile) {
            const std::string path = folder / TileFileName(tile);
            const auto k = static_cast<uint16_t>(tile - first); // 0..31
            WriteBytes(path, MakeImage(static_cast<uint16_t>(k << 11 | 2 * k << 5 | k), 0, 0));
            Fill(Registry, tile, path, true, false);
        }
        Registry.tileSetName = "Flat"; // as loading the files names it
        RefreshMapAndStatus(window);
    }

    // The smooth world's tiles of the block, made into Smooth_tile.bin and
    // loaded with Load tile set.
    void LoadSmoothSet() {
        const int32_t width = 1024;
        const int32_t height = 512;
        const std::vector<uint32_t> world = SmoothWorld(width, height, 7);
        int32_t next = 0;
        PictureRows rows{width, height, [&](int32_t count, uint32_t* out, std::string&) {
                             std::copy_n(world.begin() + static_cast<ptrdiff_t>(next) * width,
                                         static_cast<ptrdiff_t>(count) * width, out);
                             next += count;
                             return true;
                         }};
        MakeOptions options;
        options.tiles.assign(TILE_COUNT, false);
        for (const int32_t tile : BlockTiles()) {
            options.tiles[tile] = true;
        }
        const MakeResult made = MakeTileSetFromRows(rows, folder / "Smooth_tile.bin", options);
        ASSERT_EQ(made.status, MakeStatus::Made) << made.message;
        Answer(folder / "Smooth_tile.bin");
        Command(IDM_LOAD_TILE_SET);
        ASSERT_EQ(Registry.loadedCount, static_cast<int32_t>(BlockTiles().size()));
    }

    // Turns the tile's image inside the texture file, as an image editor
    // might have saved it, and loads the set again: the window reads a set
    // written over under it only once it is loaded again. The slot points at
    // the same chunk as before.
    void TurnOnDisk(int32_t tile, TileTurn turn) {
        const TileSlot& slot = Registry.slots[tile];
        Bytes texture = ReadBytes(slot.path);
        const auto at = static_cast<size_t>(TileImageOffset(slot.chunkIndex));
        ASSERT_LE(at + TILE_IMAGE_BYTES, texture.size());
        Bytes turned(TILE_IMAGE_BYTES);
        TurnTileImage(texture.data() + at, turn, turned.data());
        std::copy(turned.begin(), turned.end(), texture.begin() + static_cast<ptrdiff_t>(at));
        WriteBytes(slot.path, texture);
        Answer(folder / "Smooth_tile.bin");
        Command(IDM_LOAD_TILE_SET);
    }

    // The one box of the last command.
    MessageBoxCall OnlyBox() {
        EXPECT_EQ(TheScript.boxes.size(), 1u);
        return TheScript.boxes.empty() ? MessageBoxCall{} : TheScript.boxes.back();
    }

    bool CheckItemGrayed() const {
        return (GetMenuState(GetMenu(window), IDM_CHECK_SEAMS, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }

    TempDir folder;
};

// The item follows Tile textures in the Map menu and is grayed while no tile
// is loaded, as Save is while none is active.
TEST_F(SeamCheckTest, ItemFollowsTileTexturesAndIsGrayedWhileNoTileIsLoaded) {
    HMENU map = GetSubMenu(GetMenu(window), 2);
    ASSERT_NE(map, nullptr);
    const int count = GetMenuItemCount(map);
    int at = 1;
    while (at < count && GetMenuItemID(map, at) != static_cast<UINT>(IDM_CHECK_SEAMS)) {
        ++at;
    }
    ASSERT_LT(at, count);
    char text[64] = {};
    GetMenuStringA(map, static_cast<UINT>(at), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Check &seams");
    EXPECT_EQ(GetMenuItemID(map, at - 1), static_cast<UINT>(IDM_MAP_TILE_TEXTURES));
    EXPECT_TRUE(CheckItemGrayed());
    Command(IDM_CHECK_SEAMS); // sent anyway: nothing to check, nothing to say
    EXPECT_TRUE(TheScript.boxes.empty());

    const std::string path = folder / TileFileName(500);
    WriteBytes(path, MakeImage(WHITE_565, 0, 0));
    Answer(path);
    Command(IDM_LOAD_TILE);
    ASSERT_EQ(Registry.loadedCount, 1);
    EXPECT_FALSE(CheckItemGrayed());
    Command(IDM_DEACTIVATE_ALL); // loaded, none active: Save grays, the check stays
    EXPECT_TRUE(SaveItemGrayed());
    EXPECT_FALSE(CheckItemGrayed());
    Command(IDM_DELETE_ALL);
    EXPECT_TRUE(CheckItemGrayed());
}

// A sound set first; then one of its tiles turned on disk is found, named in
// the box and outlined in orange, exactly two pixels wide inside its cell,
// under the hover frame, until a slot changes.
TEST_F(SeamCheckTest, FindsATurnedTileAndOutlinesItInOrangeUntilTheTilesChange) {
    LoadSmoothSet();
    Command(IDM_CHECK_SEAMS);
    MessageBoxCall box = OnlyBox();
    EXPECT_EQ(box.owner, window);
    EXPECT_EQ(box.text, "All loaded tiles fit their neighbours.");
    EXPECT_EQ(box.caption, "Velmora Tile Manager");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(OrangePixels(Paint()).empty());

    TurnOnDisk(TURNED, TileTurn::Turn180);
    TheScript.boxes.clear();
    Command(IDM_CHECK_SEAMS);
    box = OnlyBox();
    EXPECT_EQ(box.text,
              "1 tile does not fit its neighbours.\ntile 0564: fits its neighbours when turned "
              "180\u00B0");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONWARNING));
    Picture painted = Paint();
    EXPECT_TRUE(SamePoints(OrangePixels(painted), Ring(CellInterior(TURNED), 2)))
        << OrangePixels(painted).size() << " orange pixels";
    EXPECT_EQ(OutlineAt(painted, TURNED - 1), GREEN);
    EXPECT_EQ(OutlineAt(painted, TURNED + 1), GREEN);

    // The hover frame covers the mark; the mark is back once the mouse leaves.
    const MapRect cell = TileMapRect(TURNED);
    const int midY = (cell.top + cell.bottom) / 2;
    MouseMove((cell.left + cell.right) / 2, midY);
    painted = Paint();
    EXPECT_EQ(painted.At(cell.left + 1, midY), HOVER);
    EXPECT_EQ(painted.At(cell.left + 2, midY), HOVER);
    MouseMove(5, MAP_HEIGHT + 5);
    EXPECT_EQ(Paint().At(cell.left + 2, midY), ORANGE);

    // Textures switched on keep the marks; a change of the slots ends them.
    Command(IDM_MAP_TILE_TEXTURES);
    EXPECT_FALSE(OrangePixels(Paint()).empty());
    Command(IDM_MAP_TILE_TEXTURES);
    Command(IDM_DEACTIVATE_ALL);
    painted = Paint();
    EXPECT_TRUE(OrangePixels(painted).empty());
    EXPECT_EQ(OutlineAt(painted, TURNED), RED);
}

// Thirty tiles, each unlike its neighbours, and one whose file is gone: the
// box lists twenty findings, counts the rest and names the unread tile. Loading
// a tile's file again ends the marks, although the slots stay as they were.
TEST_F(SeamCheckTest, BoxListsTwentyFindingsCountsTheRestAndNamesUnreadTiles) {
    FillFlatTiles(480, 30);                                       // row 12
    Fill(Registry, 520, folder / "Flat_9_0520.dds", true, false); // no such file
    RefreshMapAndStatus(window);
    const SeamCheck core = CheckSeams(Registry);
    ASSERT_EQ(core.findings.size(), 29u); // a seam between each pair, nothing else

    Command(IDM_CHECK_SEAMS);
    std::string expected = "30 tiles do not fit their neighbours.";
    for (size_t i = 0; i < 20; ++i) {
        expected += '\n';
        expected += SeamFindingText(core.findings[i]);
    }
    expected += "\nand 9 more\n1 tile could not be read and was not checked: 0520.";
    const MessageBoxCall box = OnlyBox();
    EXPECT_EQ(box.text, expected);
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONWARNING));
    Picture painted = Paint();
    for (int32_t tile = 480; tile < 510; ++tile) {
        EXPECT_EQ(painted.At(CellInterior(tile).left + 1, CellInterior(tile).top + 5), ORANGE)
            << tile;
    }
    EXPECT_EQ(OutlineAt(painted, 520), GREEN); // unread, not a seam

    const TileRegistry before = Registry;
    Answer(folder / TileFileName(485));
    Command(IDM_LOAD_TILE);
    ASSERT_TRUE(SameRegistry(Registry, before));
    EXPECT_TRUE(OrangePixels(Paint()).empty());
}

// A check held half way shows the checking window over the main
// window, which stays disabled but keeps painting; Cancel stops the check,
// and nothing is marked or told.
TEST_F(SeamCheckTest, ALongCheckShowsItsWindowAndCancelEndsItWithoutBoxOrMarks) {
    FillFlatTiles(500, 2);
    std::atomic<bool> held{false};
    std::atomic<DWORD> checkThread{0};
    SeamCheck result;
    // Half way, as far as the bar can tell, until Cancel; then the real check,
    // which sees the stop.
    CheckSeamsFunction = [&](const TileRegistry& registry, const ProgressFunction& progress) {
        checkThread = GetCurrentThreadId();
        progress(TILE_COUNT / 2, TILE_COUNT);
        held = true;
        WaitUntil([] { return StopRequested(); });
        result = CheckSeams(registry, progress);
        return result;
    };

    struct Seen {
        bool found = false;
        HWND owner = nullptr;
        bool mainEnabled = true;
        bool mainPainted = false;
        bool barMoved = false;
    } seen;
    std::thread looker([&] {
        HWND checking = nullptr;
        seen.found = WaitUntil([&] {
            checking = FindWindowW(nullptr, WideFromUtf8(CHECKING_TITLE).c_str());
            return held && checking != nullptr && IsWindowVisible(checking);
        });
        if (!seen.found) {
            RequestStop();
            return;
        }
        seen.owner = GetWindow(checking, GW_OWNER);
        seen.mainEnabled = IsWindowEnabled(window);
        InvalidateRect(window, nullptr, FALSE);
        seen.mainPainted = WaitUntil([&] { return !GetUpdateRect(window, nullptr, FALSE); });
        HWND bar = GetDlgItem(checking, IDC_CHECK_PROGRESS);
        seen.barMoved = WaitUntil([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) > 0; });
        PostMessageW(GetDlgItem(checking, IDCANCEL), BM_CLICK, 0, 0);
    });
    Command(IDM_CHECK_SEAMS);
    looker.join();

    ASSERT_TRUE(seen.found) << "no checking window while the check ran";
    EXPECT_EQ(seen.owner, window);
    EXPECT_FALSE(seen.mainEnabled);
    EXPECT_TRUE(seen.mainPainted);
    EXPECT_TRUE(seen.barMoved);
    EXPECT_NE(checkThread.load(), GetCurrentThreadId());
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(TheScript.boxes.empty());
    EXPECT_TRUE(OrangePixels(Paint()).empty());
    EXPECT_EQ(FindWindowW(nullptr, WideFromUtf8(CHECKING_TITLE).c_str()), nullptr);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_FALSE(StopRequested());
}

// Without threads to be had the check runs on fewer, on the window's own
// thread when none starts, and tells and marks what it does on every core.
TEST_F(SeamCheckTest, WithoutThreadsTellsAndMarksTheSame) {
    LoadSmoothSet();
    TurnOnDisk(TURNED, TileTurn::Turn180);
    Command(IDM_CHECK_SEAMS);
    const MessageBoxCall normal = OnlyBox();
    const std::vector<POINT> marks = OrangePixels(Paint());
    ASSERT_FALSE(marks.empty());
    for (const int starts : {0, 1}) {
        SCOPED_TRACE(starts == 0 ? "no thread starts" : "only the first thread starts");
        Command(IDM_DEACTIVATE_ALL); // a change of the slots ends the marks
        Command(IDM_ACTIVATE_ALL);
        ASSERT_TRUE(OrangePixels(Paint()).empty());
        TheScript.boxes.clear();
        DWORD checkThread = 0;
        CheckSeamsFunction = [&](const TileRegistry& registry, const ProgressFunction& progress) {
            checkThread = GetCurrentThreadId();
            return CheckSeams(registry, progress);
        };
        {
            const ThreadStartLimit limit(starts);
            Command(IDM_CHECK_SEAMS);
        }
        EXPECT_EQ(checkThread == GetCurrentThreadId(), starts == 0);
        const MessageBoxCall box = OnlyBox();
        EXPECT_EQ(box.text, normal.text);
        EXPECT_EQ(box.type, normal.type);
        EXPECT_TRUE(SamePoints(OrangePixels(Paint()), marks));
    }
}

// At 144 DPI (CTest's app_tests_144dpi; skipped at 96) the orange ring is two
// scaled lines wide, on the inner edge of the scaled cell.
class DpiSeamCheckTest : public SeamCheckTest {};

TEST_F(DpiSeamCheckTest, MarksAreTwoScaledLinesWide) {
    const int32_t dpi = MapDpi(window);
    if (dpi == 96) {
        GTEST_SKIP() << "the screen has 96 DPI";
    }
    FillFlatTiles(500, 2);
    Command(IDM_CHECK_SEAMS);
    ASSERT_EQ(OnlyBox().text.substr(0, 36), "2 tiles do not fit their neighbours.");
    const int width = ScaleToDpi(MAP_WIDTH, dpi);
    const std::vector<uint32_t> pixels = PaintPixels(width, ScaleToDpi(MAP_HEIGHT, dpi));
    const int line = LineWidthAtDpi(dpi);
    const MapRect inside = CellInterior(500, dpi);
    const MapRect cell = ScaledTileRect(500, dpi);
    const int midY = (inside.top + inside.bottom) / 2;
    const int midX = (inside.left + inside.right) / 2;
    auto at = [&](int x, int y) {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    const struct {
        const char* what;
        int x, y;
        COLORREF colour;
    } cases[] = {
        {"grid line", cell.left, midY, GRID},
        {"mark, first column", inside.left, midY, ORANGE},
        {"mark, last column", inside.left + 2 * line - 1, midY, ORANGE},
        {"inside the mark", inside.left + 2 * line, midY, WHITE},
        {"mark, top row", midX, inside.top, ORANGE},
        {"mark, bottom row", midX, inside.bottom - 1, ORANGE},
        {"mark, right column", inside.right - 2 * line, midY, ORANGE},
        {"inside the right mark", inside.right - 2 * line - 1, midY, WHITE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at(c.x, c.y), c.colour) << c.what << " at " << c.x << "," << c.y;
    }
}

} // namespace
