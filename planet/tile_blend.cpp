#include "planet/tile_blend.h"

#include "fileio/stop_request.h"
#include "fileio/thread_start.h"
#include "planet/blend_problem.h"
#include "planet/tile_edges.h"
#include "texture/dxt1_encode.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

// The chosen tiles that will be blended, with their images and line 0 of
// their edges; and line 0 of every readable unchosen neighbour's edges.
struct BlendInputs {
    std::vector<int32_t> tiles; // ascending
    std::vector<std::vector<uint8_t>> images;
    std::vector<TileEdges> edges;
    std::map<int32_t, TileEdges> anchorEdges;
};

// Valid, loaded, each once, ascending.
std::vector<int32_t> ChosenLoaded(const TileRegistry& registry,
                                  const std::vector<int32_t>& chosen) {
    std::vector<int32_t> tiles;
    for (int32_t tile : chosen) {
        if (tile >= 0 && tile < TILE_COUNT && registry.slots[static_cast<size_t>(tile)].loaded()) {
            tiles.push_back(tile);
        }
    }
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return tiles;
}

bool IsSquareTile(const uint8_t* image) {
    const PictureSize size = TilePictureSize(ReadDdsHeader(image));
    return size.width == TILE_PICTURE_SIDE && size.height == TILE_PICTURE_SIDE;
}

// Reads the chosen tiles: those that can be blended go into inputs, the
// others are named in blend. False when stopped.
bool ReadChosen(const TileRegistry& registry, const std::vector<int32_t>& tiles,
                TileImageReader& reader, const ProgressFunction& progress, int64_t total,
                TileBlend& blend, BlendInputs& inputs) {
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    int64_t done = 0;
    for (int32_t tile : tiles) {
        if (StopRequested()) {
            return false;
        }
        if (!ReadTileImage(reader, registry.slots[static_cast<size_t>(tile)], image.data())) {
            blend.unreadable.push_back(tile);
        } else if (!IsSquareTile(image.data())) {
            blend.otherShape.push_back(tile);
        } else {
            inputs.tiles.push_back(tile);
            inputs.images.push_back(image);
            inputs.edges.push_back(ReadTileEdges(image.data(), 2));
        }
        ReportProgress(progress, ++done, total);
    }
    return true;
}

// Reads line 0 of the edges of every loaded neighbour of the tiles to blend
// that is not chosen itself (chosen ones that cannot be blended included):
// the colours to blend against. False when stopped.
bool ReadAnchorEdges(const TileRegistry& registry, const std::vector<int32_t>& tiles,
                     TileImageReader& reader, TileBlend& blend, BlendInputs& inputs) {
    std::vector<bool> chosen(TILE_COUNT, false);
    for (int32_t tile : tiles) {
        chosen[static_cast<size_t>(tile)] = true;
    }
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    for (int32_t tile : inputs.tiles) {
        for (const TileNeighbour& neighbour : TileNeighbours(tile)) {
            const auto& slot = registry.slots[static_cast<size_t>(neighbour.tile)];
            if (chosen[static_cast<size_t>(neighbour.tile)] || !slot.loaded() ||
                inputs.anchorEdges.count(neighbour.tile) > 0) {
                continue;
            }
            if (StopRequested()) {
                return false;
            }
            chosen[static_cast<size_t>(neighbour.tile)] = true; // read once, readable or not
            if (ReadTileImage(reader, slot, image.data())) {
                inputs.anchorEdges[neighbour.tile] = ReadTileEdges(image.data(), 2);
            } else {
                blend.unreadable.push_back(neighbour.tile);
            }
        }
    }
    std::sort(blend.unreadable.begin(), blend.unreadable.end());
    return true;
}

