#include "planet/make_tile_set.h"
#include "planet/make_temporary.h"

#include "fileio/file_io.h"
#include "fileio/system_error.h"
#include "grid/tile_grid.h"
#include "grid/tile_groups.h"
#include "planet/make_pipeline.h"
#include "planet/tile_footprint.h"
#include "planet/tile_plan.h"
#include "registry/tile_registry.h"
#include "texture/dxt1_encode.h"
#include "texture/picture_reader.h"
#include "tileset/set_commit.h"
#include "tileset/set_output.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_names.h"
#include "tileset/tile_set_save.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// The set's commit, begun before the first tile is encoded: its staging file
// beside the set holds the encoded tiles until the save copies them into the
// set, written as they are done so that they need not all stay in memory, and
// goes with the commit whatever happens (a killed make's goes at the set's
// next touch). The registry points every staged tile into it.
struct StagingFile {
    SetCommit commit;
    std::unique_ptr<TileRegistry> registry = std::make_unique<TileRegistry>();
};

// Writes encoded tiles to the staging file; a tile without a four-colour
// block is left out, as a set keeps none. False when a write fails.
bool StageTiles(std::vector<EncodedTile>& tiles, StagingFile& staging, MakeResult& result,
                std::string& message) {
    for (EncodedTile& done : tiles) {
        if (done.encoding.allTransparent) {
            result.transparent.push_back(done.tile);
            continue;
        }
        if (done.encoding.fourColourBlocks == 0) {
            result.noFourColourBlock.push_back(done.tile);
            continue;
        }
        SetCommit& commit = staging.commit;
        if (!WriteCommitFile(commit, commit.staging, done.image.get(), TILE_IMAGE_BYTES, message)) {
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

// Why no tile is made: none inside the bounds, or none of those asked for.
std::string NoTileMessage(std::vector<int32_t> inside) {
    std::sort(inside.begin(), inside.end());
    if (inside.empty()) {
        return "no tile lies wholly inside the bounds";
    }
    return "none of the tiles asked for lies wholly inside the bounds, which hold " +
           std::string(inside.size() == 1 ? "tile " : "tiles ") + TileNumberList(inside, 5);
}

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Resamples and encodes the planned tiles into the staging file. False with
// the status and message when the make cannot go on.
bool ResampleIntoStaging(PictureRows& picture, const TilePlan& plan, const PictureFrame& frame,
                         const MakeOptions& options, int64_t total, StagingFile& staging,
                         MakeResult& result) {
    PipelineInput input;
    input.picture = &picture;
    input.frame = frame;
    input.plan = &plan;
    input.bandBytes = options.bandBytes > 0 ? options.bandBytes : DEFAULT_BAND_BYTES;
    input.progress = options.progress;
    input.progressTotal = total;
    input.stage = [&](std::vector<EncodedTile>& tiles, std::string& message) {
        return StageTiles(tiles, staging, result, message);
    };
    switch (ResampleAndEncode(input, result.message)) {
    case PipelineEnd::Done:
        return true;
    case PipelineEnd::Stopped:
        result.status = MakeStatus::Stopped;
        result.message = "interrupted";
        return false;
    case PipelineEnd::CannotRead:
        result.status = MakeStatus::CannotRead;
        return false;
    case PipelineEnd::OutOfMemory:
        result.message = "not enough memory to make the tiles";
        return false;
    case PipelineEnd::StageFailed:
        break;
    }
    return false;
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

// Whether the set may be made at outPath; false with the status and message.
bool CheckOutput(const std::string& outPath, const MakeOptions& options, SetOutput& output,
                 MakeResult& result) {
    switch (CheckSetOutput(outPath, options.force, output, result.message)) {
    case SetOutputCheck::Ready:
        result.description = output.description;
        return true;
    case SetOutputCheck::BadOutput:
        result.status = MakeStatus::BadOutput;
        break;
    case SetOutputCheck::Exists:
        result.status = MakeStatus::Exists;
        break;
    case SetOutputCheck::Failed:
        result.status = MakeStatus::Failed;
        break;
    }
    return false;
}

// Where the picture lies and which tiles to make, from its size and the bounds
// alone; false with the status and message when there is none to make.
bool PlanMake(const PictureRows& picture, const MakeOptions& options, TilePlan& plan,
              PictureFrame& frame, MakeResult& result) {
    const GeoBounds bounds = options.haveBounds ? options.bounds : GeoBounds{};
    result.stretch = PixelStretch(picture.width, picture.height, bounds);
    if (!options.haveBounds && result.stretch != 1) {
        result.status = MakeStatus::BadShape;
        result.message = "is " + SizeText(picture.width, picture.height) +
                         ", not a whole-world picture, which is twice as wide as high";
        return false;
    }
    // Nothing is computed for a tile outside the bounds, however many there are.
    plan = PlanTiles(bounds, options.tiles);
    result.partlyCovered = plan.partlyCovered;
    if (plan.tiles.empty()) {
        result.status = MakeStatus::NoTile;
        result.message = NoTileMessage(plan.inside);
        return false;
    }
    frame = FrameOf(picture.width, picture.height, bounds);
    PlanPictureRows(plan, frame);
    return true;
}

// Makes the planned tiles into the set: staged as they are encoded, then
// saved in the same commit.
void MakeSet(PictureRows& picture, const SetOutput& output, const TilePlan& plan,
             const PictureFrame& frame, const MakeOptions& options, MakeResult& result) {
    StagingFile staging;
    switch (BeginSetCommit(staging.commit, output.base, options.ops, options.force, true,
                           result.message)) {
    case CommitResult::Begun:
        break;
    case CommitResult::Exists:
        result.status = MakeStatus::Exists;
        return;
    default:
        return;
    }
    const int64_t tileSteps = int64_t{picture.height} + static_cast<int64_t>(plan.tiles.size());
    const int64_t total = tileSteps + GROUP_COUNT;
    if (!CreateCommitFiles(staging.commit, result.message) ||
        !ResampleIntoStaging(picture, plan, frame, options, total, staging, result)) {
        return;
    }
    std::sort(result.transparent.begin(), result.transparent.end());
    std::sort(result.noFourColourBlock.begin(), result.noFourColourBlock.end());
    // Closed, not flushed to the disk: the save reads it back at once.
    if (!CloseCommitFile(staging.commit, staging.commit.staging, result.message)) {
        return;
    }
    if (staging.registry->loadedCount == 0) {
        result.status = MakeStatus::NoTile;
        result.message = "no tile to make: every tile has a transparent pixel in every block, "
                         "and a tile set keeps only tiles with an opaque block";
        return;
    }
    SaveOptions save;
    save.allOrNothing = true;
    save.progress = [&](int64_t done, int64_t) {
        ReportProgress(options.progress, tileSteps + done, total);
    };
    const SaveResult saved = SaveTileSetInCommit(*staging.registry, staging.commit, save);
    result.status = StatusOfSave(saved.status);
    result.message = saved.message;
    result.made = saved.written;
}

MakeResult Make(PictureRows& picture, const std::string& outPath, const MakeOptions& options) {
    MakeResult result;
    SetOutput output;
    TilePlan plan;
    PictureFrame frame;
    if (CheckOutput(outPath, options, output, result) &&
        PlanMake(picture, options, plan, frame, result)) {
        MakeSet(picture, output, plan, frame, options, result);
    }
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
