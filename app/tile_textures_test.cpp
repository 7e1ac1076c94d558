// Map, Tile textures in the real window: every loaded tile's image drawn into
// its cell under the outlines, the hatch for images that cannot be read, the
// thumbnails kept until their slot changes, and mouse moves that repaint only
// the hover frames.
#include "app/window_test_support.h"
#include "tileset/tile_description.h"
#include "tileset/tileset_test_support.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;
namespace fs = std::filesystem;

constexpr uint16_t BLUE_565 = 0x001F;
constexpr uint16_t MAGENTA_565 = 0xF81F;
constexpr uint16_t YELLOW_565 = 0xFFE0;
constexpr COLORREF BLUE = RGB(0, 0, 255);
constexpr COLORREF MAGENTA = RGB(255, 0, 255);
constexpr COLORREF YELLOW = RGB(255, 255, 0);
constexpr COLORREF HATCH = RGB(255, 0, 0);

// Tiles with cells of three sizes, in both halves of the map.
constexpr int32_t TILE_A = 500;  // row 12, 16 x 16
constexpr int32_t TILE_B = 502;  // row 12
constexpr int32_t TILE_C = 100;  // row 4, 28 x 16
constexpr int32_t TILE_D = 1000; // southern half

constexpr int BLOCKS_PER_ROW = 64; // a 256 x 256 picture of 4 x 4 blocks

// Every pixel index of a block set to index (0..3).
void SetIndices(Bytes& image, size_t block, int index) {
    uint8_t* at = image.data() + TILE_HEADER_BYTES + block * DXT1_BLOCK_BYTES + 4;
    const auto all = static_cast<uint8_t>(index * 0x55);
    std::fill(at, at + 4, all);
}

// One colour throughout: four-colour blocks (c0 > c1) of index 0.
Bytes SolidImage(uint16_t colour) {
    return MakeImage(colour, 0, 0);
}

// The picture's north-west quarter transparent (three-colour blocks of index
// 3), north-east blue, south-west magenta, south-east yellow.
Bytes QuarterImage() {
    Bytes image = MakeImage(BLUE_565, 0, 0);
    const int half = BLOCKS_PER_ROW / 2;
    for (int by = 0; by < BLOCKS_PER_ROW; ++by) {
        for (int bx = 0; bx < BLOCKS_PER_ROW; ++bx) {
            const size_t block = static_cast<size_t>(by) * BLOCKS_PER_ROW + bx;
            if (by < half && bx < half) {
                SetBlock(image, block, 0, 0xFFFF);
                SetIndices(image, block, 3);
            } else if (by >= half) {
                SetBlock(image, block, bx < half ? MAGENTA_565 : YELLOW_565, 0);
            }
        }
    }
    return image;
}

// The pixels inside a tile's outline ring, where only the texture shows.
std::vector<POINT> InnerPixels(int32_t tile) {
    const MapRect r = TileMapRect(tile);
    std::vector<POINT> points;
    for (int y = r.top + 2; y < r.bottom - 1; ++y) {
        for (int x = r.left + 2; x < r.right - 1; ++x) {
            points.push_back(POINT{x, y});
        }
    }
    return points;
}

// A colour as "BBGGRR" hex, so that failures read as colours.
std::string Colour(COLORREF colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06lX", static_cast<unsigned long>(colour));
    return text;
}

// The colour inside the tile's outline, or "mixed" when it is not one colour.
std::string InnerColour(const Picture& picture, int32_t tile) {
    const std::vector<POINT> inner = InnerPixels(tile);
    const COLORREF first = picture.At(inner.front().x, inner.front().y);
    for (const POINT& p : inner) {
        if (picture.At(p.x, p.y) != first) {
            return "mixed";
        }
    }
    return Colour(first);
}

bool InsideCell(int32_t tile, int x, int y) {
    const MapRect r = TileMapRect(tile);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// "(x, y)" for failure messages.
std::string Where(int x, int y) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d)", x, y);
    return text;
}

