/*
 * Keeps one thumbnail per map cell in step with the registry and paints it onto the map.
 * RefreshPreviews compares what each cell was built from with its slot, lists the cells that
 * differ and shares them among a few threads, each of which calls BuildPreview on its own cells.
 * PaintCellPreview reads the finished cells later and sizes its area with the same CellInterior,
 * so building and painting must agree on the DPI.
 */
#include "texture/tile_preview.h"

#include "fileio/thread_start.h"
#include "texture/blend.h"
#include "texture/thumbnail.h"
#include "tileset/dds_header.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <thread>

namespace {

int32_t Width(const MapRect& r) {
    return r.right - r.left;
}
int32_t Height(const MapRect& r) {
    return r.bottom - r.top;
}

void BuildPreview(CellPreview& cell, TileImageReader& reader, ThumbnailPlans& plans,
                  const TileSlot& slot, int32_t tile, int32_t dpi, uint8_t* image) {
    // The cell records its source before the read, so a failed read is remembered too: the file is
    // not tried again until the slot changes or the cell is forgotten.
    cell.built = true;
    cell.path = slot.path;
    cell.chunkIndex = slot.chunkIndex;
    cell.stamped = slot.stamped;
    cell.stamp = slot.stamp;
    cell.readable = slot.loaded() && ReadTileImage(reader, slot, image);
    if (!cell.readable) {
        cell.pixels.clear();
        return;
    }
    const MapRect interior = CellInterior(tile, dpi);
    cell.pixels.resize(static_cast<size_t>(Width(interior)) * Height(interior));
    const PictureSize picture = TilePictureSize(ReadDdsHeader(image));
    MakeThumbnail(image, PlanFor(plans, picture, Width(interior), Height(interior)),
                  cell.pixels.data());
}

} // namespace

MapRect ScaledTileRect(int32_t tile, int32_t dpi) {
    const MapRect cell = TileMapRect(tile);
    // Each edge is scaled by itself rather than the width, so neighbours still share an edge. At
    // 144 DPI the edge at 85 becomes 128 both as tile 0's right and as tile 1's left.
    return {ScaleToDpi(cell.left, dpi), ScaleToDpi(cell.top, dpi), ScaleToDpi(cell.right, dpi),
            ScaleToDpi(cell.bottom, dpi)};
}

MapRect CellInterior(int32_t tile, int32_t dpi) {
    const MapRect cell = ScaledTileRect(tile, dpi);
    // An invalid tile has an empty cell; taking a grid line off it would make its width negative.
    if (!IsValidTile(tile)) {
        return cell;
    }
    const int32_t line = LineWidthAtDpi(dpi);
    return {cell.left + line, cell.top + line, cell.right, cell.bottom};
}

void ForgetPreview(TilePreviews& previews, int32_t tile) {
    if (IsValidTile(tile)) {
        // The old pixels stay, but PaintCellPreview skips the cell until a refresh has rebuilt it.
        previews.cells[tile].built = false;
    }
}

void ForgetPreviews(TilePreviews& previews) {
    for (CellPreview& cell : previews.cells) {
        cell.built = false;
    }
}

std::vector<int32_t> RefreshPreviews(TilePreviews& previews, const TileRegistry& registry,
                                     int32_t dpi) {
    if (previews.dpi != dpi) {
        ForgetPreviews(previews);
        previews.dpi = dpi;
    }
    std::vector<int32_t> stale;
    std::vector<int32_t> changed;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const CellPreview& cell = previews.cells[tile];
        const TileSlot& slot = registry.slots[tile];
        // The stamp catches a file rewritten under the same name, where path and chunk alone would
        // still match.
        if (cell.built && cell.path == slot.path && cell.chunkIndex == slot.chunkIndex &&
            cell.stamped == slot.stamped && cell.stamp == slot.stamp) {
            continue;
        }
        stale.push_back(tile);
        // An empty slot whose cell was not built is marked as built below but not reported, so the
        // first refresh of an empty registry returns nothing.
        if ((cell.built && !cell.path.empty()) || slot.loaded()) {
            changed.push_back(tile);
        }
    }
    // A whole set takes a while: the tiles are shared among the processor's
    // cores in runs of neighbours, so that each reads its part of a texture
    // file in order. Each worker has its own file, buffer and plans and
    // writes only the cells of its own tiles.
    const auto build = [&](size_t begin, size_t end) {
        std::vector<uint8_t> image(TILE_IMAGE_BYTES);
        TileImageReader reader;
        ThumbnailPlans plans; // a set has a few dozen cell sizes at most
        for (size_t i = begin; i < end; ++i) {
            const int32_t tile = stale[i];
            BuildPreview(previews.cells[tile], reader, plans, registry.slots[tile], tile, dpi,
                         image.data());
        }
    };
    constexpr size_t TILES_PER_WORKER = 64;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // worker.
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    // 200 stale tiles give 200 / 64 = 3 shares on four cores: 0 to 66, 66 to 133 and 133 to 200.
    // The floor of 1 keeps share from dividing by zero when few or no tiles are stale.
    const size_t shared = std::min(workers, std::max<size_t>(1, stale.size() / TILES_PER_WORKER));
    // Worker w builds its share, this thread the last one and the shares of
    // those that found no thread.
    const auto share = [&](size_t w) { return stale.size() * w / shared; };
    std::vector<std::thread> threads;
    const size_t started =
        StartThreads(threads, shared - 1, [&](size_t i) { build(share(i), share(i + 1)); });
    build(share(started), stale.size());
    // The workers use stale, previews and registry by reference, so they must be done before this
    // function returns.
    JoinThreads(threads);
    return changed;
}

void PaintCellPreview(const CellPreview& preview, int32_t tile, uint32_t* map, int32_t dpi) {
    if (!preview.built || preview.path.empty() || !IsValidTile(tile)) {
        return;
    }
    const MapRect interior = CellInterior(tile, dpi);
    const int32_t width = Width(interior);
    // The size must match before the loop indexes pixels by the interior's width. An unreadable
    // cell has no pixels, so its hatch is drawn at whatever DPI is asked for.
    if (preview.readable &&
        preview.pixels.size() != static_cast<size_t>(width) * Height(interior)) {
        return; // made for another DPI
    }
    const int32_t mapWidth = ScaleToDpi(MAP_WIDTH, dpi);
    const int32_t mapHeight = ScaleToDpi(MAP_HEIGHT, dpi);
    for (int32_t y = interior.top; y < interior.bottom; ++y) {
        uint32_t* row = map + static_cast<size_t>(y) * mapWidth;
        for (int32_t x = interior.left; x < interior.right; ++x) {
            if (preview.readable) {
                const size_t at =
                    static_cast<size_t>(y - interior.top) * width + (x - interior.left);
                row[x] = BlendOver(preview.pixels[at], row[x]);
            } else if ((x + y) % HATCH_SPACING == 0 || (x - y + mapHeight) % HATCH_SPACING == 0) {
                row[x] = UNREADABLE_HATCH_COLOUR;
            }
        }
    }
}
