/*
 * Checks a stored tile set's seams and saves a copy in which wrongly turned tiles are turned back
 * and exchanged ones put in their own places. The output path is checked before the set is loaded,
 * and the commit begins only once there is something to repair. The findings become two tables by
 * place, which stored tile goes there and how it is turned, and a second registry is built from
 * them. Exchanged tiles are only pointed at other images, while turned ones are written out anew,
 * before the save reads them all through that registry.
 */
#include "planet/seam_repair.h"

#include "fileio/file_io.h"
#include "fileio/stop_request.h"
#include "fileio/system_error.h"
#include "grid/tile_groups.h"
#include "planet/seam_check.h"
#include "registry/tile_registry.h"
#include "texture/tile_turn.h"
#include "tileset/set_commit.h"
#include "tileset/set_output.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_extract.h"
#include "tileset/tile_set_names.h"
#include "tileset/tile_set_save.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

namespace {

// Busy, Incomplete, Empty and Failed all end as Failed; what sets them apart reaches the caller
// only through the message.
RepairStatus StatusOfSave(SaveStatus status) {
    switch (status) {
    case SaveStatus::Saved:
        return RepairStatus::Repaired;
    case SaveStatus::Exists:
        return RepairStatus::Exists;
    case SaveStatus::Stopped:
        return RepairStatus::Stopped;
    case SaveStatus::Busy:
    case SaveStatus::Incomplete:
    case SaveStatus::Empty:
    case SaveStatus::Failed:
        break;
    }
    return RepairStatus::Failed;
}

RepairResult Repair(const std::string& inPath, const std::string& outPath,
                    const RepairOptions& options) {
    RepairResult result;
    SetOutput output;
    // Over the input, "exists already; --force replaces it" would be bad advice.
    if (HasBinExtension(outPath)) {
        // base keeps its final dot, as "bin" and "tex" are added without one. A path without the
        // extension skips this comparison and is left to CheckSetOutput.
        output.base = outPath.substr(0, ExtensionOffset(outPath));
        output.description = output.base + "bin";
        output.texture = output.base + "tex";
        if (WritesOverSet(output, inPath)) {
            result.status = RepairStatus::SameAsInput;
            result.description = output.description;
            result.message =
                "will not write the repaired set over the set it repairs: " + output.description;
            return result;
        }
    }
    switch (CheckSetOutput(outPath, options.force, output, result.message)) {
    case SetOutputCheck::Ready:
        break;
    case SetOutputCheck::BadOutput:
        result.status = RepairStatus::BadOutput;
        return result;
    case SetOutputCheck::Exists:
        result.status = RepairStatus::Exists;
        return result;
    case SetOutputCheck::Failed:
        result.status = RepairStatus::Failed;
        return result;
    }
    result.description = output.description;

    // A registry holds 1456 slots: too big for the stack. The set is whole
    // (recovered, its texture file long enough) once this succeeds.
    auto registry = std::make_unique<TileRegistry>();
    int32_t count = 0;
    if (!LoadWholeTileSet(*registry, inPath, result.message, count)) {
        result.status = RepairStatus::CannotRead;
        return result;
    }
    // One progress scale for both halves: the check reports from 0 and the save goes on from
    // TILE_COUNT, so the totals the two pass along themselves are ignored.
    const int64_t total = int64_t{TILE_COUNT} + GROUP_COUNT;
    const SeamCheck check = CheckSeams(
        *registry, [&](int64_t done, int64_t) { ReportProgress(options.progress, done, total); });
    // StopRequested also catches a stop that came too late for the check to notice.
    if (check.stopped || StopRequested()) {
        result.status = RepairStatus::Stopped;
        result.message = "interrupted";
        return result;
    }
    if (!check.unreadable.empty()) {
        // Cut short or gone since it was loaded whole.
        result.status = RepairStatus::CannotRead;
        result.message = "cannot read " + TileNumbers(check.unreadable) + " of " +
                         TexturePathFor(inPath) + " any more; nothing was saved";
        return result;
    }

    // Which stored tile goes to each place, turned how.
    std::vector<int32_t> source(TILE_COUNT);
    std::vector<TileTurn> turn(TILE_COUNT, TileTurn::None);
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        source[static_cast<size_t>(tile)] = tile;
    }
    for (const SeamFinding& finding : check.findings) {
        switch (finding.kind) {
        case SeamFindingKind::Orientation:
            turn[static_cast<size_t>(finding.tile)] = finding.turn;
            ++result.turned;
            break;
        case SeamFindingKind::Swapped:
            // Exchanges what the two places hold at this moment, so exchanges that share a place
            // build on one another in the order of the findings. A single one of 5 and 9 leaves
            // source[5] = 9 and source[9] = 5.
            std::swap(source[static_cast<size_t>(finding.tile)],
                      source[static_cast<size_t>(finding.other)]);
            ++result.swapped;
            break;
        case SeamFindingKind::Colour: // blend puts colours right, not repair
            break;
        case SeamFindingKind::Seam:
            ++result.seamsLeft;
            break;
        }
    }
    // Returns before a commit is begun; seamsLeft still tells of the bad seams that have no remedy
    // here. Colour findings alone also end here.
    if (result.turned == 0 && result.swapped == 0) {
        result.status = RepairStatus::NothingToRepair;
        return result;
    }

