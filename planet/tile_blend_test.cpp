// Blending tiles into their neighbours: a tile planted with a colour offset
// comes back close to the tile it was, every other tile bit for bit as it
// was; touching tiles are solved as one region; nothing pulls from where no
// opaque pixel lies (an empty slot, across a pole, a transparent edge).
#include "planet/blend_tile_set.h"
#include "planet/tile_blend.h"

#include "fileio/stop_request.h"
#include "grid/tile_grid.h"
#include "grid/tile_neighbours.h"
#include "planet/blend_problem.h"
#include "planet/planet_test_support.h"
#include "planet/repair_test_support.h"
#include "texture/dxt1.h"
#include "texture/dxt1_encode.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using repair_test::Base;
using repair_test::BlockTile;
using repair_test::Bytes;
using tileset_test::FolderNames;
using tileset_test::ReadBytes;
using tileset_test::TempDir;
using tileset_test::WriteBytes;

const std::vector<std::string> INPUTS = {"In_tile.bin", "In_tile.tex"};

std::vector<uint32_t> Decoded(const Bytes& image) {
    std::vector<uint32_t> pixels(65536);
    DecodeTileImage(image.data(), pixels.data());
    return pixels;
}

Bytes Encoded(const std::vector<uint32_t>& pixels) {
    Bytes image(TILE_IMAGE_BYTES);
    EncodeTileImage(pixels.data(), image.data());
    return image;
}

// The image with every opaque pixel's channels taken to gain * level +
// offset, as another survey of the same place might give it.
Bytes Altered(const Bytes& image, double gain, int32_t offset) {
    std::vector<uint32_t> pixels = Decoded(image);
    for (uint32_t& p : pixels) {
        if (p >> 24 >= ALPHA_OPAQUE_MIN) {
            uint32_t moved = 0xFF000000;
            for (int shift : {16, 8, 0}) {
                const auto v =
                    static_cast<int32_t>(gain * planet_test::Channel(p, shift) + 0.5) + offset;
                moved |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
            }
            p = moved;
        }
    }
    return Encoded(pixels);
}

Bytes Offset(const Bytes& image, int32_t delta) {
    return Altered(image, 1, delta);
}

Bytes BaseImage(int32_t tile) {
    return repair_test::ImageAt(Base().texture, Base().chunks[static_cast<size_t>(tile)]);
}

// The image of a tile in the set description (its texture beside it).
Bytes TileOf(const std::string& description, int32_t tile) {
    const std::vector<int32_t> chunks =
        repair_test::ChunksOf(description, TexturePathFor(description));
    return repair_test::ImageAt(ReadBytes(TexturePathFor(description)),
                                chunks[static_cast<size_t>(tile)]);
}

// A registry whose slots read the images given, each from a tile file of its own.
struct TileFiles {
    TempDir dir;
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();

    void Put(int32_t tile, const Bytes& image) {
        const std::string path = dir / ("T_9_" + std::to_string(tile) + ".dds");
        WriteBytes(path, image);
        registry->slots[static_cast<size_t>(tile)].path = path;
        registry->slots[static_cast<size_t>(tile)].chunkIndex = 0;
    }
};

} // namespace

