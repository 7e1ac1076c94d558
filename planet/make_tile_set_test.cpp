#include "planet/make_tile_set.h"

#include "fileio/stop_request.h"
#include "fileio/system_error.h"
#include "fileio/thread_start.h"
#include "planet/planet_test_support.h"
#include "planet/tile_footprint.h"
#include "planet/tile_plan.h"
#include "registry/tile_registry.h"
#include "texture/dxt1.h"
#include "texture/dxt1_encode.h"
#include "tileset/set_commit.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_save.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>

using namespace planet_test;
using tileset_test::TempDir;

namespace {

constexpr int32_t SIDE = TILE_PICTURE_SIDE;

MakeResult Make(const Pixels& picture, const std::string& out, MakeOptions options = {}) {
    PictureRows rows = RowsOf(picture);
    return MakeTileSetFromRows(rows, out, options);
}

std::vector<bool> TileFlags(std::initializer_list<int32_t> tiles) {
    std::vector<bool> flags(TILE_COUNT, false);
    for (int32_t tile : tiles) {
        flags[tile] = true;
    }
    return flags;
}

// The made set, loaded as the window program loads it.
std::unique_ptr<TileRegistry> LoadMade(const std::string& description) {
    auto registry = std::make_unique<TileRegistry>();
    LoadTileSet(*registry, description, description.substr(0, description.size() - 3) + "tex");
    return registry;
}

std::vector<uint32_t> Decoded(const TileRegistry& registry, int32_t tile) {
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    std::vector<uint32_t> pixels(static_cast<size_t>(SIDE) * SIDE);
    EXPECT_TRUE(ReadTileImage(registry.slots[tile], image.data())) << "tile " << tile;
    DecodeTileImage(image.data(), pixels.data());
    return pixels;
}

// A world in which every tile's cell has a colour of its own (red by row,
// green by column from the map's left edge) and every quarter of a cell its
// own blue, so that a tile from the wrong place, turned or mirrored shows.
constexpr int32_t QUARTER_BLUE[4] = {250, 170, 90, 10}; // NW, NE, SW, SE

Pixels TileColourWorld(int32_t width) {
    const int32_t height = width / 2;
    Pixels world{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (int32_t y = 0; y < height; ++y) {
        const double rows = (y + 0.5) * ROW_COUNT / height;
        const auto row = static_cast<int32_t>(rows);
        for (int32_t x = 0; x < width; ++x) {
            const double columns = (x + 0.5) * TilesPerRow[row] / width;
            const auto column = static_cast<int32_t>(columns);
            const int32_t quarter = (rows - row >= 0.5 ? 2 : 0) + (columns - column >= 0.5 ? 1 : 0);
            world.data[static_cast<size_t>(y) * width + x] =
                0xFF000000 | uint32_t(20 + 7 * row) << 16 | uint32_t(4 * column) << 8 |
                uint32_t(QUARTER_BLUE[quarter]);
        }
    }
    return world;
}

// A picture of four tiles of the rows of 64 at exactly 256 pixels a tile side.
constexpr GeoBounds FOUR_TILES = {-45, -22.5, -33.75, -11.25};

std::vector<int32_t> TilesInside(const GeoBounds& bounds) {
    std::vector<int32_t> tiles;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (TileInsideBounds(bounds, tile)) {
            tiles.push_back(tile);
        }
    }
    return tiles;
}

std::vector<std::string> Files(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Each tile comes from its own rectangle, north up and west left, in the
// rows of 12, 36 and 64 tiles, north and south, at both ends of each row.
TEST(MakeTileSet, EveryTileComesFromItsOwnRectangle) {
    TempDir dir;
    const Pixels world = TileColourWorld(2304);
    const std::initializer_list<int32_t> tiles = {0,   11,  12,  100, 472,  535,  500,
                                                  728, 739, 836, 871, 1392, 1455, 1000};
    MakeOptions options;
    options.tiles = TileFlags(tiles);
    const MakeResult result = Make(world, dir / "World_tile.bin", options);
    ASSERT_EQ(result.status, MakeStatus::Made) << result.message;
    EXPECT_EQ(result.made, static_cast<int32_t>(tiles.size()));
    EXPECT_EQ(result.description, dir / "World_tile.bin");
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"World_tile.bin", "World_tile.tex"}));

    const auto registry = LoadMade(result.description);
    EXPECT_EQ(registry->activeCount, static_cast<int32_t>(tiles.size()));
    for (int32_t tile : tiles) {
        int32_t row = 0;
        while (!(tile >= RowFirstTile[row] && tile < RowFirstTile[row] + TilesPerRow[row])) {
            ++row;
        }
        // Northern rows count from the west, southern ones from the east.
        const int32_t k = tile - RowFirstTile[row];
        const int32_t column = tile < FIRST_SOUTHERN_TILE ? k : TilesPerRow[row] - 1 - k;
        const std::vector<uint32_t> pixels = Decoded(*registry, tile);
        const int32_t at[4][2] = {{64, 64}, {192, 64}, {64, 192}, {192, 192}};
        for (int32_t q = 0; q < 4; ++q) {
            const uint32_t p = pixels[static_cast<size_t>(at[q][1]) * SIDE + at[q][0]];
            EXPECT_NEAR(Channel(p, 16), 20 + 7 * row, 8) << "tile " << tile << " quarter " << q;
            EXPECT_NEAR(Channel(p, 8), 4 * column, 8) << "tile " << tile << " quarter " << q;
            EXPECT_NEAR(Channel(p, 0), QUARTER_BLUE[q], 12) << "tile " << tile << " quarter " << q;
        }
    }
}