int ErasesSeen = 0;
WNDPROC WindowProcBefore = nullptr;

LRESULT CALLBACK CountErases(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        ++ErasesSeen;
    }
    return CallWindowProcA(WindowProcBefore, window, message, wParam, lParam);
}

// A region owned for the scope.
struct Region {
    HRGN handle;
    Region() : handle(CreateRectRgn(0, 0, 0, 0)) {}
    explicit Region(const RECT& r) : handle(CreateRectRgnIndirect(&r)) {}
    ~Region() { DeleteObject(handle); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
};

bool RegionEmpty(HRGN region) {
    RECT box{};
    return GetRgnBox(region, &box) == NULLREGION;
}

class TileTexturesTest : public MainWindowFixture {
  protected:
    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }
    // Below the map: no tile framed, so that the frame hides nothing.
    void MouseOff() { MouseMove(5, MAP_HEIGHT + 5); }
    bool Checked() const {
        return (GetMenuState(GetMenu(window), IDM_MAP_TILE_TEXTURES, MF_BYCOMMAND) & MF_CHECKED) !=
               0;
    }
    void Toggle() { Command(IDM_MAP_TILE_TEXTURES); }
    void Earth() { Command(IDM_MAP_EARTH); }

    // A tile file "Earth_9_<tile>.dds" in the scratch folder.
    std::string TileFile(int32_t tile, const Bytes& image) {
        const std::string path = dir / TileFileTitle(tile);
        WriteBytes(path, image);
        return path;
    }
    static std::string TileFileTitle(int32_t tile) {
        char name[32];
        std::snprintf(name, sizeof name, "Earth_9_%04d.dds", static_cast<int>(tile));
        return name;
    }
    // Loads a tile file through File, Load tile.
    void LoadTile(int32_t tile, const Bytes& image) {
        Answer(TileFile(tile, image));
        Command(IDM_LOAD_TILE);
        ASSERT_TRUE(Registry.slots[tile].loaded());
    }

    TempDir dir;
};

TEST_F(TileTexturesTest, MenuItemStartsUncheckedAndFollowsTheCommand) {
    EXPECT_FALSE(Checked());
    EXPECT_FALSE(TileTexturesShown);
    Toggle();
    EXPECT_TRUE(Checked());
    EXPECT_TRUE(TileTexturesShown);
    Toggle();
    EXPECT_FALSE(Checked());
    EXPECT_FALSE(TileTexturesShown);
}

