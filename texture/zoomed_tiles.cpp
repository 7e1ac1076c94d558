#include "texture/zoomed_tiles.h"

#include "fileio/thread_start.h"
#include "texture/dxt1.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <thread>
#include <tuple>

namespace {

// A worker keeps the plans of the sizes it met; past this many (a few zoom
// levels and DPIs) it starts again rather than hold every size ever seen.
constexpr size_t PLANS_KEPT = 24;
// Fewer tiles than this each are not worth another thread.
constexpr size_t TILES_PER_WORKER = 4;

size_t PictureBytes(const ZoomedTile& entry) {
    return entry.pixels.size() * sizeof(uint32_t);
}

// A picture made from the image the slot names now: same file, version and chunk.
bool SameImage(const ZoomedTile& entry, const TileSlot& slot) {
    return entry.path == slot.path && entry.chunkIndex == slot.chunkIndex &&
           entry.stamped == slot.stamped && entry.stamp == slot.stamp;
}

bool Matches(const ZoomedTile& entry, const TileSlot& slot, int32_t width, int32_t height) {
    return SameImage(entry, slot) && entry.width == width && entry.height == height;
}

void MakePicture(ZoomedTile& entry, const TileSlot& slot, TileImageReader& reader,
                 ThumbnailPlans& plans, uint8_t* image) {
    entry.readable = ReadTileImage(reader, slot, image);
    if (!entry.readable) {
        return;
    }
    entry.pixels.resize(static_cast<size_t>(entry.width) * entry.height);
    const PictureSize picture = TilePictureSize(ReadDdsHeader(image));
    if (picture.width == entry.width && picture.height == entry.height) {
        // The texture's own pixels, as the decoder gives them.
        DecodeTileImage(image, entry.pixels.data());
    } else {
        MakeThumbnail(image, PlanFor(plans, picture, entry.width, entry.height),
                      entry.pixels.data());
    }
}

struct Missing {
    int32_t tile;
    size_t index; // in cache.byTile[tile]
};

// Makes the missing pictures, the work shared among a handful of threads in
// runs of the file's order; each has its own reader, buffer and plans and
// writes only its own entries.
void MakePictures(ZoomedTiles& cache, const TileRegistry& registry, std::vector<Missing>& missing) {
    std::sort(missing.begin(), missing.end(), [&](const Missing& a, const Missing& b) {
        const TileSlot& x = registry.slots[a.tile];
        const TileSlot& y = registry.slots[b.tile];
        return std::tie(x.path, x.chunkIndex, a.tile, a.index) <
               std::tie(y.path, y.chunkIndex, b.tile, b.index);
    });
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t shared = std::min(workers, std::max<size_t>(1, missing.size() / TILES_PER_WORKER));
    if (cache.plans.size() < shared) {
        cache.plans.resize(shared);
    }
    const auto make = [&](size_t worker, size_t begin, size_t end) {
        std::vector<uint8_t> image(TILE_IMAGE_BYTES);
        TileImageReader reader;
        ThumbnailPlans& plans = cache.plans[worker];
        if (plans.size() > PLANS_KEPT) {
            plans.clear();
        }
        for (size_t i = begin; i < end; ++i) {
            MakePicture(cache.byTile[missing[i].tile][missing[i].index],
                        registry.slots[missing[i].tile], reader, plans, image.data());
        }
    };
    // Worker w makes its share, this thread the last one and the shares of
    // those that found no thread.
    const auto share = [&](size_t w) { return missing.size() * w / shared; };
    std::vector<std::thread> threads;
    const size_t started =
        StartThreads(threads, shared - 1, [&](size_t i) { make(i + 1, share(i), share(i + 1)); });
    make(0, share(started), missing.size());
    JoinThreads(threads);
}

// Drops the least recently used pictures not used by this call until the
// rest fit the limit.
void MakeRoom(ZoomedTiles& cache) {
    if (cache.bytes <= cache.limit) {
        return;
    }
    struct Candidate {
        uint64_t lastUse;
        int32_t tile;
        size_t index;
    };
    std::vector<Candidate> candidates;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const std::vector<ZoomedTile>& entries = cache.byTile[tile];
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].lastUse != cache.clock) {
                candidates.push_back({entries[i].lastUse, tile, i});
            }
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.lastUse < b.lastUse; });
    std::vector<bool> touched(TILE_COUNT, false);
    for (const Candidate& c : candidates) {
        if (cache.bytes <= cache.limit) {
            break;
        }
        ZoomedTile& entry = cache.byTile[c.tile][c.index];
        cache.bytes -= PictureBytes(entry);
        entry = ZoomedTile{}; // width 0: matches no request, removed below
        touched[c.tile] = true;
    }
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (touched[tile]) {
            std::erase_if(cache.byTile[tile], [](const ZoomedTile& e) { return e.width == 0; });
        }
    }
}

} // namespace

std::vector<const ZoomedTile*> UseZoomedTiles(ZoomedTiles& cache, const TileRegistry& registry,
                                              const std::vector<ZoomedTileRequest>& requests) {
    cache.byTile.resize(TILE_COUNT);
    ++cache.clock;
    std::vector<Missing> missing;
    for (const ZoomedTileRequest& request : requests) {
        if (!IsValidTile(request.tile) || request.width <= 0 || request.height <= 0 ||
            !registry.slots[request.tile].loaded()) {
            continue;
        }
        const TileSlot& slot = registry.slots[request.tile];
        std::vector<ZoomedTile>& entries = cache.byTile[request.tile];
        // Pictures of a file, version or chunk the slot no longer names are of no use.
        std::erase_if(entries, [&](const ZoomedTile& e) {
            const bool stale = !SameImage(e, slot);
            cache.bytes -= stale ? PictureBytes(e) : 0;
            return stale;
        });
        auto found = std::find_if(entries.begin(), entries.end(), [&](const ZoomedTile& e) {
            return Matches(e, slot, request.width, request.height);
        });
        if (found == entries.end()) {
            ZoomedTile entry;
            entry.path = slot.path;
            entry.chunkIndex = slot.chunkIndex;
            entry.stamped = slot.stamped;
            entry.stamp = slot.stamp;
            entry.width = request.width;
            entry.height = request.height;
            entries.push_back(std::move(entry));
            missing.push_back({request.tile, entries.size() - 1});
            found = entries.end() - 1;
        }
        found->lastUse = cache.clock;
    }
    if (!missing.empty()) {
        MakePictures(cache, registry, missing);
        cache.made += missing.size();
        for (const Missing& m : missing) {
            cache.bytes += PictureBytes(cache.byTile[m.tile][m.index]);
        }
    }
    MakeRoom(cache);

    std::vector<const ZoomedTile*> pictures;
    pictures.reserve(requests.size());
    for (const ZoomedTileRequest& request : requests) {
        const ZoomedTile* picture = nullptr;
        if (IsValidTile(request.tile) && registry.slots[request.tile].loaded()) {
            for (const ZoomedTile& e : cache.byTile[request.tile]) {
                if (Matches(e, registry.slots[request.tile], request.width, request.height)) {
                    picture = &e;
                }
            }
        }
        pictures.push_back(picture);
    }
    return pictures;
}

void ForgetZoomedTile(ZoomedTiles& cache, int32_t tile) {
    if (!IsValidTile(tile) || cache.byTile.empty()) {
        return;
    }
    for (const ZoomedTile& entry : cache.byTile[tile]) {
        cache.bytes -= PictureBytes(entry);
    }
    cache.byTile[tile].clear();
}

void ForgetZoomedTiles(ZoomedTiles& cache) {
    cache.byTile.clear();
    cache.bytes = 0;
}
