// The map at a DPI other than 96: client size, grid, outlines, hover frame and
// textures at the scaled places, and mouse points mapped back to tiles. These
// run in the 144-DPI Wine prefix (CTest's app_tests_144dpi); at 96 DPI they
// are skipped, as every other window test checks that size unchanged.
#include "app/window_test_support.h"

#include "texture/tile_preview.h"
#include "tileset/tileset_test_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace window_test;

constexpr int32_t TILE_A = 500; // row 12, a 16 x 16 cell, 24 x 24 at 144 DPI
constexpr int32_t TILE_B = 501; // its right neighbour
constexpr COLORREF BLUE = RGB(0, 0, 255);
constexpr uint16_t BLUE_565 = 0x001F;

class DpiTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        dpi = MapDpi(window);
        if (dpi == 96) {
            GTEST_SKIP() << "the screen has 96 DPI";
        }
        width = ScaleToDpi(MAP_WIDTH, dpi);
        height = ScaleToDpi(MAP_HEIGHT, dpi);
        line = LineWidthAtDpi(dpi);
    }

    // The client's map area as painted, at its scaled size, 0x00RRGGBB.
    std::vector<uint32_t> PaintScaled() { return PaintPixels(width, height); }
    COLORREF At(const std::vector<uint32_t>& pixels, int x, int y) const {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    std::string TileInStatus() const { return StatusText().substr(0, 9); }

    int32_t dpi = 96;
    int width = MAP_WIDTH;
    int height = MAP_HEIGHT;
    int line = 1;
};

TEST_F(DpiTest, ClientAreaIsTheScaledMapAboveTheStatusBar) {
    RECT client{};
    RECT bar{};
    GetClientRect(window, &client);
    GetWindowRect(StatusBar, &bar);
    EXPECT_EQ(client.right, ScaleToDpi(MAP_WIDTH, dpi));
    EXPECT_EQ(client.bottom, ScaleToDpi(MAP_HEIGHT, dpi) + (bar.bottom - bar.top));
    POINT barCorner{bar.left, bar.top};
    ScreenToClient(window, &barCorner);
    EXPECT_EQ(barCorner.y, height) << "the bar lies right below the map";
}

