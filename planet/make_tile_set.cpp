#include "planet/make_tile_set.h"
#include "planet/make_temporary.h"

#include "fileio/file_io.h"
#include "fileio/stop_request.h"
#include "fileio/system_error.h"
#include "fileio/thread_start.h"
#include "grid/tile_grid.h"
#include "grid/tile_groups.h"
#include "planet/tile_footprint.h"
#include "registry/tile_registry.h"
#include "texture/dxt1_encode.h"
#include "texture/picture_reader.h"
#include "tileset/set_commit.h"
#include "tileset/set_output.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_names.h"
#include "tileset/tile_set_save.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

// A whole-world picture is twice as wide as high, within this part.
constexpr double SHAPE_TOLERANCE = 0.005;
// Picture rows decoded at a time.
constexpr int32_t ROWS_PER_READ = 16;
// Bands of tile rows waiting to be encoded while the decoder reads on: the
// decoder waits beyond this, so memory follows the bands, not the picture.
constexpr int32_t BANDS_IN_FLIGHT = 2;

// The work of one map row: its band of picture rows and its tiles to make.
struct RowWork {
    RowSpan span{0, 0};
    std::vector<int32_t> tiles;
    std::shared_ptr<PictureBand> band; // while it fills
};

struct Job {
    int32_t tile;
    std::shared_ptr<const PictureBand> band;
    int32_t row;
};

struct Finished {
    int32_t tile;
    std::unique_ptr<uint8_t[]> image; // null when stopped or out of memory
    TileEncoding encoding;
};

// Tiles resampled and encoded on every core while the picture is read.
struct EncodePool {
    PictureFrame frame;
    std::mutex mutex;
    std::condition_variable work;  // a job or the end
    std::condition_variable freed; // a band finished, or a tile done
    std::deque<Job> jobs;
    int32_t pendingOfRow[ROW_COUNT] = {};
    int32_t bandsInFlight = 0;
    int32_t tilesDone = 0;
    bool closing = false;
    bool outOfMemory = false;
    std::vector<Finished> finished; // encoded, not yet staged
};

// Takes the next job; with wait, waits for one until the pool closes. False
// when there is none to take.
bool TakeJob(EncodePool& pool, bool wait, Job& job) {
    std::unique_lock lock(pool.mutex);
    if (wait) {
        pool.work.wait(lock, [&] { return !pool.jobs.empty() || pool.closing; });
    }
    if (pool.jobs.empty()) {
        return false;
    }
    job = std::move(pool.jobs.front());
    pool.jobs.pop_front();
    return true;
}

void EncodeJob(EncodePool& pool, Job& job, std::vector<uint32_t>& pixels) {
    std::unique_ptr<uint8_t[]> image;
    TileEncoding encoding;
    if (!StopRequested()) {
        try {
            pixels.resize(size_t{TILE_PICTURE_SIDE} * TILE_PICTURE_SIDE);
            ResampleTile(pool.frame, *job.band, job.tile, pixels.data());
            image = std::make_unique<uint8_t[]>(TILE_IMAGE_BYTES);
            encoding = EncodeTileImage(pixels.data(), image.get());
        } catch (const std::bad_alloc&) {
            image.reset();
            std::lock_guard lock(pool.mutex);
            pool.outOfMemory = true;
        }
    }
    job.band.reset();
    std::lock_guard lock(pool.mutex);
    pool.finished.push_back({job.tile, std::move(image), encoding});
    ++pool.tilesDone;
    if (--pool.pendingOfRow[job.row] == 0) {
        --pool.bandsInFlight;
    }
    pool.freed.notify_all();
}

void EncodeJobs(EncodePool& pool) {
    std::vector<uint32_t> pixels;
    Job job;
    while (TakeJob(pool, true, job)) {
        EncodeJob(pool, job, pixels);
    }
}

// Starts a worker on every core, or as many as the system gives; joins them,
// whatever happens, when it goes. With none, the reading thread encodes.
struct Workers {
    EncodePool& pool;
    std::vector<std::thread> threads;

    explicit Workers(EncodePool& encodePool) : pool(encodePool) {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        StartThreads(threads, count, [this](size_t) { EncodeJobs(pool); });
    }
    ~Workers() {
        {
            // Jobs still queued after a failure or a stop are not worth doing.
            std::lock_guard lock(pool.mutex);
            pool.jobs.clear();
            pool.closing = true;
        }
        pool.work.notify_all();
        JoinThreads(threads);
    }

