// The files that fuzz_journal recovers from, shared with the seed writer so
// that seed journals know them by their true identities: an old set of two
// tiles and a new one of three, laid out by the first byte of an input as a
// commit cut short may leave them, the rest of the input being the journal.
#pragma once

#include "tileset/tile_description.h"
#include "tileset/tile_image.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace journal_scene {

using Bytes = std::vector<uint8_t>;

// Which files stand where: bits of the input's first byte.
constexpr uint8_t TEXTURE = 1;         // <set>_tile.tex
constexpr uint8_t TEXTURE_IS_NEW = 2;  // ... holding the new texture, else the old
constexpr uint8_t OLD_ASIDE = 4;       // <set>_tile.otx: the old texture
constexpr uint8_t NEW_TEXTURE = 8;     // <set>_tile.ntx: the new texture
constexpr uint8_t NEW_DESCRIPTION = 16; // <set>_tile.nbn: the new description
constexpr uint8_t DESCRIPTION_IS_NEW = 32; // <set>_tile.bin holds the new description
constexpr uint8_t NEXT_JOURNAL = 64;   // <set>_tile.njl: the journal again, cut in half

inline Bytes Image(uint8_t tag) {
    Bytes image(TILE_IMAGE_BYTES, tag);
    const uint8_t header[] = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), image.begin());
    return image;
}

inline Bytes Texture(int32_t tiles, uint8_t firstTag) {
    Bytes texture;
    for (int32_t i = 0; i < tiles; ++i) {
        const Bytes image = Image(static_cast<uint8_t>(firstTag + i));
        texture.insert(texture.end(), image.begin(), image.end());
    }
    return texture;
}

inline Bytes Description(int32_t tiles) {
    Bytes bytes(DESCRIPTION_FILE_BYTES);
    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        GroupRecord record;
        for (int32_t p = 0; p < GROUP_TILES; ++p) {
            const int32_t tile = TileGroupTable[r][p];
            if (tile < tiles) {
                record.entries[p] = {tile, HAS_GE_BLOCK};
            }
        }
        EncodeGroupRecord(record, bytes.data() + r * GROUP_RECORD_BYTES);
    }
    return bytes;
}

inline const Bytes& OldDescription() {
    static const Bytes bytes = Description(2);
    return bytes;
}
inline const Bytes& OldTexture() {
    static const Bytes bytes = Texture(2, 10);
    return bytes;
}
inline const Bytes& NewDescription() {
    static const Bytes bytes = Description(3);
    return bytes;
}
inline const Bytes& NewTexture() {
    static const Bytes bytes = Texture(3, 20);
    return bytes;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Lays out the scene's files under base ("<folder>/X_tile."), the journal
// (when not empty) included.
inline void LayOut(const std::string& base, uint8_t scene, const Bytes& journal) {
    WriteFile(base + "bin",
              (scene & DESCRIPTION_IS_NEW) != 0 ? NewDescription() : OldDescription());
    if ((scene & TEXTURE) != 0) {
        WriteFile(base + "tex", (scene & TEXTURE_IS_NEW) != 0 ? NewTexture() : OldTexture());
    }
    if ((scene & OLD_ASIDE) != 0) {
        WriteFile(base + "otx", OldTexture());
    }
    if ((scene & NEW_TEXTURE) != 0) {
        WriteFile(base + "ntx", NewTexture());
    }
    if ((scene & NEW_DESCRIPTION) != 0) {
        WriteFile(base + "nbn", NewDescription());
    }
    if (!journal.empty()) {
        WriteFile(base + "jnl", journal);
    }
    if ((scene & NEXT_JOURNAL) != 0) {
        WriteFile(base + "njl", Bytes(journal.begin(), journal.begin() + journal.size() / 2));
    }
}

} // namespace journal_scene
