// The first look at every seam of a set, row by row from the north, keeping
// only two rows of edges at a time: the rows are cut into one run per core,
// and each run reads the row after its last too, for the seams across.
#include "planet/seam_layout.h"

#include "fileio/stop_request.h"
#include "tileset/tile_image.h"

#include <atomic>

namespace seams {

namespace {

// What the runs share.
struct ScanState {
    const TileRegistry& registry;
    Layout& layout;
    std::vector<std::vector<SeamScore>>& byPlace; // seams by the place whose side they are
    std::vector<char>& unreadable;                // by tile
    const ProgressFunction& progress;
    std::thread::id caller;
    std::atomic<int32_t> done{0};
    std::atomic<bool> stopped{false};
};

// The edges of one row's tiles, by tile - RowFirstTile; reused from row to
// row, so that their memory is too.
struct RowEdges {
    std::vector<TileEdges> edges = std::vector<TileEdges>(64);
    std::vector<char> read = std::vector<char>(64, 0);

    // The edges of tile of row, or null when it was not read.
    const TileEdges* Of(int32_t row, int32_t tile) const {
        const auto k = static_cast<size_t>(tile - RowFirstTile[row]);
        return read[k] ? &edges[k] : nullptr;
    }
};

// Reads the edges of row's loaded tiles into here. Only the row's own run
// (own) writes the tiles' flags and counts them. False when stopped.
bool ReadRowEdges(ScanState& state, int32_t row, bool own, RowEdges& here, TileImageReader& reader,
                  std::vector<uint8_t>& image) {
    const int32_t first = RowFirstTile[row];
    std::fill(here.read.begin(), here.read.end(), 0);
    for (int32_t k = 0; k < TilesPerRow[row]; ++k) {
        if (StopRequested()) {
            state.stopped = true;
            return false;
        }
        const TileSlot& slot = state.registry.slots[static_cast<size_t>(first + k)];
        if (!slot.loaded()) {
            continue;
        }
        const bool read = ReadTileImage(reader, slot, image.data());
        if (read) {
            ReadTileEdgesInto(image.data(), EDGE_DEPTH, here.edges[static_cast<size_t>(k)],
                              EdgeLines::Compared);
            here.read[static_cast<size_t>(k)] = 1;
        }
        if (own) {
            (read ? state.layout.readable : state.unreadable)[static_cast<size_t>(first + k)] = 1;
            const int32_t count = ++state.done;
            if (std::this_thread::get_id() == state.caller) {
                ReportProgress(state.progress, count, TILE_COUNT);
            }
        }
    }
    return true;
}

// Scores the seams within row (when own) and those across from the row
// above (when above is given).
void ScoreRowSeams(ScanState& state, int32_t row, bool own, const RowEdges& here,
                   const RowEdges* above) {
    for (int32_t tile = RowFirstTile[row]; tile < RowFirstTile[row] + TilesPerRow[row]; ++tile) {
        const TileEdges* mine = here.Of(row, tile);
        if (!mine) {
            continue;
        }
        for (const TileNeighbour& n : state.layout.neighbours[static_cast<size_t>(tile)]) {
            if (n.side == TileSide::East && own) {
                if (const TileEdges* theirs = here.Of(row, n.tile)) {
                    state.byPlace[static_cast<size_t>(tile)].push_back(
                        ScoreOfSeam(tile, n, *mine, *theirs));
                }
            }
            if (n.side == TileSide::North && above) {
                if (const TileEdges* theirs = above->Of(row - 1, n.tile)) {
                    const TileNeighbour back = {tile, TileSide::South, n.otherSpan, n.span};
                    state.byPlace[static_cast<size_t>(n.tile)].push_back(
                        ScoreOfSeam(n.tile, back, *theirs, *mine));
                }
            }
        }
    }
}

// Rows firstRow to lastRow - 1, and lastRow for the seams across to it.
void ScanRun(ScanState& state, int32_t firstRow, int32_t lastRow) {
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    TileImageReader reader;
    RowEdges above;
    RowEdges here;
    for (int32_t row = firstRow; row <= lastRow && row < ROW_COUNT && !state.stopped; ++row) {
        const bool own = row < lastRow; // the row after the run is read for its seams only
        if (!ReadRowEdges(state, row, own, here, reader, image)) {
            return;
        }
        ScoreRowSeams(state, row, own, here, row > firstRow ? &above : nullptr);
        std::swap(above, here);
    }
}

// Where the runs of rows start, each with about as many tiles, and ROW_COUNT.
std::vector<int32_t> RunStarts() {
    const int32_t runs =
        static_cast<int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<int32_t> starts = {0};
    int32_t tiles = 0;
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        tiles += TilesPerRow[row];
        if (tiles * runs >= TILE_COUNT * static_cast<int32_t>(starts.size()) &&
            row + 1 < ROW_COUNT) {
            starts.push_back(row + 1);
        }
    }
    starts.push_back(ROW_COUNT);
    return starts;
}

} // namespace

void ScanSeams(const TileRegistry& registry, Layout& layout, SeamCheck& check,
               const ProgressFunction& progress) {
    std::vector<std::vector<SeamScore>> byPlace(TILE_COUNT);
    std::vector<char> unreadable(TILE_COUNT, 0);
    ScanState state{registry, layout, byPlace, unreadable, progress, std::this_thread::get_id()};
    // The last run, and those that found no thread, on this one.
    const std::vector<int32_t> starts = RunStarts();
    const auto run = [&](size_t k) { ScanRun(state, starts[k], starts[k + 1]); };
    std::vector<std::thread> threads;
    for (size_t k = StartThreads(threads, starts.size() - 2, run); k + 1 < starts.size(); ++k) {
        run(k);
    }
    JoinThreads(threads);
    check.stopped = state.stopped || StopRequested();
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (unreadable[static_cast<size_t>(tile)]) {
            check.unreadable.push_back(tile);
            layout.readable[static_cast<size_t>(tile)] = 0;
        } else if (layout.readable[static_cast<size_t>(tile)]) {
            ++check.tilesChecked;
        }
    }
    if (!check.stopped) {
        for (const std::vector<SeamScore>& place : byPlace) {
            check.seams.insert(check.seams.end(), place.begin(), place.end());
        }
    }
}

} // namespace seams