    // Without a worker, the jobs queued so far are encoded on this thread.
    void EncodeHereWithoutWorkers() {
        if (!threads.empty()) {
            return;
        }
        std::vector<uint32_t> pixels;
        Job job;
        while (TakeJob(pool, false, job)) {
            EncodeJob(pool, job, pixels);
        }
    }
};

// The set's commit, begun before the first tile is encoded: its staging file
// beside the set holds the encoded tiles until the save copies them into the
// set, written as they are done so that they need not all stay in memory, and
// goes with the commit whatever happens (a killed make's goes at the set's
// next touch). The registry points every staged tile into it.
struct StagingFile {
    SetCommit commit;
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
};

// Writes the tiles finished so far to the staging file; a tile without a
// four-colour block is left out, as a set keeps none. False when a write fails.
bool StageFinished(EncodePool& pool, StagingFile& staging, MakeResult& result) {
    std::vector<Finished> finished;
    {
        std::lock_guard lock(pool.mutex);
        finished.swap(pool.finished);
    }
    for (Finished& done : finished) {
        if (!done.image) {
            continue; // stopped, or out of memory: the caller fails
        }
        if (done.encoding.allTransparent) {
            result.transparent.push_back(done.tile);
            continue;
        }
        if (done.encoding.fourColourBlocks == 0) {
            result.noFourColourBlock.push_back(done.tile);
            continue;
        }
        SetCommit& commit = staging.commit;
        if (!WriteCommitFile(commit, commit.staging, done.image.get(), TILE_IMAGE_BYTES,
                             result.message)) {
            return false;
        }
        TileRegistry& registry = *staging.registry;
        TileSlot& slot = registry.slots[done.tile];
        slot.path = commit.staging.path;
        slot.chunkIndex = registry.loadedCount;
        slot.active = true;
        ++registry.loadedCount;
        ++registry.activeCount;
    }
    return true;
}