// A tile made brighter, or of less contrast, comes back close to the tile
// it was (the blend takes its colours from its neighbours); every other tile
// of the new set is the input's, byte for byte.
TEST(TileBlendTest, AlteredTileComesBackAndOtherTilesStayByteForByte) {
    const int32_t planted = BlockTile(3, 1);
    const Bytes original = BaseImage(planted);
    struct Case {
        const char* name;
        double gain;
        int32_t offset;
    };
    const Case cases[] = {{"30 levels brighter", 1, 30}, {"less contrast", 0.75, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        repair_test::WritePlanted(dir, {});
        const Bytes altered = Altered(original, c.gain, c.offset);
        repair_test::PutTile(dir, planted, altered);
        BlendSetOptions options;
        options.tiles = {planted};
        const BlendSetResult result =
            BlendTileSet(dir / "In_tile.bin", dir / "Out_tile.bin", options);
        ASSERT_EQ(result.status, BlendSetStatus::Blended) << result.message;
        EXPECT_EQ(result.tiles, 1);
        EXPECT_EQ(result.regions, 1);
        EXPECT_EQ(result.written, repair_test::BLOCK_TILES);
        EXPECT_TRUE(result.alone.empty() && result.unreadable.empty() && result.notInSet.empty());
        for (int32_t r = 0; r < repair_test::BLOCK_ROWS; ++r) {
            for (int32_t col = 0; col < repair_test::BLOCK_COLUMNS; ++col) {
                const int32_t tile = BlockTile(col, r);
                if (tile != planted) {
                    EXPECT_TRUE(TileOf(dir / "Out_tile.bin", tile) == BaseImage(tile)) << tile;
                }
            }
        }
        const std::vector<uint32_t> before = Decoded(original);
        const std::vector<uint32_t> after = Decoded(TileOf(dir / "Out_tile.bin", planted));
        const double psnrAltered = planet_test::Psnr(before, Decoded(altered));
        const double psnrBlended = planet_test::Psnr(before, after);
        EXPECT_GT(psnrBlended, psnrAltered + 10) << psnrAltered << " dB altered";
        EXPECT_GT(psnrBlended, 33);
        // The picture's scattered transparent pixels stay transparent, and only they.
        int32_t transparent = 0;
        for (size_t p = 0; p < before.size(); ++p) {
            transparent += before[p] >> 24 == 0 ? 1 : 0;
            ASSERT_EQ(before[p] >> 24, after[p] >> 24) << "pixel " << p;
        }
        EXPECT_GT(transparent, 0);
    }
}

// Chosen tiles that share an edge are one region, also across 180 degrees;
// tiles apart are regions of their own.
TEST(TileBlendTest, TouchingTilesAreSolvedAsOneRegion) {
    TileFiles files;
    for (int32_t r = 0; r < repair_test::BLOCK_ROWS; ++r) {
        for (int32_t c = 0; c < repair_test::BLOCK_COLUMNS; ++c) {
            files.Put(BlockTile(c, r), BaseImage(BlockTile(c, r)));
        }
    }
    // The first two and last two tiles of a row: the last lies west of the
    // first, across 180 degrees.
    const int32_t first = RowFirstTile[13];
    const int32_t last = first + TilesPerRow[13] - 1;
    files.Put(first, BaseImage(BlockTile(0, 1)));
    files.Put(first + 1, BaseImage(BlockTile(1, 1)));
    files.Put(last - 1, BaseImage(BlockTile(6, 1)));
    files.Put(last, BaseImage(BlockTile(7, 1)));
    struct Case {
        const char* name;
        std::vector<int32_t> chosen;
        int32_t regions;
    };
    const Case cases[] = {
        {"two tiles apart", {BlockTile(1, 1), BlockTile(5, 2)}, 2},
        {"a 3 x 3 patch",
         {BlockTile(2, 1), BlockTile(3, 1), BlockTile(4, 1), BlockTile(2, 2), BlockTile(3, 2),
          BlockTile(4, 2), BlockTile(2, 3), BlockTile(3, 3), BlockTile(4, 3)},
         1},
        {"a pair across 180 degrees", {first, last}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TileBlend blend = BlendTiles(*files.registry, c.chosen);
        EXPECT_EQ(blend.regions, c.regions);
        std::vector<int32_t> blended;
        for (const BlendedTile& tile : blend.tiles) {
            blended.push_back(tile.tile);
        }
        std::vector<int32_t> chosen = c.chosen;
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(blended, chosen);
        EXPECT_TRUE(blend.alone.empty());
    }
}

namespace {

// The mean level of line 0 of a side of a picture.
double MeanOfSide(const std::vector<uint32_t>& pixels, TileSide side) {
    double sum = 0;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t x = side == TileSide::West ? 0 : side == TileSide::East ? 255 : i;
        const int32_t y = side == TileSide::North ? 0 : side == TileSide::South ? 255 : i;
        const uint32_t p = pixels[static_cast<size_t>(y) * 256 + x];
        sum +=
            planet_test::Channel(p, 16) + planet_test::Channel(p, 8) + planet_test::Channel(p, 0);
    }
    return sum / (3 * 256);
}

Bytes Flat(uint32_t colour) {
    return Encoded(std::vector<uint32_t>(65536, colour));
}

// The image with its west columns transparent.
Bytes WestTransparent(const Bytes& image, int32_t columns) {
    std::vector<uint32_t> pixels = Decoded(image);
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            pixels[static_cast<size_t>(y) * 256 + x] = 0;
        }
    }
    return Encoded(pixels);
}

void PutBlock(TileFiles& files) {
    for (int32_t r = 0; r < repair_test::BLOCK_ROWS; ++r) {
        for (int32_t c = 0; c < repair_test::BLOCK_COLUMNS; ++c) {
            files.Put(BlockTile(c, r), BaseImage(BlockTile(c, r)));
        }
    }
}

} // namespace

