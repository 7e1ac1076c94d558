#include "texture/zoomed_tiles.h"

#include "fileio/thread_start.h"
#include "texture/dxt1.h"
#include "texture/texture_test_support.h"
#include "texture/thumbnail.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

namespace {

using texture_test::Bytes;
using texture_test::HeaderFields;
using texture_test::MakeBlock;
using texture_test::MakeTileImage;
using tileset_test::Fill;
using tileset_test::TempDir;
using tileset_test::WriteBytes;

constexpr int SOLID[16] = {};

// Random blocks of both modes: some pixels are transparent, every pixel may
// differ from its neighbours.
Bytes RandomImage(uint32_t seed) {
    Bytes image = MakeTileImage(HeaderFields{}, MakeBlock(0, 0, SOLID));
    std::mt19937 random(seed);
    for (size_t i = TILE_HEADER_BYTES; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(random());
    }
    return image;
}

Bytes SolidImage(uint16_t colour) {
    return MakeTileImage(HeaderFields{}, MakeBlock(colour, 0, SOLID));
}

constexpr uint16_t RED_565 = 0xF800;
constexpr uint16_t BLUE_565 = 0x001F;
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t BLUE = 0xFF0000FF;

class ZoomedTilesTest : public testing::Test {
  protected:
    void SetUp() override { registry = std::make_unique<TileRegistry>(); }

    // The one picture for a request, or null.
    const ZoomedTile* Use(int32_t tile, int32_t width, int32_t height) {
        return UseZoomedTiles(cache, *registry, {{tile, width, height}}).front();
    }

    size_t Entries(int32_t tile) const {
        return cache.byTile.empty() ? 0 : cache.byTile[tile].size();
    }

    TempDir dir;
    std::unique_ptr<TileRegistry> registry;
    ZoomedTiles cache;
};

// A cell the image's size holds the decoded texture, transparent pixels
// included; any other size the area average of thumbnails.
TEST_F(ZoomedTilesTest, PicturesAreTheDecodedImageOrItsAverage) {
    const Bytes image = RandomImage(7);
    WriteBytes(dir / "t.dds", image);
    for (int32_t tile : {600, 601, 0}) {
        Fill(*registry, tile, dir / "t.dds", true, false);
    }
    std::vector<uint32_t> decoded(256 * 256);
    DecodeTileImage(image.data(), decoded.data());
    const struct {
        int32_t tile;
        int32_t width;
        int32_t height;
    } cases[] = {{600, 256, 256}, {601, 384, 384}, {0, 1365, 256}, {0, 43, 8}};
    std::vector<ZoomedTileRequest> requests;
    for (const auto& c : cases) {
        requests.push_back({c.tile, c.width, c.height});
    }
    const std::vector<const ZoomedTile*> pictures = UseZoomedTiles(cache, *registry, requests);
    ASSERT_EQ(pictures.size(), std::size(cases));
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto& c = cases[i];
        ASSERT_NE(pictures[i], nullptr) << c.width;
        EXPECT_TRUE(pictures[i]->readable);
        std::vector<uint32_t> expected(static_cast<size_t>(c.width) * c.height);
        if (c.width == 256 && c.height == 256) {
            expected = decoded;
        } else {
            MakeThumbnail(image.data(), c.width, c.height, expected.data());
        }
        EXPECT_EQ(pictures[i]->pixels, expected) << c.width << " x " << c.height;
    }
    EXPECT_TRUE(std::any_of(decoded.begin(), decoded.end(), [](uint32_t p) { return p == 0; }));
    EXPECT_EQ(Entries(0), 2u); // two sizes of one tile side by side
}

// The slot names another file or chunk, or is emptied: the old picture is
// never handed out again, though the tile and size are the same.
// Without threads to be had the pictures are made on fewer, down to the
// calling thread, and come out the same.
TEST_F(ZoomedTilesTest, WithoutThreadsMakesTheSamePictures) {
    const std::string texture = dir / "All_tile.tex";
    WriteBytes(texture,
               tileset_test::Concat({RandomImage(1), RandomImage(2), SolidImage(RED_565)}));
    std::vector<ZoomedTileRequest> requests;
    for (int32_t tile = 0; tile < TILE_COUNT; tile += 2) {
        Fill(*registry, tile, texture, true, false, tile % 4); // chunk 3 lies past the end
        requests.push_back({tile, 24 + tile % 5, 16 + tile % 3});
    }
    const std::vector<const ZoomedTile*> normal = UseZoomedTiles(cache, *registry, requests);
    for (const int starts : {0, 1}) {
        SCOPED_TRACE(starts == 0 ? "no thread starts" : "only the first thread starts");
        const ThreadStartLimit limit(starts);
        ZoomedTiles again;
        const std::vector<const ZoomedTile*> made = UseZoomedTiles(again, *registry, requests);
        ASSERT_EQ(made.size(), normal.size());
        int differ = 0;
        for (size_t i = 0; i < made.size(); ++i) {
            differ +=
                made[i]->readable != normal[i]->readable || made[i]->pixels != normal[i]->pixels;
        }
        EXPECT_EQ(differ, 0);
    }
}

