// Tile images scaled to the size of their cells on the zoomed map: a cache
// that the zoomed map view draws from. An entry is keyed by the tile, the
// slot's file and chunk and the size it was made for, so it never hands out a
// picture of a file the slot no longer names nor one of another size.
//
// Pixels are 0xAARRGGBB, alpha not premultiplied, row by row. A picture the
// size of the image is the decoded image itself; any other size is the image
// area-averaged (see thumbnail.h), which upscales to blocks of the texture's
// pixels.
//
// The cache holds at most ZOOMED_TILES_LIMIT bytes of pixels, dropping the
// least recently used entries first, but never one asked for by the call that
// is making room.
#pragma once

#include "grid/tile_grid.h"
#include "registry/tile_registry.h"
#include "texture/thumbnail.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t ZOOMED_TILES_LIMIT = size_t{64} << 20;

struct ZoomedTile {
    std::string path; // the slot's file when made
    int32_t chunkIndex = 0;
    bool stamped = false; // and which version of a file of many (TileSlot::stamp)
    FileStamp stamp;
    int32_t width = 0;
    int32_t height = 0;
    bool readable = false;        // the image was read; pixels hold it scaled
    std::vector<uint32_t> pixels; // width x height when readable, else empty
    uint64_t lastUse = 0;
};

struct ZoomedTiles {
    std::vector<std::vector<ZoomedTile>> byTile; // TILE_COUNT lists once used
    size_t bytes = 0;                            // pixels held, in bytes
    size_t limit = ZOOMED_TILES_LIMIT;           // of bytes; the tests set less
    uint64_t clock = 0;                          // counts calls, for the least recently used
    uint64_t made = 0;                           // pictures made, ever: which calls read images
    std::vector<ThumbnailPlans> plans;           // one list per reading thread
};

// One tile's picture at one size.
struct ZoomedTileRequest {
    int32_t tile = NO_TILE;
    int32_t width = 0;
    int32_t height = 0;
};

// The pictures for requests, one per request in their order: made where
// missing (the images read several at once, each once), then room made.
// Null for an empty slot or an invalid tile. The pointers hold until the
// cache is next changed.
std::vector<const ZoomedTile*> UseZoomedTiles(ZoomedTiles& cache, const TileRegistry& registry,
                                              const std::vector<ZoomedTileRequest>& requests);

// Drops the tile's pictures (its file was loaded again), or all pictures.
void ForgetZoomedTile(ZoomedTiles& cache, int32_t tile);
void ForgetZoomedTiles(ZoomedTiles& cache);
