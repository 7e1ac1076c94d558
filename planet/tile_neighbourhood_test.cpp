// The viewer's picture of a tile among its neighbours: where tile, bands,
// gaps and corners go, which line of a neighbour lies beside the tile, north
// and south neighbours resampled over the span they share with rows of other
// tile counts, and what stands where a neighbour is absent or across a pole.
#include "planet/tile_neighbourhood.h"

#include "grid/tile_neighbours.h"
#include "texture/texture_test_support.h"
#include "texture/tile_facts.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tileset_test;

constexpr uint32_t BACKGROUND = 0xF0F0F0;
constexpr uint32_t FULL = 0xFF000000;
// RGB565 colours whose 8-bit expansion is exact.
constexpr uint16_t RED = 0xF800;
constexpr uint16_t GREEN = 0x07E0;
constexpr uint16_t BLUE = 0x001F;
constexpr uint16_t YELLOW = 0xFFE0;
constexpr uint16_t CYAN = 0x07FF;
constexpr uint16_t MAGENTA = 0xF81F;
constexpr uint16_t BLACK = 0x0000;
constexpr uint16_t WHITE = 0xFFFF;
constexpr uint16_t CLEAR = 1; // not a colour used: a transparent block

uint32_t Rgb(uint16_t c) {
    const uint32_t r = (c >> 11) * 255 / 31;
    const uint32_t g = ((c >> 5) & 0x3F) * 255 / 63;
    const uint32_t b = (c & 0x1F) * 255 / 31;
    return FULL | r << 16 | g << 8 | b;
}

// A 256 x 256 tile image whose block (bx, by) is flat paint(bx, by), or
// transparent where that is CLEAR.
Bytes Painted(const std::function<uint16_t(int32_t bx, int32_t by)>& paint) {
    Bytes image = MakeImage(0, 0, 0);
    for (int32_t by = 0; by < 64; ++by) {
        for (int32_t bx = 0; bx < 64; ++bx) {
            const size_t n = static_cast<size_t>(by) * 64 + bx;
            const uint16_t c = paint(bx, by);
            // c0 < c1 with every index 3: the three-colour mode's transparent black.
            SetBlock(image, n, c == CLEAR ? 0 : c, c == CLEAR ? 0xFFFF : c);
            std::fill_n(image.begin() + TILE_HEADER_BYTES + n * DXT1_BLOCK_BYTES + 4, 4,
                        c == CLEAR ? 0xFF : 0x00);
        }
    }
    return image;
}

Bytes Flat(uint16_t c) {
    return Painted([c](int32_t, int32_t) { return c; });
}

int32_t NeighbourOn(int32_t tile, TileSide side) {
    for (const TileNeighbour& n : TileNeighbours(tile)) {
        if (n.side == side) {
            return n.tile;
        }
    }
    return -1;
}

class TileNeighbourhoodTest : public testing::Test {
  protected:
    std::string Put(int32_t tile, const Bytes& image) {
        const std::string path =
            (dir.path() / ("Earth_9_" + std::to_string(tile) + ".dds")).string();
        WriteBytes(path, image);
        Fill(registry, tile, path, true, false);
        return path;
    }

    Neighbourhood Compose(int32_t tile, const Bytes& image) {
        return ComposeNeighbourhood(registry, tile, image.data(), BACKGROUND);
    }

    TempDir dir;
    TileRegistry registry;
};

// Where a picture coordinate lies along one axis of a 256-pixel tile.
enum class Zone { NearBand, NearGap, Tile, FarGap, FarBand };

Zone ZoneOf(int32_t v) {
    if (v < NEIGHBOUR_BAND) {
        return Zone::NearBand;
    }
    if (v < NEIGHBOURHOOD_INSET) {
        return Zone::NearGap;
    }
    if (v < NEIGHBOURHOOD_INSET + 256) {
        return Zone::Tile;
    }
    return v < NEIGHBOURHOOD_INSET + 256 + NEIGHBOUR_GAP ? Zone::FarGap : Zone::FarBand;
}

