// Saving a tile set: writes the registry out as the description file base + "bin"
// and the texture file base + "tex". Every active or test tile is read and its
// DXT1 blocks classified; active tiles with a block of the GE kind are written to
// the texture file in description-file order, and their slots re-pointed there.
//
// The save is all or nothing: both files are built under temporary names in the
// target folder (base + "tmp" for the texture, base + "bin.tmp" for the
// description), flushed, and then renamed over the old files, texture first.
// Only then are slots re-pointed. On failure the temporary files are removed,
// the old files and the registry stay as they were, and the result is false.
//
// Slots that the save does not write but that point into the texture file being
// replaced would afterwards read another tile's image; their images are copied
// to a scratch file of the program's own in the system temp folder first, and
// they are re-pointed there. RemoveScratchFiles deletes those files at exit.
#pragma once

#include "fileio/file_io.h"
#include "registry/tile_registry.h"

#include <cstddef>
#include <cstdio>
#include <string>

// Longest file name the save creates.
constexpr size_t SAVE_PATH_MAX = 255;

// How the save writes its bytes; tests pass one that fails on purpose.
using SaveWriteFunction = bool (*)(std::FILE* file, const void* buffer, size_t size);

// False, with nothing changed, when a name would exceed SAVE_PATH_MAX characters,
// a folder or a read-only file stands where an old file is to be replaced, or a
// file cannot be created, written, flushed or renamed. (Should the description
// file's rename fail after the texture file's succeeded, the slots are still
// re-pointed, since their old images are gone; the result is false.)
bool SaveTileSet(TileRegistry& registry, const std::string& basePath,
                 SaveWriteFunction write = WriteAll);

// Removes the scratch files that saves of this run have made. Called once at exit:
// slots may point into them until then.
void RemoveScratchFiles();
