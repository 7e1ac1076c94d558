#include "planet/zoomed_view.h"

#include "grid/dpi_scale.h"
#include "texture/blend.h"
#include "texture/dxt1.h"
#include "texture/tile_preview.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using tileset_test::Fill;
using tileset_test::TempDir;
using tileset_test::WriteBytes;

constexpr MapColours COLOURS{0x101010, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF};
constexpr uint32_t GREY = 0x808080;
// Never a composed pixel: those have no alpha byte.
constexpr uint32_t UNTOUCHED = 0xAB123456;

// A tile image of random blocks of both modes, so that some pixels are
// transparent and each pixel differs from its neighbours.
std::vector<uint8_t> RandomImage(uint32_t seed) {
    std::vector<uint8_t> image = tileset_test::MakeImage(0, 0, 0);
    std::mt19937 random(seed);
    for (size_t i = TILE_HEADER_BYTES; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(random());
    }
    return image;
}

std::vector<uint32_t> PlainMap(uint32_t (*colour)(int32_t x, int32_t y)) {
    std::vector<uint32_t> map(static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT);
    for (int32_t y = 0; y < MAP_HEIGHT; ++y) {
        for (int32_t x = 0; x < MAP_WIDTH; ++x) {
            map[static_cast<size_t>(y) * MAP_WIDTH + x] = colour(x, y);
        }
    }
    return map;
}

PixelView ViewAt(int32_t zoom, int32_t dpi, int32_t originX, int32_t originY) {
    return {zoom, dpi, originX, originY};
}

// The view with the tile's zoomed cell at area pixel (left, top).
PixelView ViewOnCell(int32_t tile, int32_t zoom, int32_t dpi, int32_t left, int32_t top) {
    const MapRect cell = ZoomedCell(tile, zoom, dpi);
    const int32_t width = ZoomedMapWidth(zoom, dpi);
    return {zoom, dpi, ((cell.left - left) % width + width) % width, cell.top - top};
}

class ZoomedViewTest : public testing::Test {
  protected:
    void SetUp() override {
        registry = std::make_unique<TileRegistry>();
        tiles = std::make_unique<ZoomedTiles>();
        map = PlainMap([](int32_t, int32_t) { return GREY; });
    }

    // The whole area of view, composed from scratch.
    std::vector<uint32_t> Compose(const PixelView& view, bool textures = true) {
        std::vector<uint32_t> pixels(
            static_cast<size_t>(AreaWidth(view.dpi)) * AreaHeight(view.dpi), UNTOUCHED);
        ComposeZoomedView(view, map.data(), *registry, textures ? tiles.get() : nullptr, seams,
                          COLOURS, {0, 0, AreaWidth(view.dpi), AreaHeight(view.dpi)},
                          pixels.data());
        return pixels;
    }

    void Load(int32_t tile, const std::vector<uint8_t>& image, bool active = false,
              bool test = false) {
        const std::string path = dir / ("tile" + std::to_string(tile) + ".dds");
        WriteBytes(path, image);
        Fill(*registry, tile, path, active, test);
    }

    TempDir dir;
    std::unique_ptr<TileRegistry> registry;
    std::unique_ptr<ZoomedTiles> tiles;
    std::vector<uint32_t> map;
    std::vector<int32_t> seams;
};

uint32_t At(const std::vector<uint32_t>& pixels, const PixelView& view, int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * AreaWidth(view.dpi) + x];
}