// Which tiles to make: those asked for that lie wholly inside the bounds.
void ChooseTiles(const MakeOptions& options, std::vector<RowWork>& rows, MakeResult& result) {
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        for (int32_t k = 0; k < TilesPerRow[row]; ++k) {
            const int32_t tile = RowFirstTile[row] + k;
            if (!options.tiles.empty() && !options.tiles[tile]) {
                continue;
            }
            if (TileInsideBounds(options.bounds, tile)) {
                rows[row].tiles.push_back(tile);
            } else if (TileOverlapsBounds(options.bounds, tile)) {
                ++result.partlyCovered;
            }
        }
    }
}

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Reads the picture band by band and hands each finished band's tiles to the
// pool. False with the message when the picture cannot be read or a stop
// was asked for.
bool ReadAndEncode(PictureRows& picture, std::vector<RowWork>& rows, Workers& workers,
                   int32_t tileCount, const MakeOptions& options, int64_t total,
                   StagingFile& staging, MakeResult& result) {
    EncodePool& pool = workers.pool;
    const ProgressFunction& progress = options.progress;
    const int32_t width = picture.width;
    std::vector<uint32_t> chunk(static_cast<size_t>(width) * ROWS_PER_READ);
    int32_t nextBand = 0; // the first map row whose band is not yet handed out
    for (int32_t y = 0; y < picture.height;) {
        if (StopRequested()) {
            result.status = MakeStatus::Stopped;
            result.message = "interrupted";
            return false;
        }
        const int32_t count = std::min(ROWS_PER_READ, picture.height - y);
        std::string message;
        if (!picture.read(count, chunk.data(), message)) {
            result.status = MakeStatus::CannotRead;
            result.message = message;
            return false;
        }
        for (int32_t row = nextBand; row < ROW_COUNT; ++row) {
            RowWork& work = rows[row];
            if (work.tiles.empty() || work.span.first >= y + count) {
                continue;
            }
            if (!work.band) {
                // Memory follows the bands: wait while enough are queued.
                std::unique_lock lock(pool.mutex);
                pool.freed.wait(lock, [&] { return pool.bandsInFlight < BANDS_IN_FLIGHT; });
                lock.unlock();
                work.band = std::make_shared<PictureBand>();
                work.band->firstRow = work.span.first;
                work.band->rows = work.span.end - work.span.first;
                work.band->width = width;
                work.band->pixels.resize(static_cast<size_t>(work.band->rows) * width);
            }
            const int32_t from = std::max(y, work.span.first);
            const int32_t to = std::min(y + count, work.span.end);
            if (from < to) {
                std::copy(chunk.begin() + static_cast<ptrdiff_t>(from - y) * width,
                          chunk.begin() + static_cast<ptrdiff_t>(to - y) * width,
                          work.band->pixels.begin() +
                              static_cast<ptrdiff_t>(from - work.span.first) * width);
            }
        }
        y += count;
        // Hand out the bands that are complete now.
        while (nextBand < ROW_COUNT &&
               (rows[nextBand].tiles.empty() || rows[nextBand].span.end <= y)) {
            RowWork& work = rows[nextBand];
            if (!work.tiles.empty()) {
                std::lock_guard lock(pool.mutex);
                pool.pendingOfRow[nextBand] = static_cast<int32_t>(work.tiles.size());
                ++pool.bandsInFlight;
                for (int32_t tile : work.tiles) {
                    pool.jobs.push_back({tile, work.band, nextBand});
                }
                work.band.reset();
                pool.work.notify_all();
            }
            ++nextBand;
        }
        workers.EncodeHereWithoutWorkers();
        if (!StageFinished(pool, staging, result)) {
            return false;
        }
        int32_t done;
        {
            std::lock_guard lock(pool.mutex);
            done = pool.tilesDone;
        }
        ReportProgress(progress, y + done, total);
    }
    // The last tiles.
    for (;;) {
        int32_t done;
        {
            std::unique_lock lock(pool.mutex);
            pool.freed.wait_for(lock, std::chrono::milliseconds(100),
                                [&] { return pool.tilesDone == tileCount; });
            done = pool.tilesDone;
        }
        if (!StageFinished(pool, staging, result)) {
            return false;
        }
        ReportProgress(progress, picture.height + done, total);
        if (done == tileCount || StopRequested()) {
            break;
        }
    }
    std::lock_guard lock(pool.mutex);
    if (StopRequested()) {
        result.status = MakeStatus::Stopped;
        result.message = "interrupted";
        return false;
    }
    if (pool.outOfMemory) {
        result.message = "not enough memory to make the tiles";
        return false;
    }
    return true;
}

MakeStatus StatusOfSave(SaveStatus status) {
    switch (status) {
    case SaveStatus::Saved:
        return MakeStatus::Made;
    case SaveStatus::Exists:
        return MakeStatus::Exists;
    case SaveStatus::Stopped:
        return MakeStatus::Stopped;
    case SaveStatus::Busy:
    case SaveStatus::Incomplete:
    case SaveStatus::Empty:
    case SaveStatus::Failed:
        break;
    }
    return MakeStatus::Failed;
}