// A picture with 256 pixels a tile side gives tiles whose pixels are the
// picture's unchanged, and the set holds exactly what Save writes for them.
TEST(MakeTileSet, TilesAreThePicturesPixelsAndSaveWritesTheSameSet) {
    TempDir dir;
    const Pixels picture = NoisePicture(512, 512, 3);
    MakeOptions options;
    options.haveBounds = true;
    options.bounds = FOUR_TILES;
    const std::vector<int32_t> tiles = TilesInside(FOUR_TILES);
    ASSERT_EQ(tiles.size(), 4u);
    const MakeResult result = Make(picture, dir / "Part_tile.bin", options);
    ASSERT_EQ(result.status, MakeStatus::Made) << result.message;
    EXPECT_EQ(result.made, 4);
    EXPECT_EQ(result.partlyCovered, 0);

    const auto registry = LoadMade(result.description);
    EXPECT_EQ(registry->loadedCount, 4);
    const PictureFrame frame = FrameOf(512, 512, options.bounds);
    for (int32_t tile : tiles) {
        const PictureRect rect = TilePictureRect(frame, tile);
        std::vector<uint32_t> crop;
        for (int32_t y = 0; y < SIDE; ++y) {
            for (int32_t x = 0; x < SIDE; ++x) {
                crop.push_back(picture.At(static_cast<int32_t>(rect.left) + x,
                                          static_cast<int32_t>(rect.top) + y));
            }
        }
        std::vector<uint8_t> expected(TILE_IMAGE_BYTES);
        std::vector<uint8_t> made(TILE_IMAGE_BYTES);
        EncodeTileImage(crop.data(), expected.data());
        ASSERT_TRUE(ReadTileImage(registry->slots[tile], made.data()));
        EXPECT_TRUE(made == expected) << "tile " << tile;
    }

    // The window program's Save of the made set's tiles writes the same bytes.
    TileRegistry copy = *registry;
    ASSERT_TRUE(SaveTileSet(copy, dir / "Saved_tile."));
    for (const char* extension : {"bin", "tex"}) {
        EXPECT_EQ(tileset_test::ReadBytes(dir / (std::string("Part_tile.") + extension)),
                  tileset_test::ReadBytes(dir / (std::string("Saved_tile.") + extension)))
            << extension;
    }
}