// At 16x and 96 DPI a tile of the rows of 64 shows its texture pixel for
// pixel, transparent pixels showing the map, inside its grid line and outline.
TEST_F(ZoomedViewTest, At16xATileShowsItsDecodedPixels) {
    const int32_t tile = TileAtPlace({13, 10});
    const std::vector<uint8_t> image = RandomImage(1);
    Load(tile, image);
    std::vector<uint32_t> decoded(256 * 256);
    DecodeTileImage(image.data(), decoded.data());

    const PixelView view = ViewOnCell(tile, 16, 96, 100, 60);
    const std::vector<uint32_t> pixels = Compose(view);
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const uint32_t pixel = At(pixels, view, 100 + x, 60 + y);
            if (x == 0 || y == 0) {
                ASSERT_EQ(pixel, COLOURS.grid) << x << "," << y;
            } else if (x == 1 || y == 1 || x == 255 || y == 255) {
                ASSERT_EQ(pixel, COLOURS.inactive) << x << "," << y;
            } else {
                ASSERT_EQ(pixel, BlendOver(decoded[y * 256 + x], GREY)) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(std::any_of(decoded.begin(), decoded.end(), [](uint32_t p) { return p == 0; }));
}

// Alternate black and white columns come out in between at 2x, not as blocks,
// and the columns at the map's two edges meet across 180 degrees.
TEST_F(ZoomedViewTest, TheMapIsBilinearAndWrapsAt180Degrees) {
    map = PlainMap([](int32_t x, int32_t) -> uint32_t { return x % 2 ? 0xFFFFFF : 0; });
    const PixelView straddling = ViewAt(2, 96, ZoomedMapWidth(2, 96) - 300, 500);
    const std::vector<uint32_t> pixels = Compose(straddling, false);
    const int32_t y = 15; // off the grid's rows
    int32_t inBetween = 0;
    for (int32_t x = 0; x < AreaWidth(96); ++x) {
        const uint32_t pixel = At(pixels, straddling, x, y);
        if (pixel != COLOURS.grid) {
            const uint32_t red = pixel >> 16;
            ASSERT_TRUE(red == 64 || red == 191) << x << ": " << std::hex << pixel;
            ++inBetween;
        }
    }
    EXPECT_GT(inBetween, 900);
    // The last zoomed pixel lies a quarter pixel past map column 1023 (white),
    // towards column 0 (black).
    EXPECT_EQ(At(pixels, straddling, 299, y), 0xBFBFBFu);

    // A ramp of 4 levels per map pixel, 64 pixels long, stays a ramp at 16x:
    // rising by at most a level from pixel to pixel, not in steps of 4. The
    // rows at the poles are held, not mixed with the other pole's.
    map = PlainMap([](int32_t x, int32_t y) -> uint32_t {
        return static_cast<uint32_t>(x % 64 * 4) << 16 | static_cast<uint32_t>(y / 2) << 8;
    });
    for (const int32_t dpi : {96, 144}) {
        const int32_t perMapPixel = ZoomedMapWidth(16, dpi) / MAP_WIDTH;
        const PixelView view = ViewAt(16, dpi, 64 * 5 * perMapPixel + perMapPixel / 2, 0);
        const std::vector<uint32_t> ramp = Compose(view, false);
        uint32_t last = 0;
        for (int32_t x = 0; x < 62 * perMapPixel; ++x) {
            const uint32_t pixel = At(ramp, view, x, 0);
            if (pixel != COLOURS.grid) {
                ASSERT_GE(pixel >> 16, last) << x;
                ASSERT_LE(pixel >> 16, last + 1) << x;
                ASSERT_EQ(pixel & 0xFFFF, 0u) << x;
                last = pixel >> 16;
            }
        }
        EXPECT_GE(last, 240u);
        uint32_t above = 0;
        for (int32_t y = 0; y < AreaHeight(view.dpi); ++y) {
            const uint32_t pixel = At(ramp, view, 3, y);
            if (pixel != COLOURS.grid) {
                ASSERT_GE((pixel >> 8) & 0xFF, above) << y;
                above = (pixel >> 8) & 0xFF;
            }
        }
    }
}

// Along a line through the middle of each cell: the grid line on its left
// (and top, but at the north pole), then the outline inside the interior, in
// the state's colour, twice as wide for a seam tile.
TEST_F(ZoomedViewTest, GridLinesAndOutlinesLieOnTheirCells) {
    const struct {
        int32_t tile;
        bool active;
        bool test;
        bool seam;
        uint32_t ring;
    } tilesShown[] = {
        {TileAtPlace({1, 0}), true, false, false, COLOURS.active}, // column 0, at 180 degrees
        {TileAtPlace({1, 1}), false, true, false, COLOURS.test},
        {TileAtPlace({0, 11}), true, true, false, COLOURS.active}, // row 0: no top line
        {TileAtPlace({1, 2}), false, false, true, COLOURS.seam},
        {TileAtPlace({2, 0}), false, false, false, GREY}, // empty
    };
    for (const auto& t : tilesShown) {
        if (t.ring != GREY) {
            Load(t.tile, RandomImage(2), t.active, t.test);
        }
        if (t.seam) {
            seams.push_back(t.tile);
        }
    }
    const struct {
        int32_t zoom;
        int32_t dpi;
    } views[] = {{2, 96}, {4, 144}, {8, 96}, {16, 120}, {16, 144}};
    for (const auto& v : views) {
        const int32_t line = LineWidthAtDpi(v.dpi);
        for (const auto& t : tilesShown) {
            const PixelView view = ViewOnCell(t.tile, v.zoom, v.dpi, 40, 0);
            const std::vector<uint32_t> pixels = Compose(view, false);
            const MapRect cell = CellInArea(view, t.tile);
            const MapRect inner = {cell.left + line, cell.top + line, cell.right, cell.bottom};
            const int32_t ring = (t.seam ? 2 : 1) * line;
            const int32_t midX = (cell.left + cell.right) / 2;
            const int32_t midY = (cell.top + cell.bottom) / 2;
            const bool topLine = TilePlaceOf(t.tile).row > 0;
            for (int32_t x = cell.left; x < std::min(cell.right, AreaWidth(v.dpi)); ++x) {
                const uint32_t expected = x < inner.left ? COLOURS.grid
                                          : x < inner.left + ring || x >= inner.right - ring
                                              ? t.ring
                                              : GREY;
                ASSERT_EQ(At(pixels, view, x, midY), expected)
                    << t.tile << " at " << v.zoom << "x " << v.dpi << " x " << x - cell.left;
            }
            for (int32_t y = cell.top; y < cell.bottom; ++y) {
                const uint32_t expected = y < inner.top ? (topLine ? COLOURS.grid : GREY)
                                          : y < inner.top + ring || y >= inner.bottom - ring
                                              ? t.ring
                                              : GREY;
                ASSERT_EQ(At(pixels, view, midX, y), expected)
                    << t.tile << " at " << v.zoom << "x " << v.dpi << " y " << y - cell.top;
            }
        }
    }
}

TEST_F(ZoomedViewTest, AnUnreadableTileShowsTheHatchThatStaysPut) {
    const int32_t tile = TileAtPlace({14, 3});
    Fill(*registry, tile, dir / "missing.dds", true, false);
    const PixelView view = ViewOnCell(tile, 4, 96, 200, 100);
    const PixelView moved = {4, 96, view.originX + 7, view.originY + 3};
    const std::vector<uint32_t> pixels = Compose(view);
    const std::vector<uint32_t> later = Compose(moved);
    const MapRect cell = CellInArea(view, tile);
    int32_t red = 0;
    for (int32_t y = cell.top + 2; y < cell.bottom - 1; ++y) {
        for (int32_t x = cell.left + 2; x < cell.right - 1; ++x) {
            const uint32_t pixel = At(pixels, view, x, y);
            ASSERT_TRUE(pixel == GREY || pixel == UNREADABLE_HATCH_COLOUR) << x << "," << y;
            ASSERT_EQ(At(later, moved, x - 7, y - 3), pixel) << x << "," << y;
            red += pixel == UNREADABLE_HATCH_COLOUR ? 1 : 0;
        }
    }
    // Two lines through every sixth pixel of a row, one where they cross.
    const int32_t inside = (cell.right - cell.left - 3) * (cell.bottom - cell.top - 3);
    EXPECT_NEAR(red, inside * 5 / 18, inside / 20);
    // Without textures the tile shows the map.
    EXPECT_EQ(
        Compose(view, false)[static_cast<size_t>(cell.top + 10) * AreaWidth(96) + cell.left + 10],
        GREY);
}

// A view full of things to draw: a map that differs at every pixel, textured,
// unreadable and seam tiles near the poles and at 180 degrees.
class ZoomedSceneTest : public ZoomedViewTest {
  protected:
    void SetUp() override {
        ZoomedViewTest::SetUp();
        map = PlainMap([](int32_t x, int32_t y) -> uint32_t {
            return static_cast<uint32_t>(x * 7 + y * 13) % 256 << 16 |
                   static_cast<uint32_t>(x) / 4 << 8 | static_cast<uint32_t>(y) / 2;
        });
        for (int32_t row : {0, 1, 12, 13, 14, 30, 31}) {
            for (int32_t column : {0, 1, 2, 5, 6, 10, 11}) {
                const int32_t tile = TileAtPlace({row, column % TilesPerRow[row]});
                if (column == 5) {
                    Fill(*registry, tile, dir / "missing.dds", false, true);
                } else if (!registry->slots[tile].loaded()) {
                    Load(tile, RandomImage(static_cast<uint32_t>(tile)), column % 2 == 0);
                }
            }
            const int32_t last = TileAtPlace({row, TilesPerRow[row] - 1});
            if (!registry->slots[last].loaded()) {
                Load(last, RandomImage(static_cast<uint32_t>(last)), true);
            }
            seams.push_back(TileAtPlace({row, 6 % TilesPerRow[row]}));
        }
    }
};

TEST_F(ZoomedSceneTest, AClipWritesOnlyInsideItself) {
    const PixelView view = ViewAt(8, 96, ZoomedMapWidth(8, 96) - 300, 1500);
    const std::vector<uint32_t> whole = Compose(view);
    const int32_t width = AreaWidth(96);
    const MapRect clips[] = {
        {10, 20, 30, 25},     {280, 100, 420, 300},  // across 180 degrees
        {-50, -50, 100, 60},  {900, 400, 2000, 900}, // beyond the area
        {300, 300, 300, 400}, {0, 0, width, AreaHeight(96)},
    };
    for (const MapRect& clip : clips) {
        std::vector<uint32_t> pixels(whole.size(), UNTOUCHED);
        ComposeZoomedView(view, map.data(), *registry, tiles.get(), seams, COLOURS, clip,
                          pixels.data());
        for (int32_t y = 0; y < AreaHeight(96); ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const bool inside =
                    x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                const size_t at = static_cast<size_t>(y) * width + x;
                ASSERT_EQ(pixels[at], inside ? whole[at] : UNTOUCHED)
                    << clip.left << "," << clip.top << ": " << x << "," << y;
            }
        }
    }
}

