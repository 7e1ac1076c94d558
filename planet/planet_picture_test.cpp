// The planet picture: where every tile lies at any width, tiles drawn over
// each background, the background map scaled, the grid, and tiles that cannot
// be read.
#include "planet/planet_picture.h"

#include "fileio/thread_start.h"
#include "texture/blend.h"
#include "texture/texture_test_support.h"
#include "texture/thumbnail.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using texture_test::Bytes;
using texture_test::MakeBlock;
using texture_test::MakeTileImage;
using tileset_test::Fill;
using tileset_test::TempDir;
using tileset_test::WriteBytes;

// A rectangle as a tuple, which gtest compares and prints.
std::tuple<int32_t, int32_t, int32_t, int32_t> Sides(const MapRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

TEST(PlanetPicture, RectsAtWidth1024AreTheMapCells) {
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        EXPECT_EQ(Sides(PlanetTileRect(tile, MAP_WIDTH)), Sides(TileMapRect(tile)))
            << "tile " << tile;
    }
    const auto none = Sides({0, 0, 0, 0});
    EXPECT_EQ(Sides(PlanetTileRect(-1, 1024)), none);
    EXPECT_EQ(Sides(PlanetTileRect(TILE_COUNT, 1024)), none);
    EXPECT_EQ(Sides(PlanetTileRect(5, 0)), none);
}

// Every pixel lies in exactly one tile, the tiles of a map row stay in one
// band of the picture and in the map's order across it. Checked band by band
// from the rectangles alone, so 16384 costs no picture.
TEST(PlanetPicture, RectsTileThePictureExactly) {
    for (const int32_t width : {256, 1000, 1001, 2048, 16384}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const int32_t height = width / 2;
        // Rows of the map, each with its tiles from left to right on the map.
        std::map<int32_t, std::vector<int32_t>> rows;
        for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
            rows[TileMapRect(tile).top].push_back(tile);
        }
        ASSERT_EQ(rows.size(), size_t{ROW_COUNT});
        int32_t bandTop = 0;
        for (auto& [mapTop, tiles] : rows) {
            std::sort(tiles.begin(), tiles.end(), [](int32_t a, int32_t b) {
                return TileMapRect(a).left < TileMapRect(b).left;
            });
            const MapRect first = PlanetTileRect(tiles.front(), width);
            EXPECT_EQ(first.top, bandTop) << "map row at " << mapTop;
            EXPECT_GT(first.bottom, first.top);
            int32_t left = 0;
            for (const int32_t tile : tiles) {
                const MapRect rect = PlanetTileRect(tile, width);
                EXPECT_EQ(rect.left, left) << "tile " << tile;
                EXPECT_GT(rect.right, rect.left) << "tile " << tile;
                EXPECT_EQ(rect.top, first.top) << "tile " << tile;
                EXPECT_EQ(rect.bottom, first.bottom) << "tile " << tile;
                left = rect.right;
            }
            EXPECT_EQ(left, width) << "map row at " << mapTop;
            bandTop = first.bottom;
        }
        EXPECT_EQ(bandTop, height);
    }

    // And counted pixel by pixel where that is cheap.
    for (const int32_t width : {256, 1000}) {
        const int32_t height = width / 2;
        std::vector<int> owners(static_cast<size_t>(width) * height, 0);
        for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
            const MapRect r = PlanetTileRect(tile, width);
            for (int32_t y = r.top; y < r.bottom; ++y) {
                for (int32_t x = r.left; x < r.right; ++x) {
                    ++owners[static_cast<size_t>(y) * width + x];
                }
            }
        }
        EXPECT_EQ(std::count(owners.begin(), owners.end(), 1), int64_t{width} * height)
            << "width " << width;
    }
}