// Transparent pixels (alpha below 128) come out transparent; a tile with no
// opaque pixel is not made, and one in which every block holds a transparent
// pixel is left out, since a tile set keeps only tiles with an opaque block.
TEST(MakeTileSet, TransparentPixels) {
    TempDir dir;
    Pixels picture = NoisePicture(512, 512, 5);
    MakeOptions options;
    options.haveBounds = true;
    options.bounds = FOUR_TILES;
    const std::vector<int32_t> tiles = TilesInside(FOUR_TILES);
    const int32_t clear = tiles[0];  // wholly transparent
    const int32_t dotted = tiles[1]; // a transparent pixel in every block
    const int32_t half = tiles[2];   // its western half transparent
    const PictureFrame frame = FrameOf(512, 512, options.bounds);
    for (int32_t tile : {clear, dotted, half}) {
        const PictureRect rect = TilePictureRect(frame, tile);
        for (int32_t y = 0; y < SIDE; ++y) {
            for (int32_t x = 0; x < SIDE; ++x) {
                const bool transparent = tile == clear ||
                                         (tile == dotted && x % 4 == 1 && y % 4 == 2) ||
                                         (tile == half && x < SIDE / 2);
                uint32_t& p = picture.data[static_cast<size_t>(rect.top + y) * 512 +
                                           static_cast<size_t>(rect.left + x)];
                if (transparent) {
                    p = (p & 0xFFFFFF) | 0x7F000000;
                }
            }
        }
    }
    const MakeResult result = Make(picture, dir / "Clear_tile.bin", options);
    ASSERT_EQ(result.status, MakeStatus::Made) << result.message;
    EXPECT_EQ(result.made, 2);
    EXPECT_EQ(result.transparent, std::vector<int32_t>{clear});
    EXPECT_EQ(result.noFourColourBlock, std::vector<int32_t>{dotted});
    const auto registry = LoadMade(result.description);
    EXPECT_EQ(registry->loadedCount, 2);
    EXPECT_TRUE(registry->slots[tiles[3]].loaded());
    const std::vector<uint32_t> pixels = Decoded(*registry, half);
    for (int32_t y = 0; y < SIDE; y += 37) {
        EXPECT_EQ(pixels[static_cast<size_t>(y) * SIDE + 3], 0u);
        EXPECT_EQ(pixels[static_cast<size_t>(y) * SIDE + 200] >> 24, 0xFFu);
    }
}

// Without threads to be had the tiles are encoded on fewer, down to the
// thread that reads the picture, and the set comes out byte for byte the same.
TEST(MakeTileSet, WithoutThreadsMakesTheSameSet) {
    TempDir dir;
    Pixels world = TileColourWorld(1152);
    // The two northern rows transparent: the first wholly, the second but
    // for what it takes from the row below.
    for (size_t p = 0; p < size_t{36} * 1152; ++p) {
        world.data[p] &= 0x7FFFFFFF;
    }
    MakeOptions options;
    options.tiles.assign(TILE_COUNT, false);
    for (int32_t tile = 0; tile < 80; ++tile) {
        options.tiles[tile] = true;
    }
    const MakeResult normal = Make(world, dir / "Normal_tile.bin", options);
    ASSERT_EQ(normal.status, MakeStatus::Made) << normal.message;
    ASSERT_EQ(normal.transparent.size(), 12u);
    for (const int starts : {0, 1}) {
        SCOPED_TRACE(starts == 0 ? "no thread starts" : "only the first thread starts");
        const ThreadStartLimit limit(starts);
        const std::string name = "Fewer" + std::to_string(starts) + "_tile.";
        const MakeResult result = Make(world, dir / (name + "bin"), options);
        ASSERT_EQ(result.status, MakeStatus::Made) << result.message;
        EXPECT_EQ(result.made, normal.made);
        EXPECT_EQ(result.transparent, normal.transparent);
        EXPECT_EQ(result.noFourColourBlock, normal.noFourColourBlock);
        for (const char* extension : {"bin", "tex"}) {
            EXPECT_EQ(tileset_test::ReadBytes(dir / (name + extension)),
                      tileset_test::ReadBytes(dir / (std::string("Normal_tile.") + extension)))
                << extension;
        }
    }
}

TEST(MakeTileSet, RefusesPicturesAndBoundsWithoutTiles) {
    TempDir dir;
    struct Case {
        int32_t width;
        int32_t height;
        bool haveBounds;
        GeoBounds bounds;
        MakeStatus status;
        const char* message;
    };
    const Case cases[] = {
        {2010, 1000, false, {}, MakeStatus::Made, ""}, // 0.5 % off: a whole world still
        {1990, 1000, false, {}, MakeStatus::Made, ""},
        {2011,
         1000,
         false,
         {},
         MakeStatus::BadShape,
         "is 2011 x 1000 pixels, not a whole-world picture, which is twice as wide as high"},
        {300,
         100,
         false,
         {},
         MakeStatus::BadShape,
         "is 300 x 100 pixels, not a whole-world picture, which is twice as wide as high"},
        {300, 100, true, {0, 0, 1, 1}, MakeStatus::NoTile, "no tile lies wholly inside the bounds"},
    };
    for (const Case& c : cases) {
        MakeOptions options;
        options.haveBounds = c.haveBounds;
        options.bounds = c.bounds;
        options.tiles = TileFlags({700});
        options.force = true;
        const MakeResult result =
            Make(NoisePicture(c.width, c.height, 1), dir / "A_tile.bin", options);
        EXPECT_EQ(result.status, c.status) << c.width << " x " << c.height;
        EXPECT_EQ(result.message, c.message);
    }

    // Bounds a degree wider than whole tiles: the partly covered ones are counted.
    MakeOptions options;
    options.haveBounds = true;
    options.bounds = {-46, -22.5, 45, 22.5};
    options.tiles = TileFlags({472 + 24, 472 + 23});
    options.force = true;
    const MakeResult result = Make(NoisePicture(400, 200, 2), dir / "A_tile.bin", options);
    EXPECT_EQ(result.status, MakeStatus::Made) << result.message;
    EXPECT_EQ(result.made, 1);
    EXPECT_EQ(result.partlyCovered, 1);
}

