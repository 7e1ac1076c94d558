// Loading a tile set: points the registry's slots at the images of a tile set.
// The description file is read and checked whole before the registry is touched;
// the texture file is not opened (a missing or short one shows only when an
// image is read through ReadTileImage). The slots are stamped with the version
// of the texture file that goes with the description read (a commit of the
// set that renames while they are read is waited for, and they are read
// again), so that a texture file replaced later is never read for them.
#pragma once

#include "registry/tile_registry.h"

#include <cstdint>
#include <string>

// For every present entry (chunk index other than exactly NO_CHUNK) in file
// order, the tile's slot gets path texturePath, chunk index 0, 1, 2, ... in that
// order, and becomes active; its test flag stays. Tiles the set does not hold
// keep their slots. Returns the number of slots pointed into the texture file:
// 0, with the registry untouched, when the description file is not a regular
// file (a folder, FIFO or device is never read, nor waited for), cannot be
// opened, is shorter than a description file or holds no present entry, or
// when texturePath is empty. Bytes after the first 11648 are ignored.
int32_t LoadTileSet(TileRegistry& registry, const std::string& descriptionPath,
                    const std::string& texturePath);