// The image fills the cell inside the ring; the ring keeps its state's colour,
// the grid lines stay, the hover frame lies on top, and nothing outside the
// loaded cells changes.
TEST_F(TileTexturesTest, ImagesFillTheirCellsUnderTheOutlines) {
    struct Case {
        int32_t tile;
        uint16_t colour565;
        COLORREF colour;
        bool active, test;
        COLORREF ring;
    };
    const Case cases[] = {
        {TILE_A, BLUE_565, BLUE, true, false, GREEN},
        {TILE_B, MAGENTA_565, MAGENTA, false, true, CYAN},
        {TILE_C, YELLOW_565, YELLOW, false, false, RED},
        {TILE_D, BLUE_565, BLUE, true, false, GREEN},
        {0, MAGENTA_565, MAGENTA, true, false, GREEN}, // on the map's top edge
    };
    Earth();
    for (const Case& c : cases) {
        Fill(Registry, c.tile, TileFile(c.tile, SolidImage(c.colour565)), c.active, c.test);
    }
    MouseOff();
    const Picture plain = Paint();
    Toggle();
    const Picture textured = Paint();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        EXPECT_EQ(InnerColour(textured, c.tile), Colour(c.colour));
        const MapRect r = TileMapRect(c.tile);
        for (int y = r.top + 1; y < r.bottom; ++y) {
            EXPECT_EQ(textured.At(r.left + 1, y), c.ring) << Where(r.left + 1, y);
            EXPECT_EQ(textured.At(r.right - 1, y), c.ring) << Where(r.right - 1, y);
            EXPECT_EQ(textured.At(r.left, y), plain.At(r.left, y)) << "grid " << Where(r.left, y);
        }
        for (int x = r.left + 1; x < r.right; ++x) {
            EXPECT_EQ(textured.At(x, r.top + 1), c.ring) << Where(x, r.top + 1);
            EXPECT_EQ(textured.At(x, r.bottom - 1), c.ring) << Where(x, r.bottom - 1);
            EXPECT_EQ(textured.At(x, r.top), plain.At(x, r.top)) << "grid " << Where(x, r.top);
        }
    }
    for (int y = 0; y < MAP_HEIGHT; ++y) {
        for (int x = 0; x < MAP_WIDTH; ++x) {
            bool inLoadedCell = false;
            for (const Case& c : cases) {
                inLoadedCell = inLoadedCell || InsideCell(c.tile, x, y);
            }
            if (!inLoadedCell) {
                ASSERT_EQ(textured.At(x, y), plain.At(x, y)) << Where(x, y);
            }
        }
    }

    // The hover frame is drawn over the texture.
    const MapRect a = TileMapRect(TILE_A);
    MouseMove((a.left + a.right) / 2, (a.top + a.bottom) / 2);
    const Picture hovered = Paint();
    for (const int d : {-1, 0, 1}) {
        EXPECT_EQ(hovered.At(a.left + 1 + d, a.top + 8), HOVER) << d;
        EXPECT_EQ(hovered.At(a.left + 8, a.bottom - 1 + d), HOVER) << d;
    }
    EXPECT_EQ(hovered.At(a.left + 8, a.top + 8), BLUE);
}

// North up, west at the left, whatever the cell's size; transparent pixels
// show the map. Pixels that straddle two quarters of the picture are mixed.
TEST_F(TileTexturesTest, ImagesAreUprightAndTransparentPixelsShowTheMap) {
    Earth();
    const int32_t tiles[] = {TILE_A, TILE_C, TILE_D};
    for (const int32_t tile : tiles) {
        Fill(Registry, tile, TileFile(tile, QuarterImage()), true, false);
    }
    MouseOff();
    const Picture plain = Paint();
    Toggle();
    const Picture textured = Paint();
    for (const int32_t tile : tiles) {
        SCOPED_TRACE(tile);
        const MapRect r = TileMapRect(tile);
        // The picture spans the interior, from left + 1 and top + 1.
        const int width = r.right - r.left - 1;
        const int height = r.bottom - r.top - 1;
        int shown[4] = {};
        for (const POINT& p : InnerPixels(tile)) {
            const int tx = p.x - r.left - 1;
            const int ty = p.y - r.top - 1;
            const bool west = 2 * (tx + 1) <= width;
            const bool east = 2 * tx >= width;
            const bool north = 2 * (ty + 1) <= height;
            const bool south = 2 * ty >= height;
            if ((!west && !east) || (!north && !south)) {
                continue;
            }
            const COLORREF expected =
                north ? (west ? plain.At(p.x, p.y) : BLUE) : (west ? MAGENTA : YELLOW);
            ASSERT_EQ(textured.At(p.x, p.y), expected) << Where(p.x, p.y);
            ++shown[(north ? 0 : 2) + (west ? 0 : 1)];
        }
        for (const int count : shown) {
            EXPECT_GT(count, 0);
        }
    }
}

