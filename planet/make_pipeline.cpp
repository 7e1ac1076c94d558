#include "planet/make_pipeline.h"

#include "fileio/stop_request.h"
#include "fileio/thread_start.h"
#include "planet/tile_sums.h"
#include "tileset/tile_image.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Bands read but not yet taken by every tile that reads them: the reader
// waits beyond this, so memory follows the bands, not the picture.
constexpr int32_t BANDS_IN_FLIGHT = 4;
// How long a wait goes before it looks at a stop request again.
constexpr auto WAKE = std::chrono::milliseconds(100);

struct Band {
    PictureBand rows;
    int32_t users = 0; // tiles that have still to take it
};

// A planned tile: its sums once opened, and the bands it has still to take.
// Only the thread working on the tile touches its sums.
struct TileWork {
    int32_t tile = 0;
    std::unique_ptr<TileSums> sums;
    std::deque<std::shared_ptr<Band>> pending;
    bool queued = false; // waiting in ready, or being worked on
};

struct Pool {
    PictureFrame frame;
    std::mutex mutex;
    std::condition_variable work;  // a tile is ready, or the pool closes
    std::condition_variable freed; // a band was taken by all, or a tile is done
    std::vector<TileWork> tiles;   // in the plan's order
    std::deque<int32_t> ready;     // tiles with bands to take, by index
    int32_t bandsInFlight = 0;
    int32_t tilesDone = 0;
    bool closing = false;
    bool outOfMemory = false;
    std::vector<EncodedTile> finished; // encoded, not yet staged
};

// Takes the next ready tile and its bands; with wait, waits for one until the
// pool closes. False when there is none to take.
bool TakeTile(Pool& pool, bool wait, int32_t& index, std::deque<std::shared_ptr<Band>>& bands) {
    std::unique_lock lock(pool.mutex);
    if (wait) {
        pool.work.wait(lock, [&] { return !pool.ready.empty() || pool.closing; });
    }
    if (pool.ready.empty()) {
        return false;
    }
    index = pool.ready.front();
    pool.ready.pop_front();
    bands.swap(pool.tiles[index].pending);
    return true;
}

// Adds the bands to the tile's sums; encodes the tile once they are complete.
// Null when it is not complete yet, or on a stop.
std::unique_ptr<EncodedTile> AddBands(Pool& pool, TileWork& work,
                                      const std::deque<std::shared_ptr<Band>>& bands) {
    if (StopRequested()) {
        return nullptr;
    }
    if (!work.sums) {
        work.sums = OpenTileSums(pool.frame, work.tile);
    }
    for (const std::shared_ptr<Band>& band : bands) {
        AddPictureBand(*work.sums, band->rows);
    }
    if (!TileSumsDone(*work.sums)) {
        return nullptr;
    }
    auto done = std::make_unique<EncodedTile>();
    done->tile = work.tile;
    done->image = std::make_unique<uint8_t[]>(TILE_IMAGE_BYTES);
    done->encoding = EncodeTileImage(work.sums->pixels.get(), done->image.get());
    work.sums.reset();
    return done;
}

void WorkOnTile(Pool& pool, int32_t index, std::deque<std::shared_ptr<Band>>& bands) {
    TileWork& work = pool.tiles[index];
    std::unique_ptr<EncodedTile> done;
    bool outOfMemory = false;
    try {
        done = AddBands(pool, work, bands);
    } catch (const std::bad_alloc&) {
        work.sums.reset();
        outOfMemory = true;
    }
    std::lock_guard lock(pool.mutex);
    pool.outOfMemory = pool.outOfMemory || outOfMemory;
    for (const std::shared_ptr<Band>& band : bands) {
        if (--band->users == 0) {
            --pool.bandsInFlight;
        }
    }
    bands.clear();
    if (done) {
        pool.finished.push_back(std::move(*done));
        ++pool.tilesDone;
    }
    if (work.pending.empty() || outOfMemory) {
        work.queued = false;
    } else {
        pool.ready.push_back(index); // bands came while it worked
        pool.work.notify_one();
    }
    pool.freed.notify_all();
}

void WorkOnTiles(Pool& pool) {
    std::deque<std::shared_ptr<Band>> bands;
    int32_t index = 0;
    while (TakeTile(pool, true, index, bands)) {
        WorkOnTile(pool, index, bands);
    }
}

// Starts a worker on every core, or as many as the system gives; closes the
// pool and joins them, whatever happens, when it goes. With none, the reading
// thread does the work.
struct Workers {
    Pool& pool;
    std::vector<std::thread> threads;

    explicit Workers(Pool& tilePool) : pool(tilePool) {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        StartThreads(threads, count, [this](size_t) { WorkOnTiles(pool); });
    }
    ~Workers() {
        {
            // Work still queued after a failure or a stop is not worth doing.
            std::lock_guard lock(pool.mutex);
            pool.ready.clear();
            pool.closing = true;
        }
        pool.work.notify_all();
        JoinThreads(threads);
    }

