// Lossless turns of tile images: the blocks moved and their indices permuted
// must decode to exactly the turned pixels, match ImageMagick's own turns, and
// undo byte for byte.
#include "texture/tile_turn.h"

#include "texture/dxt1.h"
#include "texture/texture_test_support.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using texture_test::Bytes;
using texture_test::HaveImageMagick;
using texture_test::HeaderFields;

constexpr TileTurn ALL_TURNS[TILE_TURN_COUNT] = {
    TileTurn::None,     TileTurn::Turn90,   TileTurn::Turn180,   TileTurn::Turn270,
    TileTurn::MirrorLR, TileTurn::MirrorTB, TileTurn::Transpose, TileTurn::Transverse,
};

// Headers the turns meet: a square tile, a non-square one whose sides a turn
// exchanges, and one that is no tile DXT1 header (its blocks laid out as
// 256 x 256, its bytes never changed).
struct Shape {
    const char* name;
    HeaderFields fields;
};
const Shape SHAPES[] = {
    {"256x256", {}},
    {"512x128", {.width = 512, .height = 128}},
    {"not DXT1 512x128", {.width = 512, .height = 128, .fourCC = 0x35545844}}, // "DXT5"
};

// An image whose every block differs: random colours and indices, about half
// of the blocks four-colour and half three-colour with transparent pixels.
Bytes VariedImage(const HeaderFields& fields, uint32_t seed) {
    Bytes image = texture_test::MakeTileImage(fields, Bytes(8, 0));
    uint32_t random = seed;
    for (size_t i = TILE_HEADER_BYTES; i < image.size(); ++i) {
        random = random * 1664525u + 1013904223u;
        image[i] = static_cast<uint8_t>(random >> 24);
    }
    const BlockModeCounts counts = CountBlockModes(image.data());
    EXPECT_GT(counts.fourColour, 1000);
    EXPECT_GT(counts.threeColour, 1000);
    return image;
}

std::vector<uint32_t> Decoded(const Bytes& image) {
    std::vector<uint32_t> pixels(TILE_BLOCK_COUNT * 16);
    DecodeTileImage(image.data(), pixels.data());
    return pixels;
}

Bytes Turned(const Bytes& image, TileTurn turn) {
    Bytes out(TILE_IMAGE_BYTES);
    TurnTileImage(image.data(), turn, out.data());
    return out;
}

} // namespace

// Decoding the turned image gives the decoded image's pixels turned, for every
// turn; the header's sides are exchanged only for a tile DXT1 header and a
// turn that exchanges them, and nothing else in the header changes.
TEST(TileTurnTest, TurnedBlocksDecodeToTurnedPixels) {
    for (const Shape& shape : SHAPES) {
        const Bytes image = VariedImage(shape.fields, 7);
        const PictureSize size = TilePictureSize(ReadDdsHeader(image.data()));
        const std::vector<uint32_t> pixels = Decoded(image);
        for (TileTurn turn : ALL_TURNS) {
            SCOPED_TRACE(std::string(shape.name) + ", " + TileTurnName(turn));
            const Bytes turned = Turned(image, turn);

            Bytes header(image.begin(), image.begin() + TILE_HEADER_BYTES);
            const bool exchanged = ReadDdsHeader(image.data()).isTileDxt1 && TurnSwapsSides(turn);
            if (exchanged) {
                texture_test::PutUint32(header, 12, shape.fields.width);
                texture_test::PutUint32(header, 16, shape.fields.height);
            }
            EXPECT_TRUE(std::equal(header.begin(), header.end(), turned.begin()));
            const PictureSize turnedSize = TilePictureSize(ReadDdsHeader(turned.data()));
            EXPECT_EQ(turnedSize.width, exchanged ? size.height : size.width);

            std::vector<uint32_t> expected(pixels.size());
            TurnPixels(pixels.data(), size.width, size.height, turn, expected.data());
            EXPECT_TRUE(Decoded(turned) == expected);
        }
    }
}

// Turning by a turn and then by its inverse gives back the image byte for byte.
TEST(TileTurnTest, InverseTurnRestoresTheImage) {
    for (const Shape& shape : SHAPES) {
        const Bytes image = VariedImage(shape.fields, 11);
        for (TileTurn turn : ALL_TURNS) {
            SCOPED_TRACE(std::string(shape.name) + ", " + TileTurnName(turn));
            EXPECT_TRUE(Turned(Turned(image, turn), InverseTurn(turn)) == image);
            if (turn != TileTurn::None) {
                EXPECT_FALSE(Turned(image, turn) == image);
            }
        }
    }
}

namespace {} // namespace

// ImageMagick as an independent judge of which way each turn goes: its own
// rotations and mirrors of the decoded picture, pixel for pixel.
TEST(TileTurnTest, TurnsMatchImageMagick) {
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "no ImageMagick (convert) to call here";
    }
    struct Case {
        TileTurn turn;
        const char* operation;
    };
    const Case cases[] = {
        {TileTurn::Turn90, "-rotate 90"},      {TileTurn::Turn180, "-rotate 180"},
        {TileTurn::Turn270, "-rotate 270"},    {TileTurn::MirrorLR, "-flop"},
        {TileTurn::MirrorTB, "-flip"},         {TileTurn::Transpose, "-transpose"},
        {TileTurn::Transverse, "-transverse"},
    };
    tileset_test::TempDir dir;
    // Not square, so that a turn that mixes up width and height shows.
    const Bytes image = VariedImage(SHAPES[1].fields, 3);
    const std::vector<uint32_t> pixels = Decoded(image);
    Bytes rgba;
    for (uint32_t p : pixels) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                 static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24)});
    }
    const std::string in = dir / "in.rgba";
    tileset_test::WriteBytes(in, rgba);
    for (const Case& c : cases) {
        SCOPED_TRACE(TileTurnName(c.turn));
        const std::string out = dir / (std::string(TileTurnName(c.turn)) + ".rgba");
        const std::string command = "convert -size 512x128 -depth 8 'rgba:" + in + "' " +
                                    c.operation + " -depth 8 'rgba:" + out + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes theirs = tileset_test::ReadBytes(out);
        ASSERT_EQ(theirs.size(), rgba.size());

        const Bytes turned = Turned(image, c.turn);
        const PictureSize size = TilePictureSize(ReadDdsHeader(turned.data()));
        EXPECT_EQ(size.width, TurnSwapsSides(c.turn) ? 128 : 512);
        const std::vector<uint32_t> ours = Decoded(turned);
        int32_t differing = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const uint32_t p = ours[i];
            const uint8_t* q = &theirs[4 * i];
            differing += q[0] != (p >> 16 & 0xFF) || q[1] != (p >> 8 & 0xFF) ||
                                 q[2] != (p & 0xFF) || q[3] != p >> 24
                             ? 1
                             : 0;
        }
        EXPECT_EQ(differing, 0);
    }
}