// Every way a registered image can fail to read shows red diagonal lines over
// the map: each inner pixel is either the hatch or the map as it was.
TEST_F(TileTexturesTest, UnreadableImagesShowTheRedHatchOverTheMap) {
    const std::string shortFile = dir / "Earth_9_0502.dds";
    const std::string folder = dir / "Earth_9_0504.dds";
    const std::string texture = dir / "Earth_tile.tex";
    WriteBytes(shortFile, Bytes(TILE_IMAGE_BYTES - 1, 0));
    fs::create_directory(folder);
    WriteBytes(texture, Concat({SolidImage(BLUE_565), Bytes(TILE_IMAGE_BYTES / 2, 0)}));
    struct Case {
        const char* what;
        int32_t tile;
        std::string path;
        int32_t chunk;
    };
    const Case cases[] = {
        {"missing file", TILE_A, dir / "Earth_9_0500.dds", 0},
        {"file cut short", TILE_B, shortFile, 0},
        {"folder", 504, folder, 0},
        {"texture file cut short", TILE_D, texture, 1},
    };
    Earth();
    for (const Case& c : cases) {
        Fill(Registry, c.tile, c.path, true, false, c.chunk);
    }
    MouseOff();
    const Picture plain = Paint();
    Toggle();
    const Picture textured = Paint();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int hatch = 0;
        int map = 0;
        for (const POINT& p : InnerPixels(c.tile)) {
            const COLORREF seen = textured.At(p.x, p.y);
            if (seen == plain.At(p.x, p.y)) {
                ++map;
            } else {
                ASSERT_EQ(seen, HATCH) << Where(p.x, p.y);
                ++hatch;
            }
        }
        EXPECT_GT(hatch, 0);
        EXPECT_GT(map, hatch);
        EXPECT_EQ(OutlineAt(textured, c.tile), GREEN);
    }
}

TEST_F(TileTexturesTest, SwitchingOffRestoresEveryPixel) {
    Earth();
    Fill(Registry, TILE_A, TileFile(TILE_A, SolidImage(BLUE_565)), true, false);
    Fill(Registry, TILE_C, TileFile(TILE_C, QuarterImage()), false, true);
    Fill(Registry, TILE_D, dir / "missing.dds", false, false);
    const MapRect a = TileMapRect(TILE_A);
    MouseMove(a.left + 4, a.top + 4);
    const Picture before = Paint();
    Toggle();
    EXPECT_TRUE(Paint().pixels != before.pixels);
    Toggle();
    EXPECT_TRUE(Paint().pixels == before.pixels);
}

// A thumbnail is made once: the file changing on disk shows only once the
// slot changes or the textures are switched off and on, however often the
// map is composed again in between.
TEST_F(TileTexturesTest, ThumbnailsAreKeptUntilTheSlotChanges) {
    LoadTile(TILE_A, SolidImage(BLUE_565));
    Toggle();
    MouseOff();
    EXPECT_EQ(InnerColour(Paint(), TILE_A), Colour(BLUE));

    WriteBytes(dir / TileFileTitle(TILE_A), SolidImage(MAGENTA_565));
    struct Step {
        const char* what;
        std::function<void()> run;
        COLORREF ring;
        COLORREF inner;
    };
    const Step steps[] = {
        {"deactivated from the tile menu", [&] { ChooseFromTileMenu(TILE_A, IDM_ACTIVATE_ALL); },
         RED, BLUE},
        {"put under test from the tile menu", [&] { ChooseFromTileMenu(TILE_A, IDM_TILE_TEST); },
         CYAN, BLUE},
        {"Activate all", [&] { Command(IDM_ACTIVATE_ALL); }, GREEN, BLUE},
        {"Map, Clear", [&] { Command(IDM_MAP_CLEAR); }, GREEN, BLUE},
        {"another tile loaded", [&] { LoadTile(TILE_B, SolidImage(YELLOW_565)); }, GREEN, BLUE},
        {"switched off and on",
         [&] {
             Toggle();
             Toggle();
         },
         GREEN, MAGENTA},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        MouseOff();
        const Picture picture = Paint();
        EXPECT_EQ(Colour(OutlineAt(picture, TILE_A)), Colour(step.ring));
        EXPECT_EQ(InnerColour(picture, TILE_A), Colour(step.inner));
    }

    // Emptied, the cell shows the map again; the slot pointed elsewhere shows
    // the other file.
    WriteBytes(dir / TileFileTitle(TILE_A), SolidImage(YELLOW_565));
    ChooseFromTileMenu(TILE_A, IDM_TILE_DELETE);
    MouseOff();
    EXPECT_EQ(InnerColour(Paint(), TILE_A), Colour(WHITE));
    Fill(Registry, TILE_A, dir / TileFileTitle(TILE_B), true, false);
    EXPECT_EQ(InnerColour(Paint(), TILE_A), Colour(YELLOW));
}