// Bounds of any size, down to none at all, end at once: which tiles lie
// inside is decided from the bounds alone, and footprints are computed only
// for those. The plan is checked first, so that a fault fails here instead of
// hanging in the make.
TEST(MakeTileSet, BoundsOfAnySizeEndAtOnce) {
    TempDir dir;
    struct Case {
        GeoBounds bounds;
        int32_t width;
        int32_t height;
        std::vector<int32_t> asked; // empty: every tile
        MakeStatus status;
        int32_t made;
        std::string message;
    };
    const std::string none = "no tile lies wholly inside the bounds";
    const Case cases[] = {
        {{0, 0, 1e-300, 1e-300}, 300, 100, {}, MakeStatus::NoTile, 0, none},
        {{0, 0, 1e-320, 1e-320}, 300, 100, {}, MakeStatus::NoTile, 0, none},
        {{0, 0, 1e-10, 1e-10}, 300, 100, {}, MakeStatus::NoTile, 0, none},
        {{0, 0, 1e-6, 1e-6}, 300, 100, {}, MakeStatus::NoTile, 0, none},
        {{0, 0, 1, 0.00001}, 300, 100, {}, MakeStatus::NoTile, 0, none},
        {{0, 0, 0.001, 0.001}, 16384, 16, {}, MakeStatus::NoTile, 0, none},
        {{-180, -1e-9, 180, 1e-9}, 64, 64, {}, MakeStatus::NoTile, 0, none},
        // Tiles inside, but not those asked for: said so, and which are.
        {{0, 0, 5.625, 5.625},
         64,
         64,
         {0},
         MakeStatus::NoTile,
         0,
         "none of the tiles asked for lies wholly inside the bounds, which hold tile 0696"},
        {{-45, -22.5, -33.75, -11.25},
         64,
         64,
         {0, 1},
         MakeStatus::NoTile,
         0,
         "none of the tiles asked for lies wholly inside the bounds, which hold tiles 1238, "
         "1239, 1302, 1303"},
        // One picture pixel for a whole tile, and one picture row for a map row.
        {{0, 0, 5.625, 5.625}, 1, 1, {}, MakeStatus::Made, 1, ""},
        {{-180, 0, 180, 5.625}, 4096, 1, {}, MakeStatus::Made, 64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bounds.west << "," << c.bounds.south << ","
                                          << c.bounds.east << "," << c.bounds.north);
        std::vector<bool> asked;
        if (!c.asked.empty()) {
            asked = TileFlags({});
            for (int32_t tile : c.asked) {
                asked[tile] = true;
            }
        }
        TilePlan plan = PlanTiles(c.bounds, asked);
        ASSERT_EQ(static_cast<int32_t>(plan.tiles.size()), c.made);
        PlanPictureRows(plan, FrameOf(c.width, c.height, c.bounds));
        for (const MapRowPlan& row : plan.rows) {
            ASSERT_TRUE(row.span.first >= 0 && row.span.end <= c.height &&
                        row.span.first < row.span.end);
        }

        MakeOptions options;
        options.haveBounds = true;
        options.bounds = c.bounds;
        options.tiles = asked;
        options.force = true;
        const Pixels picture = NoisePicture(c.width, c.height, 4);
        PictureRows rows = RowsOf(picture);
        int32_t read = 0;
        const auto readRows = rows.read;
        rows.read = [&](int32_t count, uint32_t* pixels, std::string& message) {
            read += count;
            return readRows(count, pixels, message);
        };
        const MakeResult result = MakeTileSetFromRows(rows, dir / "A_tile.bin", options);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.made, c.made);
        EXPECT_EQ(read, c.made > 0 ? c.height : 0); // nothing read for no tile
    }
}