// Grid lines and a tile's outline lie at the scaled coordinates, as wide as a
// scaled pixel; the map between them stays white.
TEST_F(DpiTest, GridAndOutlinesAreDrawnAtTheScaledPlacesAndWidths) {
    tileset_test::Fill(Registry, TILE_A, "C:\\tiles\\tile.dds", true, false);
    const std::vector<uint32_t> picture = PaintScaled();
    const MapRect cell = ScaledTileRect(TILE_A, dpi);
    const int midY = (cell.top + cell.bottom) / 2;
    const int midX = (cell.left + cell.right) / 2;
    const struct {
        const char* what;
        int x, y;
        COLORREF colour;
    } cases[] = {
        {"left of the grid line", cell.left - 1, midY, WHITE},
        {"grid line, first column", cell.left, midY, GRID},
        {"grid line, last column", cell.left + line - 1, midY, GRID},
        {"outline, first column", cell.left + line, midY, GREEN},
        {"outline, last column", cell.left + 2 * line - 1, midY, GREEN},
        {"inside the outline", cell.left + 2 * line, midY, WHITE},
        {"grid line above, first row", midX, cell.top, GRID},
        {"grid line above, last row", midX, cell.top + line - 1, GRID},
        {"outline, top row", midX, cell.top + line, GREEN},
        {"outline, bottom row", midX, cell.bottom - 1, GREEN},
        {"outline, right column", cell.right - 1, midY, GREEN},
        {"next grid line", cell.right, midY, GRID},
        {"neighbour's inside", cell.right + line, midY, WHITE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(At(picture, c.x, c.y), c.colour) << c.what << " at " << c.x << "," << c.y;
    }
}

// A scaled client point names the tile drawn under it, up to the last pixel of
// a cell, and the hover frame follows at the scaled size.
TEST_F(DpiTest, MouseMovesAtScaledPointsNameTheTileDrawnThere) {
    const MapRect b = ScaledTileRect(TILE_B, dpi);
    const int y = (b.top + b.bottom) / 2;
    MouseMove(b.left - 1, y);
    EXPECT_EQ(TileInStatus(), "Tile 0500");
    MouseMove(b.left, y);
    EXPECT_EQ(TileInStatus(), "Tile 0501");
    MouseMove(b.right - 1, b.bottom - 1);
    EXPECT_EQ(TileInStatus(), "Tile 0501");
    MouseMove(width - 1, height - 1);
    EXPECT_EQ(TileInStatus(), "Tile 0728");
    MouseMove(width, 5);
    EXPECT_EQ(TileInStatus(), "Tile NONE");

    MouseMove(b.left + 3, y);
    const std::vector<uint32_t> picture = PaintScaled();
    const MapRect inside = CellInterior(TILE_B, dpi);
    EXPECT_EQ(At(picture, inside.left - line, y), HOVER);
    EXPECT_EQ(At(picture, inside.left + 2 * line - 1, y), HOVER);
    EXPECT_EQ(At(picture, inside.left + 2 * line, y), WHITE);
}

// The texture is made at the scaled cell size: it fills everything inside the
// outline, and nothing of it covers the grid.
TEST_F(DpiTest, TexturesFillTheScaledCell) {
    tileset_test::TempDir dir;
    const std::string path = dir / "Earth_9_0500.dds";
    tileset_test::WriteBytes(path, tileset_test::MakeImage(BLUE_565, 0, 0));
    tileset_test::Fill(Registry, TILE_A, path, true, false);
    Command(IDM_MAP_TILE_TEXTURES);
    MouseMove(5, height + 5);
    const std::vector<uint32_t> picture = PaintScaled();
    const MapRect cell = ScaledTileRect(TILE_A, dpi);
    const MapRect inside = CellInterior(TILE_A, dpi);
    int notBlue = 0;
    for (int y = inside.top + line; y < inside.bottom - line; ++y) {
        for (int x = inside.left + line; x < inside.right - line; ++x) {
            notBlue += At(picture, x, y) == BLUE ? 0 : 1;
        }
    }
    EXPECT_EQ(notBlue, 0);
    EXPECT_EQ(At(picture, cell.left, (cell.top + cell.bottom) / 2), GRID);
    EXPECT_EQ(At(picture, (cell.left + cell.right) / 2, cell.top), GRID);
}

// The zoom at 144 DPI: the wheel keeps the tile under the mouse, cells grow
// to zoom times their scaled size (a tile of the rows of 64 is 384 pixels at
// 16x), grid lines and outlines stay a scaled pixel wide, and the hover frame
// follows.
TEST_F(DpiTest, ZoomCombinesWithTheScaling) {
    tileset_test::Fill(Registry, TILE_A, "C:\\tiles\\tile.dds", true, false);
    const MapRect a = ScaledTileRect(TILE_A, dpi);
    POINT mouse{(a.left + a.right) / 2, (a.top + a.bottom) / 2};
    MouseMove(mouse.x, mouse.y);
    for (int32_t zoom = 2; zoom <= ZOOM_MAX; zoom *= 2) {
        SCOPED_TRACE(zoom);
        POINT screen = mouse;
        ClientToScreen(window, &screen);
        SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                     MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
        PumpMessages();
        MouseMove(mouse.x, mouse.y);
        EXPECT_EQ(TileInStatus(), "Tile 0500");
        const PixelView view = ToPixelView(ShownMapView(), dpi);
        ASSERT_EQ(view.zoom, zoom);
        const MapRect cell = CellInArea(view, TILE_A);
        EXPECT_EQ(cell.right - cell.left, zoom * (a.right - a.left));
        const std::vector<uint32_t> picture = PaintScaled();
        const int y = std::clamp((cell.top + cell.bottom) / 2, 0, height - 1);
        const int x = std::clamp((cell.left + cell.right) / 2, 0, width - 1);
        if (cell.left >= 1 && cell.left + 3 * line < width) {
            EXPECT_EQ(At(picture, cell.left, y), HOVER) << "frame over the grid line";
            EXPECT_EQ(At(picture, cell.left + 3 * line - 1, y), HOVER);
            EXPECT_EQ(At(picture, cell.left + 3 * line, y), WHITE);
        }
        if (cell.top >= 1 && cell.top < height) {
            MouseMove(5, height + 5); // no frame: the grid and the outline show
            const std::vector<uint32_t> plain = PaintScaled();
            EXPECT_EQ(At(plain, x, cell.top), GRID);
            EXPECT_EQ(At(plain, x, cell.top + line - 1), GRID);
            EXPECT_EQ(At(plain, x, cell.top + line), GREEN);
            EXPECT_EQ(At(plain, x, cell.top + 2 * line - 1), GREEN);
            EXPECT_EQ(At(plain, x, cell.top + 2 * line), WHITE);
            MouseMove(mouse.x, mouse.y);
        }
    }
}

} // namespace