// Loading a file into a slot that already holds it reads the file again.
TEST_F(TileTexturesTest, EveryLoadReadsItsFileAgain) {
    const std::string bin = dir / "Earth_tile.bin";
    const std::string tex = dir / "Earth_tile.tex";
    WriteBytes(bin, MakeDescription({{TILE_A, {0, 1}}}));
    struct Case {
        const char* what;
        std::function<void(const Bytes&)> load;
    };
    const Case cases[] = {
        {"File, Load tile", [&](const Bytes& image) { LoadTile(TILE_A, image); }},
        {"tile menu, Load ...",
         [&](const Bytes& image) {
             Answer(TileFile(TILE_A, image));
             ChooseFromTileMenu(TILE_A, IDM_TILE_LOAD);
         }},
        // Test on an empty tile, the file naming the loaded one.
        {"tile menu, Test ...",
         [&](const Bytes& image) {
             Answer(TileFile(TILE_A, image));
             ChooseFromTileMenu(TILE_B, IDM_TILE_TEST);
         }},
        // Emptied and filled again with no paint between to see the empty slot.
        {"File, Test all",
         [&](const Bytes& image) {
             const std::string path = TileFile(TILE_A, image);
             RemoveTile(Registry, TILE_A);
             Answer(path);
             Command(IDM_TEST_ALL);
         }},
        {"File, Load tile set",
         [&](const Bytes& image) {
             WriteBytes(tex, image);
             Answer(bin);
             Command(IDM_LOAD_TILE_SET);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        c.load(SolidImage(BLUE_565));
        if (!TileTexturesShown) {
            Toggle();
        }
        MouseOff();
        ASSERT_EQ(InnerColour(Paint(), TILE_A), Colour(BLUE));
        c.load(SolidImage(MAGENTA_565));
        MouseOff();
        EXPECT_EQ(InnerColour(Paint(), TILE_A), Colour(MAGENTA));
    }
}

// Files spoiled after their tile was shown: the kept thumbnail stays until the
// textures are switched on again, and then the hatch shows. Nothing crashes.
TEST_F(TileTexturesTest, FilesSpoiledAfterLoadingShowTheHatchOnceSwitchedOnAgain) {
    const std::string tex = dir / "Earth_tile.tex";
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> spoil;
        bool texture; // the tile is chunk 1 of a texture file
    };
    const Case cases[] = {
        {"tile file cut short",
         [](const std::string& path) { fs::resize_file(path, TILE_IMAGE_BYTES / 3); }, false},
        {"tile file replaced by a folder",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_directory(path);
         },
         false},
        {"tile file emptied", [](const std::string& path) { fs::resize_file(path, 0); }, false},
        {"texture file cut short",
         [](const std::string& path) { fs::resize_file(path, TILE_IMAGE_BYTES * 3 / 2); }, true},
    };
    Toggle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(Registry);
        std::error_code ignored;
        fs::remove_all(dir / TileFileTitle(TILE_A), ignored);
        std::string path;
        if (c.texture) {
            path = tex;
            WriteBytes(tex, Concat({SolidImage(MAGENTA_565), SolidImage(BLUE_565)}));
            Fill(Registry, TILE_A, tex, true, false, 1);
        } else {
            LoadTile(TILE_A, SolidImage(BLUE_565));
            path = Registry.slots[TILE_A].path;
        }
        MouseOff();
        ASSERT_EQ(InnerColour(Paint(), TILE_A), Colour(BLUE));

        c.spoil(path);
        ChooseFromTileMenu(TILE_A, IDM_ACTIVATE_ALL); // composed again
        MouseOff();
        EXPECT_EQ(InnerColour(Paint(), TILE_A), Colour(BLUE));

        Toggle();
        Toggle();
        const Picture picture = Paint();
        int hatch = 0;
        for (const POINT& p : InnerPixels(TILE_A)) {
            hatch += picture.At(p.x, p.y) == HATCH ? 1 : 0;
        }
        EXPECT_GT(hatch, 0);
        EXPECT_EQ(OutlineAt(picture, TILE_A), RED);
        fs::remove_all(path, ignored);
    }
}

