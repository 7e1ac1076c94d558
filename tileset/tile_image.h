// Tile image: one tile's texture, a complete 32896-byte DDS file (a 128-byte
// header followed by 4096 DXT1 blocks of 8 bytes). A single tile file holds one
// image; a tile texture file holds images back to back, image k at byte k * 32896.
//
// ReadTileImage is the one way the program reads a slot's image (saving and
// exporting both use it): it reads exactly that slot's 32896 bytes or fails.
// ClassifyBlocks tells which kinds of DXT1 block an image holds.
#pragma once

#include "fileio/file_io.h"
#include "registry/tile_registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

constexpr size_t TILE_IMAGE_BYTES = 32896;
constexpr size_t TILE_HEADER_BYTES = 128;
constexpr size_t TILE_BLOCK_COUNT = 4096;
constexpr size_t DXT1_BLOCK_BYTES = 8;
static_assert(TILE_HEADER_BYTES + TILE_BLOCK_COUNT * DXT1_BLOCK_BYTES == TILE_IMAGE_BYTES);

// Block flags. A block whose first colour is not less than its second (equal
// colours included) is of the "GE" kind, otherwise of the "LT" kind.
constexpr int32_t HAS_GE_BLOCK = 1;
constexpr int32_t HAS_LT_BLOCK = 2;
constexpr int32_t FLAGS_UNEXAMINED = 3; // written for a tile whose image was not read

// Byte offset of image chunkIndex in a tile texture file.
constexpr int64_t TileImageOffset(int32_t chunkIndex) {
    return static_cast<int64_t>(chunkIndex) * static_cast<int64_t>(TILE_IMAGE_BYTES);
}

// Reads the slot's image (TILE_IMAGE_BYTES bytes at TileImageOffset(chunkIndex)
// of slot.path) into image. False when the slot is empty, its path is not a
// regular file, cannot be opened or ends before the image does, or is stamped
// and the file at its path is another version than its stamp says; the
// buffer is then untouched (unless the read itself fails halfway, after the
// size check).
bool ReadTileImage(const TileSlot& slot, uint8_t* image);

// Keeps the last file read open, so that reading the slots of one set one
// after the other opens its texture file once rather than once per tile.
// Close it before anything renames or removes the files it may hold.
struct TileImageReader {
    std::string path;
    FileHandle file;       // null when path could not be opened
    int64_t size = 0;      // length of file
    FileStamp stamp;       // of file
    int64_t position = -1; // where the stream stands; -1 unknown
    void Close() { *this = TileImageReader{}; }
};

// ReadTileImage through reader.
bool ReadTileImage(TileImageReader& reader, const TileSlot& slot, uint8_t* image);

// HAS_GE_BLOCK, HAS_LT_BLOCK or both, never 0. Stops at the block that completes
// the pair; an image of one kind is scanned through all 4096 blocks.
int32_t ClassifyBlocks(const uint8_t* image);

// Which image a slot reads: file, chunk and, for a file of many, its version.
// Slots of equal keys read the same image.
using SlotImageKey = std::tuple<std::string, int32_t, bool, uint64_t, uint64_t, int64_t, int64_t>;
SlotImageKey ImageKeyOf(const TileSlot& slot);

// True when the slot is stamped and its file is no longer the version it was
// stamped with (replaced, rewritten or gone): its image cannot be read, and
// the user should hear why.
bool SlotFileChanged(const TileSlot& slot);