// A tile made brighter, beside something that gives no colour (an empty
// slot, a tile that cannot be read, the tiles across a pole, a transparent
// edge): that side is not pulled towards black, it takes the colour the
// other sides give.
TEST(TileBlendTest, NothingPullsWhereNoOpaquePixelLies) {
    const int32_t west = BlockTile(0, 1); // its west neighbour's slot is empty
    const int32_t middle = BlockTile(3, 1);
    const uint32_t grey = 0xFF646464;
    struct Case {
        const char* name;
        std::function<void(TileFiles&)> setUp; // after the tile itself is put, brightened
        int32_t tile;
        TileSide side; // the side looked at
        std::vector<int32_t> unreadable;
    };
    const std::vector<Case> cases = {
        {"an empty slot", [](TileFiles&) {}, west, TileSide::West, {}},
        {"a tile that cannot be read",
         [&](TileFiles& f) {
             const int32_t beyond = TileNeighbours(west).back().tile;
             f.registry->slots[static_cast<size_t>(beyond)].path = f.dir / "Gone_9_0567.dds";
         },
         west,
         TileSide::West,
         {TileNeighbours(west).back().tile}},
        {"a transparent edge",
         [&](TileFiles& f) { f.Put(middle + 1, WestTransparent(BaseImage(middle + 1), 8)); },
         middle,
         TileSide::East,
         {}},
        {"across the pole",
         [&](TileFiles& f) {
             // Row 0 grey, but black across the pole from tile 0; grey below it.
             for (int32_t tile = 1; tile < 12; ++tile) {
                 f.Put(tile, Flat(tile == 6 ? 0xFF000000 : grey));
             }
             f.Put(12, Flat(grey));
             f.Put(0, Offset(Flat(grey), 30));
         },
         0,
         TileSide::North,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileFiles files;
        PutBlock(files);
        const Bytes original = c.tile == 0 ? Flat(grey) : BaseImage(c.tile);
        files.Put(c.tile, Offset(original, 30));
        c.setUp(files);
        const TileBlend blend = BlendTiles(*files.registry, {c.tile});
        ASSERT_EQ(blend.tiles.size(), 1u);
        EXPECT_EQ(blend.unreadable, c.unreadable);
        const double expected = MeanOfSide(Decoded(original), c.side);
        EXPECT_NEAR(MeanOfSide(Decoded(blend.tiles[0].image), c.side), expected, 4);
    }
}

// Whatever geometry two tiles' edges meet in (rows of equal or different
// tile counts, 180 degrees), each sees the same pairs of pixels with the
// same weights from its side, and every pixel of the shared part of an edge
// is covered once over.
TEST(TileBlendTest, FacingPixelsAreTheSameFromBothSides) {
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        for (const TileNeighbour& n : TileNeighbours(tile)) {
            const std::vector<FacingPair> mine = FacingPixels(256, n.span, 256, n.otherSpan);
            std::vector<FacingPair> theirs;
            for (const TileNeighbour& back : TileNeighbours(n.tile)) {
                if (back.tile == tile && back.side == OppositeSide(n.side)) {
                    theirs = FacingPixels(256, back.span, 256, back.otherSpan);
                }
            }
            ASSERT_EQ(mine.size(), theirs.size()) << tile << " and " << n.tile;
            std::map<std::pair<int32_t, int32_t>, float> seen;
            for (const FacingPair& pair : theirs) {
                seen[{pair.theirs, pair.mine}] = pair.weight;
            }
            // Weight is the share of the longer pixel: summed over a shorter
            // one's pairs it is its length over the longer's.
            double total = 0;
            for (const FacingPair& pair : mine) {
                const auto back = seen.find(std::make_pair(pair.mine, pair.theirs));
                ASSERT_TRUE(back != seen.end()) << tile << " and " << n.tile;
                EXPECT_NEAR(back->second, pair.weight, 1e-5);
                total += pair.weight;
            }
            const double myPixels = (n.span.end - n.span.start) * 256;
            const double theirPixels = (n.otherSpan.end - n.otherSpan.start) * 256;
            EXPECT_NEAR(total, std::min(myPixels, theirPixels), 1e-3) << tile << " and " << n.tile;
        }
    }
}

// Nothing to do writes nothing: no colour finding in a clean set, a list of
// tiles the set does not hold, every tile of the set chosen (none left to
// take colours from), a stop before or during the blend.
TEST(TileBlendTest, NothingToDoOrAStopWritesNothing) {
    std::vector<int32_t> everyTile;
    for (int32_t r = 0; r < repair_test::BLOCK_ROWS; ++r) {
        for (int32_t c = 0; c < repair_test::BLOCK_COLUMNS; ++c) {
            everyTile.push_back(BlockTile(c, r));
        }
    }
    struct Case {
        const char* name;
        std::vector<int32_t> tiles;
        BlendSetStatus status;
        int64_t stopAfter; // progress steps before a stop is requested; -1 never
    };
    const Case cases[] = {
        {"no colour finding", {}, BlendSetStatus::NothingToBlend, -1},
        {"only empty slots", {0, 1455}, BlendSetStatus::NothingToBlend, -1},
        {"every tile", everyTile, BlendSetStatus::NothingToBlendAgainst, -1},
        {"a stop at once", {BlockTile(1, 1)}, BlendSetStatus::Stopped, 0},
        {"a stop after the first region",
         {BlockTile(1, 1), BlockTile(5, 2)},
         BlendSetStatus::Stopped,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = repair_test::WritePlanted(dir, {});
        BlendSetOptions options;
        options.tiles = c.tiles;
        int64_t steps = 0;
        options.progress = [&](int64_t, int64_t) {
            if (c.stopAfter >= 0 && ++steps > c.stopAfter) {
                RequestStop();
            }
        };
        if (c.stopAfter == 0) {
            RequestStop();
        }
        const BlendSetResult result = BlendTileSet(in, dir / "Out_tile.bin", options);
        ClearStopRequest();
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_EQ(result.allChosen, c.tiles == everyTile);
        if (c.tiles.size() == 2 && c.tiles[0] == 0) {
            EXPECT_EQ(result.notInSet, c.tiles);
        }
        EXPECT_EQ(FolderNames(dir.path()), INPUTS);
    }
}