TEST_F(ZoomedTilesTest, ASlotGivenAnotherImageNeverShowsTheOld) {
    WriteBytes(dir / "red.dds", SolidImage(RED_565));
    WriteBytes(dir / "blue.dds", SolidImage(BLUE_565));
    WriteBytes(dir / "set.tex", tileset_test::Concat({SolidImage(RED_565), SolidImage(BLUE_565)}));
    Fill(*registry, 700, dir / "red.dds", true, false);
    ASSERT_EQ(Use(700, 64, 64)->pixels.front(), RED);

    const struct {
        std::string path;
        int32_t chunk;
        uint32_t colour;
    } steps[] = {
        {dir / "blue.dds", 0, BLUE}, {dir / "set.tex", 0, RED}, {dir / "set.tex", 1, BLUE},
        {dir / "set.tex", 0, RED},   {dir / "red.dds", 0, RED},
    };
    for (const auto& step : steps) {
        registry->slots[700].path = step.path;
        registry->slots[700].chunkIndex = step.chunk;
        const ZoomedTile* picture = Use(700, 64, 64);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pixels.front(), step.colour) << step.path << " " << step.chunk;
        EXPECT_EQ(Entries(700), 1u);
    }
    // A save onto the set writes its texture file again under the same name,
    // and the slot reads the same chunk of the new version.
    registry->slots[700].path = dir / "set.tex";
    registry->slots[700].chunkIndex = 0;
    ASSERT_EQ(Use(700, 64, 64)->pixels.front(), RED);
    WriteBytes(dir / "set.new", tileset_test::Concat({SolidImage(BLUE_565), SolidImage(RED_565)}));
    std::filesystem::rename(dir / "set.new", dir / "set.tex");
    registry->slots[700].stamped = true;
    GetFileStamp(dir / "set.tex", registry->slots[700].stamp);
    EXPECT_EQ(Use(700, 64, 64)->pixels.front(), BLUE);
    EXPECT_EQ(Entries(700), 1u);
    registry->slots[700].path = dir / "red.dds";
    registry->slots[700].stamped = false;
    RemoveTile(*registry, 700);
    EXPECT_EQ(Use(700, 64, 64), nullptr);
    EXPECT_EQ(Use(TILE_COUNT, 64, 64), nullptr);
}

TEST_F(ZoomedTilesTest, AForgottenTileIsReadAgain) {
    WriteBytes(dir / "a.dds", SolidImage(RED_565));
    WriteBytes(dir / "b.dds", SolidImage(RED_565));
    Fill(*registry, 1, dir / "a.dds", true, false);
    Fill(*registry, 2, dir / "b.dds", true, false);
    UseZoomedTiles(cache, *registry, {{1, 32, 32}, {2, 32, 32}});
    EXPECT_EQ(cache.made, 2u);

    // Both files loaded again with new contents; only the forgotten tile shows it.
    WriteBytes(dir / "a.dds", SolidImage(BLUE_565));
    WriteBytes(dir / "b.dds", SolidImage(BLUE_565));
    ForgetZoomedTile(cache, 1);
    EXPECT_EQ(Use(1, 32, 32)->pixels.front(), BLUE);
    EXPECT_EQ(Use(2, 32, 32)->pixels.front(), RED);
    EXPECT_EQ(cache.made, 3u) << "only the forgotten tile was read again";
    ForgetZoomedTiles(cache);
    EXPECT_EQ(cache.bytes, 0u);
    EXPECT_EQ(Use(2, 32, 32)->pixels.front(), BLUE);
    EXPECT_EQ(cache.bytes, 32u * 32 * 4);
}

TEST_F(ZoomedTilesTest, UnreadableImagesAreRememberedAsSuch) {
    WriteBytes(dir / "short.dds", Bytes(TILE_IMAGE_BYTES - 1, 0));
    Fill(*registry, 3, dir / "short.dds", true, false);
    Fill(*registry, 4, dir / "missing.dds", true, false);
    for (const ZoomedTile* picture : UseZoomedTiles(cache, *registry, {{3, 64, 64}, {4, 64, 64}})) {
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->readable);
        EXPECT_TRUE(picture->pixels.empty());
    }
}

// Room for three pictures: the least recently used goes first, but never
// one asked for by the same call, however many that asks for.
TEST_F(ZoomedTilesTest, KeepsTheLimitDroppingTheLeastRecentlyUsed) {
    WriteBytes(dir / "t.dds", SolidImage(RED_565));
    for (int32_t tile = 0; tile < 12; ++tile) {
        Fill(*registry, tile, dir / "t.dds", true, false);
    }
    constexpr size_t PICTURE = 64 * 64 * 4;
    cache.limit = 3 * PICTURE;
    const auto held = [&] {
        std::vector<int32_t> tiles;
        for (int32_t tile = 0; tile < 12; ++tile) {
            if (Entries(tile) > 0) {
                tiles.push_back(tile);
            }
        }
        return tiles;
    };
    Use(0, 64, 64);
    Use(1, 64, 64);
    Use(2, 64, 64);
    Use(0, 64, 64); // 1 is now the oldest
    Use(3, 64, 64);
    EXPECT_EQ(held(), (std::vector<int32_t>{0, 2, 3}));
    Use(0, 32, 32); // a smaller picture of 0 fits beside the others but one
    EXPECT_EQ(held(), (std::vector<int32_t>{0, 3}));
    EXPECT_LE(cache.bytes, cache.limit);

    std::vector<ZoomedTileRequest> many;
    for (int32_t tile = 4; tile < 12; ++tile) {
        many.push_back({tile, 64, 64});
    }
    const std::vector<const ZoomedTile*> pictures = UseZoomedTiles(cache, *registry, many);
    for (const ZoomedTile* picture : pictures) {
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pixels.size(), 64u * 64);
        EXPECT_EQ(picture->pixels.front(), RED);
    }
    EXPECT_EQ(held(), (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(cache.bytes, 8 * PICTURE);
    Use(11, 64, 64); // the next call brings it back within the limit
    EXPECT_LE(cache.bytes, cache.limit);
    EXPECT_EQ(Entries(11), 1u);
}

} // namespace