// A 256 x 256 tile image: blocks of the top half red, of the bottom half
// blue, and the left quarter partly transparent (a three-colour block with
// index 3), so that orientation and alpha both show in the thumbnail.
Bytes PatternImage() {
    const int solid[16] = {};
    const int holes[16] = {0, 3, 0, 3, 3, 0, 3, 0, 0, 0, 3, 3, 0, 0, 0, 0};
    const Bytes red = MakeBlock(0xF800, 0xF800, solid);
    const Bytes blue = MakeBlock(0x001F, 0x001F, solid);
    const Bytes redHoles = MakeBlock(0x0000, 0xF800, holes); // colour0 < colour1: index 3 clear
    const Bytes blueHoles = MakeBlock(0x0000, 0x001F, holes);
    Bytes image = MakeTileImage({}, red);
    for (size_t n = 0; n < TILE_BLOCK_COUNT; ++n) {
        const size_t bx = n % 64;
        const size_t by = n / 64;
        const Bytes& block = by < 32 ? (bx < 16 ? redHoles : red) : (bx < 16 ? blueHoles : blue);
        std::copy(block.begin(), block.end(), image.begin() + TILE_HEADER_BYTES + n * 8);
    }
    return image;
}

// A solid opaque tile image of one 565 colour.
Bytes SolidImage(uint16_t colour) {
    const int solid[16] = {};
    return MakeTileImage({}, MakeBlock(colour, colour, solid));
}

uint32_t At(const PlanetPicture& picture, int32_t x, int32_t y) {
    return picture.pixels[static_cast<size_t>(y) * picture.width + x];
}

// A map with a pattern in every channel, 0x00RRGGBB.
MapPixels PatternMap() {
    MapPixels map(static_cast<size_t>(MAP_WIDTH) * MAP_HEIGHT);
    for (int32_t y = 0; y < MAP_HEIGHT; ++y) {
        for (int32_t x = 0; x < MAP_WIDTH; ++x) {
            map[static_cast<size_t>(y) * MAP_WIDTH + x] =
                static_cast<uint32_t>((x * 7 + y) & 0xFF) << 16 |
                static_cast<uint32_t>((y * 3) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) & 0xFF);
        }
    }
    return map;
}

struct BackgroundCase {
    const char* name;
    PlanetBackground background;
    int32_t width;
    std::function<uint32_t(int32_t x, int32_t y)> pixel; // the background alone
};