// However the picture's rows are cut into bands, down to one row a band, and
// whether it is shrunk (a tile row over up to three picture rows or more) or
// enlarged, the set comes out byte for byte the same.
TEST(MakeTileSet, BandsOfAnySizeMakeTheSameSet) {
    TempDir dir;
    struct Case {
        int32_t side; // of a square picture of FOUR_TILES
        const char* what;
    };
    const Case cases[] = {{900, "shrunk 1.76 times"},
                          {600, "shrunk 1.17 times"},
                          {512, "one pixel per pixel"},
                          {100, "enlarged"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pixels picture = NoisePicture(c.side, c.side, 6);
        for (int32_t y = 0; y < c.side / 3; ++y) {
            for (int32_t x = 0; x < c.side / 3; ++x) {
                picture.data[static_cast<size_t>(y) * c.side + x] &= 0x7FFFFFFF; // alpha too
            }
        }
        MakeOptions options;
        options.haveBounds = true;
        options.bounds = FOUR_TILES;
        options.force = true;
        const int64_t row = int64_t{c.side} * 4;
        std::vector<tileset_test::Bytes> sets;
        for (const int64_t bandBytes : {int64_t{0}, row, 3 * row, 37 * row}) {
            options.bandBytes = bandBytes;
            const MakeResult result = Make(picture, dir / "B_tile.bin", options);
            ASSERT_EQ(result.status, MakeStatus::Made) << result.message;
            ASSERT_EQ(result.made, 4);
            sets.push_back(tileset_test::ReadBytes(dir / "B_tile.tex"));
        }
        for (size_t i = 1; i < sets.size(); ++i) {
            EXPECT_TRUE(sets[i] == sets[0]) << "band " << i;
        }
    }
}

// A pixel's width in degrees over its height: 1 when the picture's shape and
// the bounds' agree within 0.5 %.
TEST(MakeTileSet, SaysHowTheBoundsStretchThePixels) {
    TempDir dir;
    struct Case {
        int32_t width;
        int32_t height;
        GeoBounds bounds;
        double stretch;
    };
    const Case cases[] = {
        {256, 128, {0, 0, 90, 5.625}, 8},      {128, 256, {0, 0, 5.625, 5.625}, 2},
        {256, 128, {0, 0, 5.625, 5.625}, 0.5}, {256, 128, {0, 0, 11.25, 5.625}, 1},
        {201, 100, {0, 0, 11.25, 5.625}, 1},   {203, 100, {0, 0, 11.25, 5.625}, 200.0 / 203},
    };
    for (const Case& c : cases) {
        MakeOptions options;
        options.haveBounds = true;
        options.bounds = c.bounds;
        options.force = true;
        const MakeResult result =
            Make(NoisePicture(c.width, c.height, 2), dir / "S_tile.bin", options);
        ASSERT_EQ(result.status, MakeStatus::Made) << result.message;
        EXPECT_DOUBLE_EQ(result.stretch, c.stretch) << c.width << " x " << c.height;
    }
}

// Nothing half-made stays: not over an existing set, not when stopped, not
// when the disk fills.
TEST(MakeTileSet, LeavesNoFileOnFailure) {
    TempDir dir;
    const Pixels world = NoisePicture(512, 256, 9);
    MakeOptions options;
    options.tiles = TileFlags({5, 700});

    options.progress = [](int64_t, int64_t) { RequestStop(); };
    MakeResult result = Make(world, dir / "W_tile.bin", options);
    ClearStopRequest();
    EXPECT_EQ(result.status, MakeStatus::Stopped);
    EXPECT_EQ(Files(dir), std::vector<std::string>{});

    // A reader that fills a temporary file before its first rows sees the
    // stop itself, and fails the read: still a stop, not a damaged picture.
    PictureRows stopping = RowsOf(world);
    stopping.read = [](int32_t, uint32_t*, std::string& message) {
        RequestStop();
        message = "was not read to the end: stopped";
        return false;
    };
    result = MakeTileSetFromRows(stopping, dir / "W_tile.bin", options);
    ClearStopRequest();
    EXPECT_EQ(result.status, MakeStatus::Stopped);
    EXPECT_EQ(result.message, "interrupted");
    EXPECT_EQ(Files(dir), std::vector<std::string>{});

    // A picture that turns out to be cut short half-way.
    options.progress = {};
    PictureRows cut = RowsOf(world);
    cut.read = [next = 0](int32_t count, uint32_t* pixels, std::string& message) mutable {
        std::fill_n(pixels, static_cast<size_t>(count) * 512, 0xFF808080u);
        next += count;
        message = "w.png: is cut short";
        return next <= 128;
    };
    result = MakeTileSetFromRows(cut, dir / "W_tile.bin", options);
    EXPECT_EQ(result.status, MakeStatus::CannotRead);
    EXPECT_EQ(result.message, "w.png: is cut short");
    EXPECT_EQ(Files(dir), std::vector<std::string>{});

    options.ops.write = [](std::FILE*, const void*, size_t) {
        RecordFileError(FileErrorKind::DiskFull);
        return false;
    };
    result = Make(world, dir / "W_tile.bin", options);
    EXPECT_EQ(result.status, MakeStatus::Failed);
    EXPECT_TRUE(result.message.ends_with(": the disk is full")) << result.message;
    EXPECT_EQ(Files(dir), std::vector<std::string>{});

    options.ops = {};
    ASSERT_EQ(Make(world, dir / "W_tile.bin", options).status, MakeStatus::Made);
    const tileset_test::Bytes before = tileset_test::ReadBytes(dir / "W_tile.tex");
    result = Make(NoisePicture(512, 256, 10), dir / "W_tile.bin", options);
    EXPECT_EQ(result.status, MakeStatus::Exists);
    EXPECT_EQ(result.message, dir / "W_tile.bin" + " exists already");
    EXPECT_EQ(tileset_test::ReadBytes(dir / "W_tile.tex"), before);
    options.force = true;
    EXPECT_EQ(Make(NoisePicture(512, 256, 10), dir / "W_tile.bin", options).status,
              MakeStatus::Made);
    EXPECT_NE(tileset_test::ReadBytes(dir / "W_tile.tex"), before);
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"W_tile.bin", "W_tile.tex"}));
}

