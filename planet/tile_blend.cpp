// A stand-in until the real blend lands: every chosen readable tile comes back
// as it is, each its own region.
#include "planet/tile_blend.h"

#include "fileio/stop_request.h"
#include "tileset/tile_image.h"

#include <algorithm>

TileBlend BlendTiles(const TileRegistry& registry, const std::vector<int32_t>& chosen,
                     const ProgressFunction& progress) {
    TileBlend blend;
    std::vector<int32_t> tiles = chosen;
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    int64_t done = 0;
    for (int32_t tile : tiles) {
        if (StopRequested()) {
            blend.tiles.clear();
            blend.stopped = true;
            return blend;
        }
        if (tile < 0 || tile >= TILE_COUNT || !registry.slots[static_cast<size_t>(tile)].loaded()) {
            continue;
        }
        BlendedTile blended{tile, std::vector<uint8_t>(TILE_IMAGE_BYTES)};
        if (!ReadTileImage(registry.slots[static_cast<size_t>(tile)], blended.image.data())) {
            blend.unreadable.push_back(tile);
            continue;
        }
        blend.tiles.push_back(std::move(blended));
        ++blend.regions;
        ReportProgress(progress, ++done, static_cast<int64_t>(tiles.size()));
    }
    return blend;
}
