// Shared by the tests of repair: a tile set made at test time from a picture
// with texture everywhere, 8 x 4 tiles of the equator's rows of 64 at full
// resolution (a tile is the picture's pixels, encoded), and the faults an
// image editor plants in it: a tile turned or mirrored, two tiles exchanged.
#pragma once

#include "planet/make_tile_set.h"
#include "planet/seam_check.h"
#include "registry/tile_registry.h"
#include "texture/dxt1.h"
#include "texture/dxt1_encode.h"
#include "texture/tile_turn.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_names.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace repair_test {

using Bytes = std::vector<uint8_t>;

// The block of tiles: longitudes 0 .. 45, latitudes 0 .. 22.5, rows 12 to 15,
// eight tiles a row.
constexpr int32_t BLOCK_COLUMNS = 8;
constexpr int32_t BLOCK_ROWS = 4;
constexpr int32_t BLOCK_TILES = BLOCK_COLUMNS * BLOCK_ROWS;
constexpr int32_t FIRST_ROW_TILE[BLOCK_ROWS] = {504, 568, 632, 696};

// The tile of the block at column c (west to east) and row r (north to south).
constexpr int32_t BlockTile(int32_t c, int32_t r) {
    return FIRST_ROW_TILE[r] + c;
}

// Smooth values along one axis: a few waves of random length and phase, so
// that the picture repeats nowhere and no tile fits another's place.
inline std::vector<float> Waves(int32_t length, uint32_t seed) {
    uint32_t random = seed * 2654435761u + 17;
    const auto next = [&] {
        random = random * 1664525u + 1013904223u;
        return (random >> 8) / 16777216.0;
    };
    std::vector<float> values(static_cast<size_t>(length), 0.0f);
    for (int wave = 0; wave < 4; ++wave) {
        const double wavelength = 40 + 260 * next();
        const double phase = 6.283185307 * next();
        const double amplitude = 10 + 10 * next();
        for (int32_t i = 0; i < length; ++i) {
            values[static_cast<size_t>(i)] +=
                static_cast<float>(amplitude * std::sin(6.283185307 * i / wavelength + phase));
        }
    }
    return values;
}

// The block's picture, 2048 x 1024: waves along four directions per
// channel, and a sparse scatter of transparent pixels, so that the set holds
// three-colour blocks as well.
inline std::vector<uint32_t> TexturedPicture() {
    constexpr int32_t WIDTH = BLOCK_COLUMNS * 256;
    constexpr int32_t HEIGHT = BLOCK_ROWS * 256;
    std::vector<uint32_t> picture(static_cast<size_t>(WIDTH) * HEIGHT, 0xFF000000);
    for (uint32_t c = 0; c < 3; ++c) {
        const std::vector<float> alongX = Waves(WIDTH, 4 * c + 1);
        const std::vector<float> alongY = Waves(HEIGHT, 4 * c + 2);
        const std::vector<float> down = Waves(WIDTH + 2 * HEIGHT, 4 * c + 3);
        const std::vector<float> up = Waves(WIDTH + 2 * HEIGHT, 4 * c + 4);
        for (int32_t y = 0; y < HEIGHT; ++y) {
            // Raw pointers: the debug build's checked indexing is slow.
            uint32_t* row = picture.data() + static_cast<size_t>(y) * WIDTH;
            const float base = 128 + alongY[static_cast<size_t>(y)];
            const float* x0 = alongX.data();
            const float* x1 = down.data() + 2 * y;
            const float* x2 = up.data() + 2 * y + WIDTH - 1;
            for (int32_t x = 0; x < WIDTH; ++x) {
                const float v = std::clamp(base + x0[x] + x1[x] + x2[-x], 0.0f, 255.0f);
                row[x] |= static_cast<uint32_t>(v) << (16 - 8 * c);
            }
        }
    }
    for (size_t i = 0; i < picture.size(); i += 4999) {
        picture[i] = 0;
    }
    return picture;
}

// Makes the block's set at description (ending in "_tile.bin") as make
// does, every tile the picture's pixels at full resolution.
inline void MakeTexturedSet(const std::string& description) {
    auto picture = std::make_shared<std::vector<uint32_t>>(TexturedPicture());
    auto next = std::make_shared<size_t>(0);
    PictureRows rows;
    rows.width = BLOCK_COLUMNS * 256;
    rows.height = BLOCK_ROWS * 256;
    rows.read = [picture, next, width = rows.width](int32_t count, uint32_t* pixels, std::string&) {
        const size_t values = static_cast<size_t>(count) * width;
        std::copy_n(picture->begin() + static_cast<std::ptrdiff_t>(*next), values, pixels);
        *next += values;
        return true;
    };
    MakeOptions options;
    options.haveBounds = true;
    options.bounds = {0, 0, 45, 22.5};
    const MakeResult made = MakeTileSetFromRows(rows, description, options);
    ASSERT_EQ(made.status, MakeStatus::Made) << made.message;
    ASSERT_EQ(made.made, BLOCK_TILES);
}

// Where each tile's image lies in the set's texture file.
inline std::vector<int32_t> ChunksOf(const std::string& description, const std::string& texture) {
    auto registry = std::make_unique<TileRegistry>();
    LoadTileSet(*registry, description, texture);
    std::vector<int32_t> chunks(TILE_COUNT, -1);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (registry->slots[static_cast<size_t>(tile)].loaded()) {
            chunks[static_cast<size_t>(tile)] =
                registry->slots[static_cast<size_t>(tile)].chunkIndex;
        }
    }
    return chunks;
}