// Moving a composed view gives the picture composed from scratch, composing
// only the strips uncovered when the move is small.
TEST_F(ZoomedSceneTest, MovingEqualsComposingTheTarget) {
    const int32_t zoomed16 = ZoomedMapWidth(16, 96);
    const int32_t bottom16 = ZoomedMapHeight(16, 96) - AreaHeight(96);
    const struct {
        PixelView from;
        PixelView to;
        bool shifted;
    } moves[] = {
        {ViewAt(16, 96, 3000, 3000), ViewAt(16, 96, 3008, 3005), true},
        {ViewAt(16, 96, 3000, 3000), ViewAt(16, 96, 2700, 2800), true},
        {ViewAt(16, 96, zoomed16 - 10, 3000), ViewAt(16, 96, 14, 2990), true},     // east over 180
        {ViewAt(16, 96, 10, 3000), ViewAt(16, 96, zoomed16 - 30, 3000), true},     // west over 180
        {ViewAt(16, 96, 700, 3), ViewAt(16, 96, 690, 0), true},                    // north pole
        {ViewAt(16, 96, 700, bottom16 - 40), ViewAt(16, 96, 760, bottom16), true}, // south pole
        {ViewAt(4, 144, 100, 50), ViewAt(4, 144, 5, 70), true},
        {ViewAt(16, 96, 3000, 3000), ViewAt(16, 96, 3000 + 1024, 3000), false}, // a whole area
        {ViewAt(16, 96, 3000, 3000), ViewAt(16, 96, 3000, 3512), false},
        {ViewAt(16, 96, 3000, 3000), ViewAt(8, 96, 1500, 1500), false},   // other zoom
        {ViewAt(16, 96, 3000, 3000), ViewAt(16, 144, 3000, 3000), false}, // other DPI
        {ViewAt(16, 96, 3000, 3000), ViewAt(16, 96, 3000, 3000), true},
    };
    for (const auto& move : moves) {
        std::vector<uint32_t> pixels = Compose(move.from);
        pixels.resize(static_cast<size_t>(AreaWidth(move.to.dpi)) * AreaHeight(move.to.dpi));
        const std::vector<MapRect> composed = MoveZoomedView(
            move.from, move.to, map.data(), *registry, tiles.get(), seams, COLOURS, pixels.data());
        ASSERT_TRUE(pixels == Compose(move.to))
            << move.to.zoom << "x " << move.to.originX << "," << move.to.originY;

        const int32_t width = AreaWidth(move.to.dpi);
        const int32_t height = AreaHeight(move.to.dpi);
        int64_t area = 0;
        for (size_t i = 0; i < composed.size(); ++i) {
            const MapRect& r = composed[i];
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height &&
                        r.left < r.right && r.top < r.bottom);
            for (size_t j = 0; j < i; ++j) {
                const MapRect& s = composed[j];
                EXPECT_TRUE(r.left >= s.right || s.left >= r.right || r.top >= s.bottom ||
                            s.top >= r.bottom);
            }
            area += int64_t{r.right - r.left} * (r.bottom - r.top);
        }
        if (move.shifted) {
            int32_t dx = std::abs(move.to.originX - move.from.originX);
            dx = std::min(dx, ZoomedMapWidth(move.to.zoom, move.to.dpi) - dx);
            const int32_t dy = std::abs(move.to.originY - move.from.originY);
            EXPECT_EQ(area, int64_t{width} * height - int64_t{width - dx} * (height - dy))
                << move.to.originX << "," << move.to.originY;
        } else {
            EXPECT_EQ(area, int64_t{width} * height);
        }
    }
}

} // namespace