// Only the old and the new tile's hover frames are asked to be repainted, and
// without erasing the background, whether textures are shown or not.
TEST_F(TileTexturesTest, MouseMovesRepaintOnlyTheTwoHoverFrames) {
    // The frame as painted covers left .. right and top .. bottom of the cell;
    // the repaint may reach two pixels further.
    const auto frame = [](int32_t tile) {
        const MapRect r = TileMapRect(tile);
        return RECT{r.left, r.top, r.right + 1, r.bottom + 1};
    };
    const auto allowed = [](int32_t tile) {
        const MapRect r = TileMapRect(tile);
        return RECT{r.left - 2, r.top - 2, r.right + 3, r.bottom + 3};
    };
    const auto centre = [](int32_t tile) {
        const MapRect r = TileMapRect(tile);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    struct Move {
        const char* what;
        int32_t from, to; // NO_TILE: below the map
    };
    const Move moves[] = {
        {"to a neighbour", TILE_A, TILE_B},
        {"across the map", TILE_C, TILE_D},
        {"onto the map", NO_TILE, TILE_A},
        {"off the map", TILE_D, NO_TILE},
    };
    Earth();
    Fill(Registry, TILE_A, TileFile(TILE_A, SolidImage(BLUE_565)), true, false);
    WindowProcBefore = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountErases)));
    for (const bool textures : {false, true}) {
        if (textures) {
            Toggle();
        }
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(m.what) + (textures ? ", textures shown" : ""));
            if (m.from == NO_TILE) {
                MouseOff();
            } else {
                MouseMove(centre(m.from).x, centre(m.from).y);
            }
            UpdateWindow(window);
            PumpMessages();
            ErasesSeen = 0;
            if (m.to == NO_TILE) {
                MouseOff();
            } else {
                MouseMove(centre(m.to).x, centre(m.to).y);
            }

            Region update;
            ASSERT_NE(GetUpdateRgn(window, update.handle, FALSE), NULLREGION);
            Region permitted;
            for (const int32_t tile : {m.from, m.to}) {
                if (tile != NO_TILE) {
                    Region mayPaint(allowed(tile));
                    CombineRgn(permitted.handle, permitted.handle, mayPaint.handle, RGN_OR);
                }
            }
            Region beyond;
            CombineRgn(beyond.handle, update.handle, permitted.handle, RGN_DIFF);
            EXPECT_TRUE(RegionEmpty(beyond.handle)) << "repaint reaches beyond the frames";
            // The frames' rings must be repainted; their insides need not be.
            for (const int32_t tile : {m.from, m.to}) {
                if (tile == NO_TILE) {
                    continue;
                }
                const RECT f = frame(tile);
                const RECT inner{f.left + 3, f.top + 3, f.right - 3, f.bottom - 3};
                Region ring(f);
                Region hole(inner);
                CombineRgn(ring.handle, ring.handle, hole.handle, RGN_DIFF);
                Region missing;
                CombineRgn(missing.handle, ring.handle, update.handle, RGN_DIFF);
                EXPECT_TRUE(RegionEmpty(missing.handle)) << "frame of " << tile << " left out";
            }
            UpdateWindow(window);
            EXPECT_EQ(ErasesSeen, 0);
        }
    }
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProcBefore));
}

} // namespace