namespace {

// Every name a make uses is as long as the set's own: a set whose names fit
// the file system is made.
TEST(MakeTileSet, TitlesOfUpTo255BytesAreMade) {
    const Pixels world = NoisePicture(512, 256, 3);
    for (const size_t length : {254u, 255u}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string title = std::string(length - 9, 'm') + "_tile.bin";
        MakeOptions options;
        options.tiles = TileFlags({700});
        const MakeResult result = Make(world, dir / title, options);
        EXPECT_EQ(result.status, MakeStatus::Made) << result.message;
        EXPECT_EQ(Files(dir),
                  (std::vector<std::string>{title, title.substr(0, length - 3) + "tex"}));
    }
}

#ifndef _WIN32
// A make killed while it encodes leaves the set's journal and staging file;
// whatever touches the set next removes them, and the staging files that an
// earlier version named after its process, once that process has ended.
TEST(MakeTileSet, AKilledMakesFilesGoAtTheSetsNextTouch) {
    TempDir dir;
    const std::string out = dir / "W_tile.bin";
    const Pixels world = NoisePicture(512, 256, 4);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PictureRows rows = RowsOf(world);
        rows.read = [&, next = 0](int32_t count, uint32_t* pixels, std::string&) mutable {
            if (next >= 192) {
                kill(getpid(), SIGKILL);
            }
            std::copy_n(world.data.begin() + static_cast<ptrdiff_t>(next) * 512,
                        static_cast<size_t>(count) * 512, pixels);
            next += count;
            return true;
        };
        MakeOptions options;
        options.tiles = TileFlags({5, 700});
        options.bandBytes = 16 * 512 * 4; // killed half-way through the second map row's rows
        MakeTileSetFromRows(rows, out, options);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> left = Files(dir);
    EXPECT_NE(std::find(left.begin(), left.end(), "W_tile.stg"), left.end());
    EXPECT_NE(std::find(left.begin(), left.end(), "W_tile.jnl"), left.end());

    const std::string ended = out + ".velmora-" + std::to_string(child) + ".tmp";
    const std::string running = out + ".velmora-" + std::to_string(getpid()) + ".tmp";
    tileset_test::WriteBytes(ended, {1});
    tileset_test::WriteBytes(running, {2});
    std::string message;
    EXPECT_TRUE(RecoverTileSet(out, message)) << message;
    EXPECT_EQ(Files(dir),
              std::vector<std::string>{"W_tile.bin.velmora-" + std::to_string(getpid()) + ".tmp"});
}
#endif

} // namespace