// Compares every pixel with what it should be; names the first that is not.
::testing::AssertionResult Shows(const Neighbourhood& picture,
                                 const std::function<uint32_t(int32_t x, int32_t y)>& expected) {
    int32_t wrong = 0;
    ::testing::Message first;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t seen = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            const uint32_t want = expected(x, y);
            if (seen != want && wrong++ == 0) {
                first << "(" << x << ", " << y << "): " << std::hex << seen << " instead of "
                      << want;
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " pixels differ, first " << first;
}

// Tile 12, in the second row of 12 tiles, seen whole: the north band shows
// tile 0's southern lines nearest first, the east band the east neighbour's
// western lines, the south band tiles 24 and 25 of the row of 24 side by side
// (each squeezed into half), the west band the checkerboard of an absent
// neighbour; gaps and corners are background.
TEST_F(TileNeighbourhoodTest, BandsFrameTheTileWithTheNeighboursEdgesNearestLineFirst) {
    const int32_t east = NeighbourOn(12, TileSide::East);
    ASSERT_EQ(NeighbourOn(12, TileSide::North), 0);
    // Tile 0's last row of blocks (its south edge's lines 0 to 3) red, the rest blue.
    Put(0, Painted([](int32_t, int32_t by) { return by == 63 ? RED : BLUE; }));
    // The east neighbour's first column of blocks green, the rest yellow.
    Put(east, Painted([](int32_t bx, int32_t) { return bx == 0 ? GREEN : YELLOW; }));
    // Tile 24's north edge cyan in its western half, magenta in its eastern.
    Put(24, Painted([](int32_t bx, int32_t) { return bx < 32 ? CYAN : MAGENTA; }));
    Put(25, Flat(BLACK));
    const Bytes tile = Painted([](int32_t bx, int32_t by) { return (bx + by) % 2 ? WHITE : RED; });
    Put(12, tile);

    const Neighbourhood picture = Compose(12, tile);
    ASSERT_EQ(picture.width, 256 + 2 * NEIGHBOURHOOD_INSET);
    ASSERT_EQ(picture.height, 256 + 2 * NEIGHBOURHOOD_INSET);
    EXPECT_EQ(picture.tile.width, 256);
    EXPECT_EQ(picture.tile.height, 256);
    const int32_t in = NEIGHBOURHOOD_INSET;
    const int32_t beyond = in + 256 + NEIGHBOUR_GAP; // the first line of the east and south bands
    EXPECT_TRUE(Shows(picture, [&](int32_t x, int32_t y) -> uint32_t {
        const Zone zx = ZoneOf(x);
        const Zone zy = ZoneOf(y);
        if (zx == Zone::Tile && zy == Zone::Tile) {
            return Rgb(((x - in) / 4 + (y - in) / 4) % 2 ? WHITE : RED);
        }
        if (zy == Zone::NearBand && zx == Zone::Tile) {
            return Rgb(NEIGHBOUR_BAND - 1 - y < 4 ? RED : BLUE);
        }
        if (zx == Zone::FarBand && zy == Zone::Tile) {
            return Rgb(x - beyond < 4 ? GREEN : YELLOW);
        }
        if (zy == Zone::FarBand && zx == Zone::Tile) {
            return Rgb(x - in < 64 ? CYAN : x - in < 128 ? MAGENTA : BLACK);
        }
        if (zx == Zone::NearBand && zy == Zone::Tile) {
            return CheckerAt(x, y);
        }
        return FULL | BACKGROUND;
    }));
}

// A tile's north or south band covers the neighbour's part of its facing
// edge that lies over the tile: tile 12 is over the whole of 24 and 25, 24
// and 25 each under half of 12.
TEST_F(TileNeighbourhoodTest, NorthAndSouthBandsAreResampledOverTheSharedSpan) {
    // Tile 12's south edge in quarters: red, green, blue, yellow.
    const uint16_t quarters[4] = {RED, GREEN, BLUE, YELLOW};
    const Bytes twelve = Painted([&](int32_t bx, int32_t) { return quarters[bx / 16]; });
    Put(12, twelve);
    // 24's north edge west to east: cyan, magenta in eighths.
    const Bytes twentyFour =
        Painted([](int32_t bx, int32_t) { return bx / 8 % 2 ? MAGENTA : CYAN; });
    Put(24, twentyFour);
    const Bytes twentyFive = Flat(WHITE);
    Put(25, twentyFive);

    struct Case {
        int32_t tile;
        const Bytes* image;
        int32_t row; // the band line beside the tile
        std::function<uint16_t(int32_t x)> colour;
    };
    const int32_t northLine = NEIGHBOUR_BAND - 1;
    const int32_t southLine = NEIGHBOURHOOD_INSET + 256 + NEIGHBOUR_GAP;
    const Case cases[] = {
        {24, &twentyFour, northLine, [&](int32_t x) { return quarters[x / 128]; }},
        {25, &twentyFive, northLine, [&](int32_t x) { return quarters[2 + x / 128]; }},
        // 24's eight stripes of 32 pixels, each 16 wide, then 25's white.
        {12, &twelve, southLine,
         [](int32_t x) { return x >= 128     ? WHITE
                                : x / 16 % 2 ? MAGENTA
                                             : CYAN; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        const Neighbourhood picture = Compose(c.tile, *c.image);
        for (int32_t x = 0; x < 256; ++x) {
            const size_t at = static_cast<size_t>(c.row) * picture.width + NEIGHBOURHOOD_INSET + x;
            ASSERT_EQ(picture.pixels[at], Rgb(c.colour(x))) << "x " << x;
        }
    }
}

// What stands in the south band of tile 0 (row 0, whose north band lies across
// the pole and stays background) when tile 12 is absent in one way or another,
// or holds fewer lines than the band.
TEST_F(TileNeighbourhoodTest, AbsentNeighboursShowTheCheckerboardAndThePoleTheBackground) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> spoil; // after loading tile 12's file
        Bytes image;
        int32_t linesShown; // of tile 12's, the rest checkerboard
    };
    Bytes thin = Flat(GREEN); // 16384 x 4: two lines to the band
    texture_test::PutUint32(thin, 12, 4);
    texture_test::PutUint32(thin, 16, 16384);
    const auto keep = [](const std::string&) {};
    const Case cases[] = {
        {"present", keep, Flat(GREEN), NEIGHBOUR_BAND},
        {"empty slot", nullptr, {}, 0},
        {"file gone", [](const std::string& path) { std::filesystem::remove(path); }, Flat(GREEN),
         0},
        {"file cut short",
         [](const std::string& path) { std::filesystem::resize_file(path, TILE_IMAGE_BYTES - 1); },
         Flat(GREEN), 0},
        {"every pixel transparent", keep, Flat(CLEAR), 0},
        {"a picture 4 pixels high", keep, thin, 2},
    };
    const Bytes tile = Flat(BLUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRegistry(registry);
        Put(0, tile);
        if (c.spoil) {
            c.spoil(Put(12, c.image));
        }
        for (const bool readable : {true, false}) {
            SCOPED_TRACE(readable ? "tile readable" : "tile unreadable");
            const Neighbourhood picture =
                ComposeNeighbourhood(registry, 0, readable ? tile.data() : nullptr, BACKGROUND);
            const int32_t in = NEIGHBOURHOOD_INSET;
            const int32_t south = in + 256 + NEIGHBOUR_GAP;
            EXPECT_TRUE(Shows(picture, [&](int32_t x, int32_t y) -> uint32_t {
                const bool alongTile = ZoneOf(x) == Zone::Tile;
                if (alongTile && ZoneOf(y) == Zone::Tile) {
                    return readable ? Rgb(BLUE) : FULL | BACKGROUND;
                }
                if (alongTile && ZoneOf(y) == Zone::FarBand) {
                    return y - south < c.linesShown ? Rgb(GREEN) : CheckerAt(x, y);
                }
                // Tiles 1 and 11, east and west, are not loaded.
                if (ZoneOf(y) == Zone::Tile &&
                    (ZoneOf(x) == Zone::NearBand || ZoneOf(x) == Zone::FarBand)) {
                    return CheckerAt(x, y);
                }
                return FULL | BACKGROUND;
            }));
        }
    }
}

} // namespace
