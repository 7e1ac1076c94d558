#include "tileset/tile_image.h"

#include "fileio/file_io.h"

bool ReadTileImage(const TileSlot& slot, uint8_t* image) {
    if (!slot.loaded() || slot.chunkIndex < 0) {
        return false;
    }
    // A folder opens for reading on some systems; it is never a tile image.
    if (!IsRegularFile(slot.path)) {
        return false;
    }
    const FileHandle file = OpenBinaryFile(slot.path, "rb");
    if (!file) {
        return false;
    }
    // Check the length first, so that a file that ends early leaves the
    // caller's buffer as it was instead of half overwritten.
    const int64_t offset = TileImageOffset(slot.chunkIndex);
    const int64_t size = FileSize(file.get());
    if (size < 0 || size - offset < static_cast<int64_t>(TILE_IMAGE_BYTES)) {
        return false;
    }
    return SeekTo(file.get(), offset) && ReadExact(file.get(), image, TILE_IMAGE_BYTES);
}

int32_t ClassifyBlocks(const uint8_t* image) {
    int32_t flags = 0;
    const uint8_t* block = image + TILE_HEADER_BYTES;
    for (size_t i = 0; i < TILE_BLOCK_COUNT; ++i, block += DXT1_BLOCK_BYTES) {
        const uint32_t colour0 = static_cast<uint32_t>(block[0] | (block[1] << 8));
        const uint32_t colour1 = static_cast<uint32_t>(block[2] | (block[3] << 8));
        flags |= colour0 >= colour1 ? HAS_GE_BLOCK : HAS_LT_BLOCK;
        if (flags == (HAS_GE_BLOCK | HAS_LT_BLOCK)) {
            break;
        }
    }
    return flags;
}