// Groups of touching tiles: indices into tiles (ascending), each group
// ascending, groups by their first tile.
std::vector<std::vector<size_t>> Regions(const std::vector<int32_t>& tiles) {
    std::vector<size_t> parent(tiles.size());
    std::iota(parent.begin(), parent.end(), size_t{0});
    const auto find = [&](size_t x) {
        while (parent[x] != x) {
            x = parent[x] = parent[parent[x]];
        }
        return x;
    };
    for (size_t i = 0; i < tiles.size(); ++i) {
        for (const TileNeighbour& neighbour : TileNeighbours(tiles[i])) {
            const auto at = std::lower_bound(tiles.begin(), tiles.end(), neighbour.tile);
            if (at != tiles.end() && *at == neighbour.tile) {
                const size_t a = find(i);
                const size_t b = find(static_cast<size_t>(at - tiles.begin()));
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    std::vector<std::vector<size_t>> regions;
    std::vector<size_t> regionOf(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        const size_t root = find(i);
        if (root == i) {
            regionOf[i] = regions.size();
            regions.emplace_back();
        }
        regions[regionOf[root]].push_back(i);
    }
    return regions;
}

// One region's outcome: its tiles' new images, or none when it has nothing
// to blend against or was stopped.
struct RegionResult {
    std::vector<BlendedTile> tiles;
    bool alone = false;
    bool stopped = false;
};

RegionResult SolveRegion(const BlendInputs& inputs, const std::vector<size_t>& members) {
    RegionResult result;
    std::vector<RegionTile> region;
    for (size_t m : members) {
        region.push_back({inputs.tiles[m], &inputs.edges[m]});
    }
    const BorderAnchors border = RegionAnchors(region, [&](int32_t tile) -> const TileEdges* {
        const auto found = inputs.anchorEdges.find(tile);
        return found == inputs.anchorEdges.end() ? nullptr : &found->second;
    });
    if (border.anchors.empty()) {
        result.alone = true;
        return result;
    }
    BlendProblem problem;
    for (size_t m : members) {
        problem.grids.push_back(GridOfImage(inputs.images[m].data()));
    }
    FitGuides(problem.grids, border);
    problem.anchors = ContinuedAnchors(problem.grids, border);
    problem.links = RegionLinks(region);
    const std::vector<std::vector<float>> solved =
        SolveBlend(problem, [] { return StopRequested(); });
    if (solved.size() != problem.grids.size()) {
        result.stopped = true;
        return result;
    }
    for (size_t g = 0; g < members.size(); ++g) {
        BlendedTile blended{region[g].tile, std::vector<uint8_t>(TILE_IMAGE_BYTES)};
        EncodeSolvedGrid(problem.grids[g], solved[g], blended.image.data());
        result.tiles.push_back(std::move(blended));
    }
    return result;
}

// Solves every region, side by side on up to as many threads as the
// machine has cores; each result lands in its own place.
std::vector<RegionResult> SolveRegions(const BlendInputs& inputs,
                                       const std::vector<std::vector<size_t>>& regions,
                                       const ProgressFunction& progress, int64_t done,
                                       int64_t total) {
    std::vector<RegionResult> results(regions.size());
    std::atomic<size_t> next{0};
    std::mutex reporting;
    const auto work = [&](size_t) {
        for (size_t r = next++; r < regions.size() && !StopRequested(); r = next++) {
            results[r] = SolveRegion(inputs, regions[r]);
            const std::lock_guard<std::mutex> lock(reporting);
            done += static_cast<int64_t>(regions[r].size());
            ReportProgress(progress, done, total);
        }
    };
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    StartThreads(threads, std::min(cores, regions.size()) - (regions.empty() ? 0 : 1), work);
    work(0); // the calling thread works too, and alone when no thread starts
    JoinThreads(threads);
    return results;
}

} // namespace

TileBlend BlendTiles(const TileRegistry& registry, const std::vector<int32_t>& chosen,
                     const ProgressFunction& progress) {
    TileBlend blend;
    const std::vector<int32_t> tiles = ChosenLoaded(registry, chosen);
    BlendInputs inputs;
    const auto total = static_cast<int64_t>(tiles.size());
    const auto stop = [&blend] {
        blend = TileBlend{};
        blend.stopped = true;
        return blend;
    };
    TileImageReader reader;
    if (!ReadChosen(registry, tiles, reader, progress, 2 * total, blend, inputs) ||
        !ReadAnchorEdges(registry, tiles, reader, blend, inputs)) {
        return stop();
    }
    reader.Close();
    const std::vector<std::vector<size_t>> regions = Regions(inputs.tiles);
    // A region weighs in progress as many steps as it has tiles; tiles left
    // out count as done.
    const std::vector<RegionResult> results =
        SolveRegions(inputs, regions, progress,
                     2 * total - static_cast<int64_t>(inputs.tiles.size()), 2 * total);
    if (StopRequested()) {
        return stop();
    }
    for (size_t r = 0; r < regions.size(); ++r) {
        if (results[r].stopped) {
            return stop();
        }
        if (results[r].alone) {
            for (size_t m : regions[r]) {
                blend.alone.push_back(inputs.tiles[m]);
            }
            continue;
        }
        ++blend.regions;
        for (const BlendedTile& tile : results[r].tiles) {
            blend.tiles.push_back(tile);
        }
    }
    std::sort(blend.tiles.begin(), blend.tiles.end(),
              [](const BlendedTile& a, const BlendedTile& b) { return a.tile < b.tile; });
    std::sort(blend.alone.begin(), blend.alone.end());
    return blend;
}
