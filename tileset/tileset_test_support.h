// Fixtures for the tile set tests: generated tile images with chosen colour
// pairs, description files with chosen entries, a scratch folder per test and
// a comparison of registry states.
#pragma once

#include "grid/tile_groups.h"
#include "registry/tile_registry.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tileset_test {

using Bytes = std::vector<uint8_t>;

// A tile image whose every block has colours c0, c1 (stored little-endian);
// the header's unused fields and the pixel indices carry tag, so images tell
// apart. The header is the DXT1 one of a 256 x 256 picture, as pack wants of
// a tile file.
inline Bytes MakeImage(uint16_t c0, uint16_t c1, uint8_t tag) {
    Bytes image(TILE_IMAGE_BYTES, tag);
    const auto put = [&](size_t offset, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) {
            image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    put(0, 0x20534444);  // "DDS "
    put(4, 124);         // the header's size
    put(12, 256);        // height
    put(16, 256);        // width
    put(84, 0x31545844); // "DXT1"
    for (size_t i = 0; i < TILE_BLOCK_COUNT; ++i) {
        uint8_t* block = image.data() + TILE_HEADER_BYTES + i * DXT1_BLOCK_BYTES;
        block[0] = static_cast<uint8_t>(c0);
        block[1] = static_cast<uint8_t>(c0 >> 8);
        block[2] = static_cast<uint8_t>(c1);
        block[3] = static_cast<uint8_t>(c1 >> 8);
    }
    return image;
}

// Sets the colours of one block of an image.
inline void SetBlock(Bytes& image, size_t block, uint16_t c0, uint16_t c1) {
    uint8_t* at = image.data() + TILE_HEADER_BYTES + block * DXT1_BLOCK_BYTES;
    at[0] = static_cast<uint8_t>(c0);
    at[1] = static_cast<uint8_t>(c0 >> 8);
    at[2] = static_cast<uint8_t>(c1);
    at[3] = static_cast<uint8_t>(c1 >> 8);
}

// Images of each kind: equal colours count as GE.
inline Bytes GeImage(uint8_t tag) {
    return MakeImage(0x1234, 0x1234, tag);
}
inline Bytes LtImage(uint8_t tag) {
    return MakeImage(0x0001, 0xFFFF, tag);
}
inline Bytes MixedImage(uint8_t tag) {
    Bytes image = MakeImage(0x8000, 0x7FFF, tag);
    SetBlock(image, 1, 0x0000, 0x0001);
    return image;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The file's bytes; empty when it cannot be read.
inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    Bytes bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return in ? bytes : Bytes{};
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Byte offset of a tile's entry in a description file.
inline size_t EntryOffset(int32_t tile) {
    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        for (int32_t p = 0; p < GROUP_TILES; ++p) {
            if (TileGroupTable[r][p] == tile) {
                return r * GROUP_RECORD_BYTES + p * TILE_ENTRY_BYTES;
            }
        }
    }
    return DESCRIPTION_FILE_BYTES;
}

// A description file in which every entry is rest except those of the listed
// tiles.
inline Bytes MakeDescription(const std::vector<std::pair<int32_t, TileEntry>>& entries,
                             TileEntry rest = TileEntry{}) {
    Bytes bytes(DESCRIPTION_FILE_BYTES);
    for (size_t at = 0; at < bytes.size(); at += TILE_ENTRY_BYTES) {
        EncodeTileEntry(rest, bytes.data() + at);
    }
    for (const auto& [tile, entry] : entries) {
        EncodeTileEntry(entry, bytes.data() + EntryOffset(tile));
    }
    return bytes;
}

inline TileEntry EntryOf(const Bytes& description, int32_t tile) {
    return DecodeTileEntry(description.data() + EntryOffset(tile));
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("velmora-tileset-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Full path of a name inside the folder, as the program's narrow strings.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Fills an empty slot the way registration does.
inline void Fill(TileRegistry& registry, int32_t tile, const std::string& path, bool active,
                 bool test, int32_t chunkIndex = 0) {
    TileSlot& slot = registry.slots[tile];
    ASSERT_FALSE(slot.loaded());
    slot.path = path;
    slot.chunkIndex = chunkIndex;
    slot.active = active;
    slot.test = test;
    ++registry.loadedCount;
    registry.activeCount += active ? 1 : 0;
}

inline ::testing::AssertionResult SameRegistry(const TileRegistry& a, const TileRegistry& b) {
    for (int32_t t = 0; t < TILE_COUNT; ++t) {
        const TileSlot& x = a.slots[t];
        const TileSlot& y = b.slots[t];
        if (x != y) {
            return ::testing::AssertionFailure()
                   << "tile " << t << ": (" << x.path << ", " << x.chunkIndex << ", " << x.active
                   << ", " << x.test << ") vs (" << y.path << ", " << y.chunkIndex << ", "
                   << y.active << ", " << y.test << ")"
                   << (x.stamp != y.stamp ? " stamped otherwise" : "");
        }
    }
    if (a.loadedCount != b.loadedCount || a.activeCount != b.activeCount ||
        a.tileSetName != b.tileSetName) {
        return ::testing::AssertionFailure()
               << "counts " << a.loadedCount << "/" << a.activeCount << " vs " << b.loadedCount
               << "/" << b.activeCount << ", names " << a.tileSetName << " vs " << b.tileSetName;
    }
    return ::testing::AssertionSuccess();
}

// The slot's image, or nothing when it cannot be read.
inline Bytes SlotImage(const TileSlot& slot) {
    Bytes image(TILE_IMAGE_BYTES);
    return ReadTileImage(slot, image.data()) ? image : Bytes{};
}

} // namespace tileset_test
