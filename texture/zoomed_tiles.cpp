#include "texture/zoomed_tiles.h"

std::vector<const ZoomedTile*> UseZoomedTiles(ZoomedTiles& /*cache*/,
                                              const TileRegistry& /*registry*/,
                                              const std::vector<ZoomedTileRequest>& requests) {
    return std::vector<const ZoomedTile*>(requests.size(), nullptr);
}

void ForgetZoomedTile(ZoomedTiles& /*cache*/, int32_t /*tile*/) {}

void ForgetZoomedTiles(ZoomedTiles& /*cache*/) {}