MakeResult Make(PictureRows& picture, const std::string& outPath, const MakeOptions& options) {
    MakeResult result;
    SetOutput output;
    switch (CheckSetOutput(outPath, options.force, output, result.message)) {
    case SetOutputCheck::Ready:
        break;
    case SetOutputCheck::BadOutput:
        result.status = MakeStatus::BadOutput;
        return result;
    case SetOutputCheck::Exists:
        result.status = MakeStatus::Exists;
        return result;
    case SetOutputCheck::Failed:
        result.status = MakeStatus::Failed;
        return result;
    }
    result.description = output.description;

    if (!options.haveBounds &&
        std::fabs(picture.width - 2.0 * picture.height) > SHAPE_TOLERANCE * 2.0 * picture.height) {
        result.status = MakeStatus::BadShape;
        result.message = "is " + SizeText(picture.width, picture.height) +
                         ", not a whole-world picture, which is twice as wide as high";
        return result;
    }
    MakeOptions chosen = options;
    if (!options.haveBounds) {
        chosen.bounds = GeoBounds{};
    }
    std::vector<RowWork> rows(ROW_COUNT);
    ChooseTiles(chosen, rows, result);
    const PictureFrame frame = FrameOf(picture.width, picture.height, chosen.bounds);
    int32_t tileCount = 0;
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        rows[row].span = PictureRowsOfMapRow(frame, row);
        tileCount += static_cast<int32_t>(rows[row].tiles.size());
    }
    if (tileCount == 0) {
        result.status = MakeStatus::NoTile;
        result.message = "no tile lies wholly inside the bounds";
        return result;
    }

    StagingFile staging;
    switch (BeginSetCommit(staging.commit, output.base, options.ops, options.force, true,
                           result.message)) {
    case CommitResult::Begun:
        break;
    case CommitResult::Exists:
        result.status = MakeStatus::Exists;
        return result;
    default:
        return result;
    }
    if (!CreateCommitFiles(staging.commit, result.message)) {
        return result;
    }
    const int64_t total = int64_t{picture.height} + tileCount + GROUP_COUNT;
    {
        EncodePool pool;
        pool.frame = frame;
        Workers workers(pool);
        if (!ReadAndEncode(picture, rows, workers, tileCount, options, total, staging, result)) {
            return result;
        }
    }
    std::sort(result.transparent.begin(), result.transparent.end());
    std::sort(result.noFourColourBlock.begin(), result.noFourColourBlock.end());
    // Closed, not flushed to the disk: the save reads it back at once.
    if (!CloseCommitFile(staging.commit, staging.commit.staging, result.message)) {
        return result;
    }
    const int32_t staged = staging.registry->loadedCount;
    if (staged == 0) {
        result.status = MakeStatus::NoTile;
        result.message = "no tile to make: every tile has a transparent pixel in every block, "
                         "and a tile set keeps only tiles with an opaque block";
        return result;
    }

    SaveOptions save;
    save.allOrNothing = true;
    save.progress = [&](int64_t done, int64_t) {
        ReportProgress(options.progress, int64_t{picture.height} + tileCount + done, total);
    };
    const SaveResult saved = SaveTileSetInCommit(*staging.registry, staging.commit, save);
    result.status = StatusOfSave(saved.status);
    result.message = saved.message;
    result.made = saved.written;
    return result;
}

// The name among the set's files that is the picture itself, by the file
// system's identity, so that no spelling or link hides it; empty when none is.
std::string PictureAmongSetFiles(const std::string& picturePath, const std::string& outPath) {
    FileId picture;
    if (!HasBinExtension(outPath) || !GetFileId(picturePath, picture)) {
        return {};
    }
    for (const std::string& name : AllSetFileNames(SetFileNamesFor(SetBasePathOf(outPath)))) {
        FileId id;
        if (GetFileId(name, id) && id == picture) {
            return name;
        }
    }
    return {};
}

} // namespace

MakeResult MakeTileSetFromRows(PictureRows& rows, const std::string& outPath,
                               const MakeOptions& options) {
    try {
        return Make(rows, outPath, options);
    } catch (const std::bad_alloc&) {
        MakeResult result;
        result.message = "not enough memory to make the tiles";
        return result;
    }
}

MakeResult MakeTileSet(const std::string& picturePath, const std::string& outPath,
                       const MakeOptions& options) {
    // Over its own picture, "exists already; --force replaces it" would be bad advice.
    const std::string own = PictureAmongSetFiles(picturePath, outPath);
    if (!own.empty()) {
        MakeResult result;
        result.status = MakeStatus::OwnPicture;
        result.description = SetBasePathOf(outPath) + "bin";
        result.message = "will not write the set over the picture it is made from: " + own;
        return result;
    }
    PictureReader reader;
    PictureError error = PictureError::None;
    std::string message;
    if (!OpenPicture(picturePath, reader, error, message, PictureOptionsBeside(outPath))) {
        MakeResult result;
        result.status = MakeStatus::CannotRead;
        result.message = picturePath + ": " + message;
        return result;
    }
    PictureRows rows;
    rows.width = reader.width;
    rows.height = reader.height;
    rows.read = [&](int32_t count, uint32_t* pixels, std::string& why) {
        if (ReadPictureRows(reader, count, pixels, why)) {
            return true;
        }
        why = picturePath + ": " + why;
        return false;
    };
    MakeResult result = MakeTileSetFromRows(rows, outPath, options);
    if (result.status == MakeStatus::BadShape) {
        result.message = picturePath + " " + result.message;
    }
    return result;
}
