#include "tileset/tile_set_load.h"

#include "fileio/file_io.h"
#include "tileset/set_commit.h"
#include "tileset/tile_description.h"

int32_t LoadTileSet(TileRegistry& registry, const std::string& descriptionPath,
                    const std::string& texturePath) {
    // An empty path would make "loaded" slots that look empty.
    if (texturePath.empty()) {
        return 0;
    }
    DescriptionBytes bytes;
    FileStamp textureStamp;
    // Only a regular file: a FIFO would block the open, and a device such as
    // /dev/zero would read as a full set.
    const auto readDescription = [&] {
        const FileHandle file = OpenRegularFile(descriptionPath);
        return file && ReadExact(file.get(), bytes.data(), bytes.size());
    };
    if (!ReadSetConsistently(descriptionPath, texturePath, readDescription, textureStamp)) {
        return 0;
    }
    // The stored chunk index only tells present from absent: the images of a
    // set lie in the texture file in the order of their entries.
    int32_t loaded = 0;
    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        const GroupRecord record = DecodeGroupRecord(bytes.data() + r * GROUP_RECORD_BYTES);
        for (int32_t p = 0; p < GROUP_TILES; ++p) {
            if (record.entries[p].chunkIndex == NO_CHUNK) {
                continue;
            }
            TileSlot& slot = registry.slots[TileGroupTable[r][p]];
            if (!slot.loaded()) {
                ++registry.loadedCount;
            }
            if (!slot.active) {
                ++registry.activeCount;
            }
            slot.path = texturePath;
            slot.chunkIndex = loaded++;
            slot.active = true;
            slot.stamped = true;
            slot.stamp = textureStamp;
        }
    }
    return loaded;
}
