// Exporting a tile: a slot's image copied out to a tile file of its own.
#pragma once

#include "registry/tile_registry.h"

#include <cstdint>
#include <string>

enum class ExportResult {
    Exported,
    CannotRead,       // bad index, empty slot, or its image cannot be read
    CannotWrite,      // the destination cannot be replaced or written
    HoldsLoadedTiles, // the destination is a file that a loaded slot reads from
};

// Writes the tile's 32896-byte image to destination, replacing any file there.
// A destination that any loaded slot reads from (compared by file identity, so
// another spelling or a link of that file counts too) is refused: writing it
// would change the images of those slots. The image is read whole first; the
// copy is written under a temporary name beside the destination (created
// exclusively, so no file of the user's is overwritten), flushed, and
// renamed over it. On any result but Exported no file is left behind and an
// old destination file is as it was.
ExportResult ExportTileImage(const TileRegistry& registry, int32_t tile,
                             const std::string& destination);