    void WorkHereWithoutWorkers() {
        if (!threads.empty()) {
            return;
        }
        std::deque<std::shared_ptr<Band>> bands;
        int32_t index = 0;
        while (TakeTile(pool, false, index, bands)) {
            WorkOnTile(pool, index, bands);
        }
    }
};

// Gives the band to every planned tile whose picture rows it touches.
void HandOut(Pool& pool, const TilePlan& plan, const std::shared_ptr<Band>& band) {
    const int32_t first = band->rows.firstRow;
    const int32_t end = first + band->rows.rows;
    std::lock_guard lock(pool.mutex);
    for (const MapRowPlan& row : plan.rows) {
        if (row.span.end <= first || row.span.first >= end) {
            continue;
        }
        for (int32_t index = row.first; index < row.end; ++index) {
            TileWork& work = pool.tiles[index];
            work.pending.push_back(band);
            ++band->users;
            if (!work.queued) {
                work.queued = true;
                pool.ready.push_back(index);
            }
        }
    }
    if (band->users > 0) {
        ++pool.bandsInFlight;
        pool.work.notify_all();
    }
}

// Waits until another band may be read; false on a stop or a failure.
bool WaitForRoom(Pool& pool) {
    std::unique_lock lock(pool.mutex);
    while (pool.bandsInFlight >= BANDS_IN_FLIGHT && !pool.outOfMemory) {
        if (StopRequested()) {
            return false;
        }
        pool.freed.wait_for(lock, WAKE);
    }
    return !pool.outOfMemory;
}

// Hands the tiles encoded so far to the stage; the tiles done so far.
bool StageFinished(Pool& pool, const PipelineInput& input, int32_t& done, std::string& message) {
    std::vector<EncodedTile> finished;
    {
        std::lock_guard lock(pool.mutex);
        finished.swap(pool.finished);
        done = pool.tilesDone;
    }
    return finished.empty() || input.stage(finished, message);
}

PipelineEnd Failure(Pool& pool) {
    std::lock_guard lock(pool.mutex);
    return pool.outOfMemory ? PipelineEnd::OutOfMemory : PipelineEnd::Stopped;
}

// Reads the picture band by band and hands each band out.
PipelineEnd ReadBands(Pool& pool, Workers& workers, const PipelineInput& input,
                      std::string& message) {
    PictureRows& picture = *input.picture;
    const int64_t rowBytes = int64_t{picture.width} * sizeof(uint32_t);
    const auto maxRows =
        static_cast<int32_t>(std::clamp<int64_t>(input.bandBytes / rowBytes, 1, picture.height));
    for (int32_t y = 0; y < picture.height;) {
        if (StopRequested() || !WaitForRoom(pool)) {
            return Failure(pool);
        }
        auto band = std::make_shared<Band>();
        PictureBand& rows = band->rows;
        rows.firstRow = y;
        rows.rows = BandRowsFrom(*input.plan, y, picture.height, maxRows);
        rows.width = picture.width;
        rows.pixels.resize(static_cast<size_t>(rows.rows) * picture.width);
        if (!picture.read(rows.rows, rows.pixels.data(), message)) {
            // A reader that fills its temporary file first stops when asked.
            return StopRequested() ? Failure(pool) : PipelineEnd::CannotRead;
        }
        y += rows.rows;
        HandOut(pool, *input.plan, band);
        band.reset();
        workers.WorkHereWithoutWorkers();
        int32_t done = 0;
        if (!StageFinished(pool, input, done, message)) {
            return PipelineEnd::StageFailed;
        }
        ReportProgress(input.progress, int64_t{y} + done, input.progressTotal);
    }
    return PipelineEnd::Done;
}

// Waits for the tiles still being worked on after the last band.
PipelineEnd FinishTiles(Pool& pool, const PipelineInput& input, std::string& message) {
    const auto count = static_cast<int32_t>(pool.tiles.size());
    for (;;) {
        bool outOfMemory = false;
        {
            std::unique_lock lock(pool.mutex);
            pool.freed.wait_for(lock, WAKE,
                                [&] { return pool.tilesDone == count || pool.outOfMemory; });
            outOfMemory = pool.outOfMemory;
        }
        int32_t done = 0;
        if (!StageFinished(pool, input, done, message)) {
            return PipelineEnd::StageFailed;
        }
        ReportProgress(input.progress, int64_t{input.picture->height} + done, input.progressTotal);
        if (StopRequested() || outOfMemory) {
            return Failure(pool);
        }
        if (done == count) {
            return PipelineEnd::Done;
        }
    }
}

} // namespace

PipelineEnd ResampleAndEncode(const PipelineInput& input, std::string& message) {
    Pool pool;
    pool.frame = input.frame;
    pool.tiles.resize(input.plan->tiles.size());
    for (size_t i = 0; i < pool.tiles.size(); ++i) {
        pool.tiles[i].tile = input.plan->tiles[i];
    }
    Workers workers(pool);
    const PipelineEnd end = ReadBands(pool, workers, input, message);
    if (end != PipelineEnd::Done) {
        return end;
    }
    return FinishTiles(pool, input, message);
}
