/*
 * Judges a set's files by reading them, with a strict test and two loose ones. The strict one
 * counts the description's entries that have a chunk and compares the texture's size with the
 * offset for that count, so a cut texture fails. The loose ones look only at a file's start or its
 * whole entries.
 */
#include "tileset/set_whole.h"

#include "fileio/file_io.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"

#include <cstring>

int32_t DescribedImageCount(const std::string& description) {
    DescriptionBytes bytes;
    const FileHandle file = OpenRegularFile(description);
    if (!file || !ReadExact(file.get(), bytes.data(), bytes.size())) {
        return -1;
    }
    int32_t count = 0;
    for (int32_t r = 0; r < GROUP_COUNT; ++r) {
        const GroupRecord record = DecodeGroupRecord(bytes.data() + r * GROUP_RECORD_BYTES);
        for (const TileEntry& entry : record.entries) {
            // Entries are counted, not distinct chunks: two entries naming chunk 5 add two.
            count += entry.chunkIndex == NO_CHUNK ? 0 : 1;
        }
    }
    return count;
}

bool TextureFitsDescription(const std::string& texture, const std::string& description) {
    const int32_t count = DescribedImageCount(description);
    const int64_t size = ReadableFileSize(texture);
    return count >= 0 && size >= 0 && size == TileImageOffset(count);
}

bool LooksLikeTexture(const std::string& path) {
    int64_t size = -1;
    const FileHandle file = OpenRegularFile(path, &size);
    char magic[4] = {};
    return file && (size == 0 || (ReadExact(file.get(), magic, sizeof magic) &&
                                  std::memcmp(magic, "DDS ", sizeof magic) == 0));
}

bool LooksLikeDescription(const std::string& path) {
    int64_t size = -1;
    const FileHandle file = OpenRegularFile(path, &size);
    DescriptionBytes bytes;
    // The size is tested before the read, which must not run past the buffer.
    if (!file || size > static_cast<int64_t>(bytes.size()) ||
        !ReadExact(file.get(), bytes.data(), static_cast<size_t>(size))) {
        return false;
    }
    // A cut last entry is skipped: of 20 bytes, the entries at 0 and 8 are checked and the last 4
    // bytes ignored.
    for (int64_t at = 0; at + static_cast<int64_t>(TILE_ENTRY_BYTES) <= size;
         at += static_cast<int64_t>(TILE_ENTRY_BYTES)) {
        const TileEntry entry = DecodeTileEntry(bytes.data() + at);
        if (entry.chunkIndex < NO_CHUNK || entry.chunkIndex >= TILE_COUNT || entry.blockFlags < 1 ||
            entry.blockFlags > 3) {
            return false;
        }
    }
    return true;
}