// One loaded tile: its thumbnail fills its rectangle, row 0 at the top and
// column 0 at the left even for a southern tile; over an opaque background it
// is blended by alpha and opaque, over the transparent one it keeps its alpha.
// Everywhere else is the background.
TEST(PlanetPicture, OneTileOverEachBackground) {
    TempDir dir;
    const std::string file = dir / "Pattern_9_0000.dds";
    const Bytes image = PatternImage();
    WriteBytes(file, image);
    const MapPixels map = PatternMap();
    const BackgroundCase cases[] = {
        {"transparent at 256", PlanetBackground::Transparent, 256,
         [](int32_t, int32_t) { return 0u; }},
        {"transparent at 1000", PlanetBackground::Transparent, 1000,
         [](int32_t, int32_t) { return 0u; }},
        {"white at 256", PlanetBackground::White, 256,
         [](int32_t, int32_t) { return 0xFFFFFFFFu; }},
        {"map at 1024", PlanetBackground::Map, 1024,
         [&](int32_t x, int32_t y) {
             return map[static_cast<size_t>(y) * MAP_WIDTH + x] | 0xFF000000u;
         }},
    };
    for (const int32_t tile : {13, 1000}) {
        auto registry = std::make_unique<TileRegistry>();
        Fill(*registry, tile, file, true, false);
        for (const BackgroundCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", tile " << tile);
            PlanetOptions options;
            options.width = c.width;
            options.background = c.background;
            options.map = &map;
            std::vector<int32_t> unreadable = {99};
            const PlanetPicture picture = RenderPlanet(*registry, options, &unreadable);
            EXPECT_TRUE(unreadable.empty());
            ASSERT_EQ(picture.width, c.width);
            ASSERT_EQ(picture.height, c.width / 2);
            ASSERT_EQ(picture.pixels.size(), size_t{static_cast<size_t>(c.width)} * (c.width / 2));

            const MapRect r = PlanetTileRect(tile, c.width);
            const int32_t w = r.right - r.left;
            const int32_t h = r.bottom - r.top;
            std::vector<uint32_t> thumbnail(static_cast<size_t>(w) * h);
            MakeThumbnail(image.data(), w, h, thumbnail.data());
            const bool opaque = c.background != PlanetBackground::Transparent;
            int wrong = 0;
            for (int32_t y = 0; y < picture.height; ++y) {
                for (int32_t x = 0; x < picture.width; ++x) {
                    uint32_t expected = c.pixel(x, y);
                    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                        const uint32_t over =
                            thumbnail[static_cast<size_t>(y - r.top) * w + (x - r.left)];
                        expected = opaque ? BlendOver(over, expected) | 0xFF000000u : over;
                    }
                    if (At(picture, x, y) != expected && wrong++ < 5) {
                        ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex
                                      << At(picture, x, y) << ", expected " << expected;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
            // North red, south blue; the west quarter part transparent.
            EXPECT_EQ(At(picture, r.right - 1, r.top), 0xFFFF0000u);
            EXPECT_EQ(At(picture, r.right - 1, r.bottom - 1), 0xFF0000FFu);
            if (!opaque) {
                EXPECT_LT(At(picture, r.left, r.top) >> 24, 255u);
                EXPECT_GT(At(picture, r.left, r.top) >> 24, 0u);
            }
        }
    }
}

// The mean of the map over [x0, x1) x [y0, y1) in map pixels, channel c.
double MapMean(const MapPixels& map, double x0, double x1, double y0, double y1, int c) {
    double sum = 0;
    for (auto y = static_cast<int32_t>(y0); y < MAP_HEIGHT && y < y1; ++y) {
        const double dy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (auto x = static_cast<int32_t>(x0); x < MAP_WIDTH && x < x1; ++x) {
            const double dx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
            sum += dx * dy * (map[static_cast<size_t>(y) * MAP_WIDTH + x] >> (8 * c) & 0xFF);
        }
    }
    return sum / ((x1 - x0) * (y1 - y0));
}

// Bilinear sample of the map at (sx, sy), centres at whole numbers, edges clamped.
double MapSample(const MapPixels& map, double sx, double sy, int c) {
    sx = std::clamp(sx, 0.0, MAP_WIDTH - 1.0);
    sy = std::clamp(sy, 0.0, MAP_HEIGHT - 1.0);
    const auto x0 = static_cast<int32_t>(sx);
    const auto y0 = static_cast<int32_t>(sy);
    const int32_t x1 = std::min(x0 + 1, MAP_WIDTH - 1);
    const int32_t y1 = std::min(y0 + 1, MAP_HEIGHT - 1);
    const auto v = [&](int32_t x, int32_t y) {
        return static_cast<double>(map[static_cast<size_t>(y) * MAP_WIDTH + x] >> (8 * c) & 0xFF);
    };
    const double fx = sx - x0;
    const double fy = sy - y0;
    return (1 - fy) * ((1 - fx) * v(x0, y0) + fx * v(x1, y0)) +
           fy * ((1 - fx) * v(x0, y1) + fx * v(x1, y1));
}

// The map picture comes out area-averaged below 1024, itself at 1024 and
// bilinear above, pixel centres aligned; always opaque.
TEST(PlanetPicture, MapBackgroundIsScaledToTheWidth) {
    const MapPixels map = PatternMap();
    const auto registry = std::make_unique<TileRegistry>();
    for (const int32_t width : {256, 512, 1000, 1024, 1025, 2048, 3000}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        PlanetOptions options;
        options.width = width;
        options.background = PlanetBackground::Map;
        options.map = &map;
        const PlanetPicture picture = RenderPlanet(*registry, options);
        ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(width) * (width / 2));
        const double sx = static_cast<double>(MAP_WIDTH) / width;
        const double sy = static_cast<double>(MAP_HEIGHT) / picture.height;
        int wrong = 0;
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t got = At(picture, x, y);
                if (got >> 24 != 255 && wrong++ < 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") is not opaque";
                }
                for (int c = 0; c < 3; ++c) {
                    // Area means are exact before rounding; the bilinear
                    // weights are rounded to 1/256 along each axis.
                    const bool across = width > MAP_WIDTH;
                    const bool down = picture.height > MAP_HEIGHT;
                    const double expected =
                        across || down
                            ? MapSample(map, (x + 0.5) * sx - 0.5, (y + 0.5) * sy - 0.5, c)
                            : MapMean(map, x * sx, (x + 1) * sx, y * sy, (y + 1) * sy, c);
                    const double tolerance = across || down ? 1.5 : 0.5 + 1e-9;
                    const int value = static_cast<int>(got >> (8 * c) & 0xFF);
                    if (std::abs(value - expected) > tolerance && wrong++ < 5) {
                        ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << " is "
                                      << value << ", expected " << expected;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // At 1024 exactly the map.
    PlanetOptions options;
    options.width = MAP_WIDTH;
    options.background = PlanetBackground::Map;
    options.map = &map;
    const PlanetPicture same = RenderPlanet(*registry, options);
    for (size_t i = 0; i < map.size(); ++i) {
        ASSERT_EQ(same.pixels[i], map[i] | 0xFF000000u) << "pixel " << i;
    }
}

bool OnGrid(int32_t x, int32_t y, int32_t width) {
    const int32_t height = width / 2;
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        const int32_t top = row * height / ROW_COUNT;
        const int32_t bottom = (row + 1) * height / ROW_COUNT;
        if (y == top && row > 0) {
            return true;
        }
        if (y >= top && y < bottom) {
            const int32_t n = TilesPerRow[row];
            for (int32_t k = 1; k < n; ++k) {
                if (x == k * width / n) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The grid: 31 lines across at the rows' tops, and in every row a line at
// each tile's left edge but the first; nothing on the outer edges. Over the
// tiles, under nothing.
TEST(PlanetPicture, GridLinesLieOnTheTileEdges) {
    TempDir dir;
    const std::string file = dir / "Solid_9_0000.dds";
    WriteBytes(file, SolidImage(0x07E0));
    auto registry = std::make_unique<TileRegistry>();
    Fill(*registry, 700, file, true, false); // row 15, in the middle
    for (const int32_t width : {256, 1000, 1024}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        PlanetOptions options;
        options.width = width;
        options.grid = true;
        const PlanetPicture picture = RenderPlanet(*registry, options);
        const MapRect r = PlanetTileRect(700, width);
        int wrong = 0;
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const bool inTile = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                const uint32_t expected =
                    OnGrid(x, y, width) ? PLANET_GRID_COLOUR : (inTile ? 0xFF00FF00u : 0u);
                if (At(picture, x, y) != expected && wrong++ < 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex
                                  << At(picture, x, y) << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        // The outer edges carry no line; the tile's top and left edges do.
        EXPECT_EQ(At(picture, 0, picture.height / 2 + 1), 0u);
        EXPECT_EQ(At(picture, width / 2 + 1, 0), 0u);
        EXPECT_EQ(At(picture, r.left, r.top + 1), PLANET_GRID_COLOUR);
        EXPECT_EQ(At(picture, r.left + 1, r.top), PLANET_GRID_COLOUR);
        EXPECT_EQ(At(picture, r.left + 1, r.top + 1), 0xFF00FF00u);
    }
    // At 1024 the lines are the map's: rows every 16 pixels, row 0's 12 tiles
    // 85 or 86 pixels apart.
    PlanetOptions options;
    options.width = 1024;
    options.grid = true;
    const PlanetPicture map = RenderPlanet(*std::make_unique<TileRegistry>(), options);
    EXPECT_EQ(At(map, 5, 16), PLANET_GRID_COLOUR);
    EXPECT_EQ(At(map, 5, 496), PLANET_GRID_COLOUR);
    EXPECT_EQ(At(map, 85, 3), PLANET_GRID_COLOUR);
    EXPECT_EQ(At(map, 170, 3), PLANET_GRID_COLOUR);
    EXPECT_EQ(At(map, 86, 3), 0u);
}

// Tiles whose images cannot be read show the background and are listed in
// ascending order; the others are drawn. Progress counts every loaded tile
// and is only ever reported on the calling thread.
TEST(PlanetPicture, UnreadableTilesAreListed) {
    TempDir dir;
    const std::string texture = dir / "Cut_tile.tex";
    WriteBytes(texture, SolidImage(0xF800)); // one image: chunk 1 lies past the end
    std::filesystem::create_directory(dir / "folder.dds");
    auto registry = std::make_unique<TileRegistry>();
    Fill(*registry, 9, texture, true, false, 0);
    Fill(*registry, 7, texture, true, false, 1);
    Fill(*registry, 5, dir / "missing.dds", true, false);
    Fill(*registry, 1200, dir / "folder.dds", true, false);

    PlanetOptions options;
    options.width = 256;
    options.background = PlanetBackground::White;
    std::vector<int32_t> unreadable;
    std::vector<std::pair<int64_t, int64_t>> reports;
    const std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
    const PlanetPicture picture =
        RenderPlanet(*registry, options, &unreadable, [&](int64_t done, int64_t total) {
            otherThread = otherThread || std::this_thread::get_id() != caller;
            reports.emplace_back(done, total);
        });
    EXPECT_EQ(unreadable, (std::vector<int32_t>{5, 7, 1200}));
    EXPECT_FALSE(otherThread);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (std::pair<int64_t, int64_t>{4, 4}));
    for (const int32_t tile : {5, 7, 1200}) {
        const MapRect r = PlanetTileRect(tile, 256);
        EXPECT_EQ(At(picture, r.left + 1, r.top + 1), 0xFFFFFFFFu) << "tile " << tile;
    }
    const MapRect drawn = PlanetTileRect(9, 256);
    EXPECT_EQ(At(picture, drawn.left + 1, drawn.top + 1), 0xFFFF0000u);
}

// A whole set, drawn on several threads: every tile's rectangle holds its own
// image, whatever order the files are read in.
TEST(PlanetPicture, WholeSetLandsTileByTile) {
    TempDir dir;
    const uint16_t colours[] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x8410};
    Bytes texture;
    std::vector<uint32_t> expected;
    for (const uint16_t colour : colours) {
        const Bytes image = SolidImage(colour);
        texture.insert(texture.end(), image.begin(), image.end());
        uint32_t mean = 0;
        MakeThumbnail(image.data(), 1, 1, &mean);
        expected.push_back(mean);
    }
    const std::string path = dir / "All_tile.tex";
    WriteBytes(path, texture);
    auto registry = std::make_unique<TileRegistry>();
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        // Neighbours in different chunks, and chunks out of tile order.
        Fill(*registry, tile, path, true, false, (tile * 3) % 5);
    }
    PlanetOptions options;
    options.width = 1000;
    std::vector<int32_t> unreadable;
    int64_t last = 0;
    const PlanetPicture picture =
        RenderPlanet(*registry, options, &unreadable, [&](int64_t done, int64_t) { last = done; });
    EXPECT_TRUE(unreadable.empty());
    EXPECT_EQ(last, TILE_COUNT);
    int wrong = 0;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const MapRect r = PlanetTileRect(tile, options.width);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                if (At(picture, x, y) != expected[(tile * 3) % 5] && wrong++ < 5) {
                    ADD_FAILURE() << "tile " << tile << " at (" << x << ", " << y << ") is "
                                  << std::hex << At(picture, x, y);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Without threads to be had the tiles are drawn on fewer, down to the
// calling thread, into the same picture, with the same tiles listed as
// unreadable and the progress told to the end.
TEST(PlanetPicture, WithoutThreadsDrawsTheSamePicture) {
    TempDir dir;
    const std::string path = dir / "All_tile.tex";
    Bytes texture = PatternImage();
    const Bytes solid = SolidImage(0x07E0);
    texture.insert(texture.end(), solid.begin(), solid.end());
    WriteBytes(path, texture);
    auto registry = std::make_unique<TileRegistry>();
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        Fill(*registry, tile, path, true, false, tile % 7 == 0 ? 5 : tile % 2);
    }
    PlanetOptions options;
    options.width = 1024;
    options.grid = true;
    std::vector<int32_t> normalUnreadable;
    const PlanetPicture normal = RenderPlanet(*registry, options, &normalUnreadable);
    ASSERT_EQ(normalUnreadable.size(), 208u);
    for (const int starts : {0, 1}) {
        SCOPED_TRACE(starts == 0 ? "no thread starts" : "only the first thread starts");
        const ThreadStartLimit limit(starts);
        std::vector<int32_t> unreadable;
        int64_t last = 0;
        const PlanetPicture picture = RenderPlanet(*registry, options, &unreadable,
                                                   [&](int64_t done, int64_t) { last = done; });
        EXPECT_EQ(unreadable, normalUnreadable);
        EXPECT_EQ(last, TILE_COUNT);
        EXPECT_TRUE(picture.pixels == normal.pixels);
    }
}

} // namespace