inline Bytes ImageAt(const Bytes& texture, int32_t chunk) {
    const auto at = texture.begin() + static_cast<std::ptrdiff_t>(TileImageOffset(chunk));
    return Bytes(at, at + static_cast<std::ptrdiff_t>(TILE_IMAGE_BYTES));
}

inline void PutImage(Bytes& texture, int32_t chunk, const Bytes& image) {
    std::copy(image.begin(), image.end(),
              texture.begin() + static_cast<std::ptrdiff_t>(TileImageOffset(chunk)));
}

// The faults of an image editor, planted in a texture file's bytes: a tile
// saved turned (so that turning it by `turn` puts it right), two tiles'
// images exchanged.
struct Fault {
    int32_t tile = -1;
    TileTurn turn = TileTurn::None; // the turn that puts the tile right
    int32_t other = -1;             // the tile exchanged with, or -1
};

inline void Plant(Bytes& texture, const std::vector<int32_t>& chunks, const Fault& fault) {
    const int32_t chunk = chunks[static_cast<size_t>(fault.tile)];
    if (fault.other >= 0) {
        const int32_t otherChunk = chunks[static_cast<size_t>(fault.other)];
        const Bytes a = ImageAt(texture, chunk);
        PutImage(texture, chunk, ImageAt(texture, otherChunk));
        PutImage(texture, otherChunk, a);
        return;
    }
    Bytes turned(TILE_IMAGE_BYTES);
    TurnTileImage(ImageAt(texture, chunk).data(), InverseTurn(fault.turn), turned.data());
    PutImage(texture, chunk, turned);
}

// A tile from another source: each channel c (R, G, B) of its opaque pixels
// taken to gain[c] * 255 * (v / 255)^gamma[c] + offset[c], then encoded again.
struct Recolour {
    std::array<double, 3> gain{1, 1, 1};
    std::array<double, 3> offset{0, 0, 0};
    std::array<double, 3> gamma{1, 1, 1};
};

inline Bytes Recoloured(const uint8_t* image, const Recolour& recolour) {
    std::vector<uint32_t> pixels(static_cast<size_t>(TILE_PICTURE_SIDE) * TILE_PICTURE_SIDE);
    DecodeTileImage(image, pixels.data());
    for (uint32_t& pixel : pixels) {
        uint32_t out = pixel & 0xFF000000;
        for (size_t c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * static_cast<int>(c);
            const double v = std::pow(((pixel >> shift) & 0xFF) / 255.0, recolour.gamma[c]);
            const double to = recolour.gain[c] * 255 * v + recolour.offset[c];
            out |= static_cast<uint32_t>(std::lround(std::clamp(to, 0.0, 255.0))) << shift;
        }
        pixel = out;
    }
    Bytes recoloured(TILE_IMAGE_BYTES);
    EncodeTileImage(pixels.data(), recoloured.data());
    return recoloured;
}

// The unplanted set, made once for every test of the program.
struct BaseSet {
    tileset_test::TempDir dir;
    Bytes description;
    Bytes texture;
    std::vector<int32_t> chunks;
};

inline const BaseSet& Base() {
    static const std::unique_ptr<BaseSet> base = [] {
        auto set = std::make_unique<BaseSet>();
        MakeTexturedSet(set->dir / "Base_tile.bin");
        set->description = tileset_test::ReadBytes(set->dir / "Base_tile.bin");
        set->texture = tileset_test::ReadBytes(set->dir / "Base_tile.tex");
        set->chunks = ChunksOf(set->dir / "Base_tile.bin", set->dir / "Base_tile.tex");
        return set;
    }();
    return *base;
}

// Writes the base set with the faults planted as In_tile.bin in dir; its path.
inline std::string WritePlanted(const tileset_test::TempDir& dir,
                                const std::vector<Fault>& faults) {
    const BaseSet& base = Base();
    Bytes texture = base.texture;
    for (const Fault& fault : faults) {
        Plant(texture, base.chunks, fault);
    }
    tileset_test::WriteBytes(dir / "In_tile.bin", base.description);
    tileset_test::WriteBytes(dir / "In_tile.tex", texture);
    return dir / "In_tile.bin";
}

// Replaces a tile's image in the set dir/In_tile.bin.
inline void PutTile(const tileset_test::TempDir& dir, int32_t tile, const Bytes& image) {
    Bytes texture = tileset_test::ReadBytes(dir / "In_tile.tex");
    PutImage(texture, Base().chunks[static_cast<size_t>(tile)], image);
    tileset_test::WriteBytes(dir / "In_tile.tex", texture);
}

// How many seams of the set a check finds bad.
inline int32_t BadSeams(const std::string& description) {
    auto registry = std::make_unique<TileRegistry>();
    LoadTileSet(*registry, description, TexturePathFor(description));
    const SeamCheck check = CheckSeams(*registry);
    return static_cast<int32_t>(std::count_if(check.seams.begin(), check.seams.end(),
                                              [](const SeamScore& seam) { return seam.bad; }));
}

} // namespace repair_test
