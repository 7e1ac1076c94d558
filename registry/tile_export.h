// Exporting a tile: a slot's image copied out to a tile file of its own.
#pragma once

#include "registry/tile_registry.h"

#include <string>

// Writes the slot's 32896-byte image to destination, replacing any file there.
// The image is read whole first; the copy is written under a temporary name
// beside the destination, flushed, and renamed over it. False, with no file
// left behind and an old destination file as it was, when the slot's image
// cannot be read or the destination cannot be written.
bool ExportTileImage(const TileSlot& slot, const std::string& destination);
