#include "tileset/tile_image.h"

#include "fileio/file_io.h"
#include "fileio/little_endian.h"

#include <cstdio>

bool ReadTileImage(const TileSlot& slot, uint8_t* image) {
    TileImageReader reader;
    return ReadTileImage(reader, slot, image);
}

bool ReadTileImage(TileImageReader& reader, const TileSlot& slot, uint8_t* image) {
    if (!slot.loaded() || slot.chunkIndex < 0) {
        return false;
    }
    if (slot.path != reader.path) {
        reader.Close();
        reader.path = slot.path;
        // Folders, FIFOs and devices are never tile images.
        reader.file = OpenRegularFile(slot.path, &reader.size);
        // Whole images only: read straight into the caller's buffer, one
        // system call each, with no stream buffer to fill and copy out.
        if (reader.file) {
            std::setvbuf(reader.file.get(), nullptr, _IONBF, 0);
            GetOpenFileStamp(reader.file.get(), reader.stamp);
        }
        reader.position = 0;
    }
    // Another version of a file of many holds other images at the chunk.
    if (!reader.file || (slot.stamped && slot.stamp != reader.stamp)) {
        return false;
    }
    // Check the length first, so that a file that ends early leaves the
    // caller's buffer as it was instead of half overwritten.
    const int64_t offset = TileImageOffset(slot.chunkIndex);
    if (reader.size < 0 || reader.size - offset < static_cast<int64_t>(TILE_IMAGE_BYTES)) {
        return false;
    }
    // The chunks of a set are read in file order: most reads need no seek.
    if (reader.position != offset && !SeekTo(reader.file.get(), offset)) {
        reader.position = -1;
        return false;
    }
    if (!ReadExact(reader.file.get(), image, TILE_IMAGE_BYTES)) {
        reader.position = -1;
        return false;
    }
    reader.position = offset + static_cast<int64_t>(TILE_IMAGE_BYTES);
    return true;
}

int32_t ClassifyBlocks(const uint8_t* image) {
    int32_t flags = 0;
    const uint8_t* block = image + TILE_HEADER_BYTES;
    for (size_t i = 0; i < TILE_BLOCK_COUNT; ++i, block += DXT1_BLOCK_BYTES) {
        const uint32_t colour0 = ReadLittleUint16(block);
        const uint32_t colour1 = ReadLittleUint16(block + 2);
        flags |= colour0 >= colour1 ? HAS_GE_BLOCK : HAS_LT_BLOCK;
        if (flags == (HAS_GE_BLOCK | HAS_LT_BLOCK)) {
            break;
        }
    }
    return flags;
}

bool SlotFileChanged(const TileSlot& slot) {
    FileStamp now;
    GetFileStamp(slot.path, now);
    return slot.loaded() && slot.stamped && now != slot.stamp;
}

SlotImageKey ImageKeyOf(const TileSlot& slot) {
    return {slot.path,           slot.chunkIndex, slot.stamped,       slot.stamp.id.device,
            slot.stamp.id.index, slot.stamp.size, slot.stamp.modified};
}