    // Exchanged tiles keep pointing into the input's texture file, only at
    // each other's images; turned ones are staged in the commit's staging file.
    SetCommit commit;
    switch (BeginSetCommit(commit, output.base, options.ops, options.force, result.turned > 0,
                           result.message)) {
    case CommitResult::Begun:
        break;
    case CommitResult::Exists:
        result.status = RepairStatus::Exists;
        return result;
    default:
        result.status = RepairStatus::Failed;
        return result;
    }
    if (!CreateCommitFiles(commit, result.message)) {
        return result;
    }
    // A full copy, so slot fields not set below stay those of the place. The loop reads from
    // registry and writes to repaired: in a single registry, the second place of an exchange would
    // read a slot already overwritten.
    auto repaired = std::make_unique<TileRegistry>(*registry);
    std::vector<uint8_t> image(TILE_IMAGE_BYTES);
    std::vector<uint8_t> turned(TILE_IMAGE_BYTES);
    TileImageReader reader;
    int32_t staged = 0;
    for (int32_t place = 0; place < TILE_COUNT; ++place) {
        const TileSlot& from = registry->slots[static_cast<size_t>(source[place])];
        TileSlot& slot = repaired->slots[static_cast<size_t>(place)];
        if (turn[static_cast<size_t>(place)] == TileTurn::None) {
            slot.path = from.path;
            slot.chunkIndex = from.chunkIndex;
            // The stamp goes with the path and index, since it belongs to the image they point to.
            slot.stamped = from.stamped;
            slot.stamp = from.stamp;
            continue;
        }
        if (StopRequested()) {
            result.status = RepairStatus::Stopped;
            result.message = "interrupted";
            return result;
        }
        if (!ReadTileImage(reader, from, image.data())) {
            result.status = RepairStatus::CannotRead;
            // Names the stored tile whose image failed, which after an exchange is not the number
            // of the place.
            result.message = "cannot read " + TileNumbers({source[place]}) + " of " +
                             TexturePathFor(inPath) + " any more; nothing was saved";
            return result;
        }
        TurnTileImage(image.data(), turn[static_cast<size_t>(place)], turned.data());
        if (!WriteCommitFile(commit, commit.staging, turned.data(), TILE_IMAGE_BYTES,
                             result.message)) {
            return result;
        }
        slot.path = commit.staging.path;
        // Turned images are appended in place order, so the first gets index 0, the next 1; staged
        // must grow only after a successful write to match their positions in the file.
        slot.chunkIndex = staged++;
        // The stamp copied from the input's slot does not describe the newly written image.
        slot.stamped = false;
    }
    reader.Close();
    // Closed, not flushed to the disk: the save reads it back at once.
    if (commit.staging.file && !CloseCommitFile(commit, commit.staging, result.message)) {
        return result;
    }

    SaveOptions save;
    // A repaired set with tiles missing would be worse than none, so one unreadable tile makes the
    // whole save fail.
    save.allOrNothing = true;
    save.progress = [&](int64_t done, int64_t) {
        ReportProgress(options.progress, TILE_COUNT + done, total);
    };
    const SaveResult saved = SaveTileSetInCommit(*repaired, commit, save);
    result.status = StatusOfSave(saved.status);
    result.message = saved.message;
    // The status is already Failed by StatusOfSave; only the message is replaced, to name the
    // tiles that could not be read.
    if (saved.status == SaveStatus::Incomplete) {
        result.message = "cannot read " + TileNumbers(saved.leftOut) + " of " +
                         TexturePathFor(inPath) + " any more; nothing was saved";
    }
    result.written = saved.written;
    result.transparentOnly = saved.transparentOnly;
    return result;
}

} // namespace

RepairResult RepairTileSet(const std::string& inPath, const std::string& outPath,
                           const RepairOptions& options) {
    // The registries and image buffers are allocated on the heap, so running out of memory is
    // reported as a result; other exceptions pass through to the caller.
    try {
        return Repair(inPath, outPath, options);
    } catch (const std::bad_alloc&) {
        RepairResult result;
        result.message = "not enough memory to repair the set";
        return result;
    }
}
