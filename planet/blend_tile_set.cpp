/*
 * Blends chosen tiles of a set and saves the outcome as a new set. Blend runs the stages in order:
 * check the output path, load the whole input, choose the tiles, blend them in memory, and only
 * then open a commit and write. One BlendSetResult passes through the stages; its status starts as
 * Failed, and a stage that ends the run early sets another status or leaves that one. The loaded
 * registry stays unchanged: writing works on a copy whose blended slots point at the staging file.
 */
#include "planet/blend_tile_set.h"

#include "fileio/file_io.h"
#include "fileio/stop_request.h"
#include "grid/tile_groups.h"
#include "planet/seam_check.h"
#include "planet/tile_blend.h"
#include "registry/tile_registry.h"
#include "tileset/set_commit.h"
#include "tileset/set_output.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_extract.h"
#include "tileset/tile_set_names.h"
#include "tileset/tile_set_save.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace {

// The last four cases all become Failed; WriteBlendedSet afterwards turns Incomplete into
// CannotRead, since there it means tiles that could not be read.
BlendSetStatus StatusOfSave(SaveStatus status) {
    switch (status) {
    case SaveStatus::Saved:
        return BlendSetStatus::Blended;
    case SaveStatus::Exists:
        return BlendSetStatus::Exists;
    case SaveStatus::Stopped:
        return BlendSetStatus::Stopped;
    case SaveStatus::Busy:
    case SaveStatus::Incomplete:
    case SaveStatus::Empty:
    case SaveStatus::Failed:
        break;
    }
    return BlendSetStatus::Failed;
}

// Shared by the check, the blend and the save, each of which can find a tile unreadable after the
// set was loaded whole.
std::string CannotReadAnyMore(const std::vector<int32_t>& tiles, const std::string& inPath) {
    return "cannot read " + TileNumbers(tiles) + " of " + TexturePathFor(inPath) +
           " any more; nothing was saved";
}

// Checks the output path; false with the result's status and message set.
bool CheckOutput(const std::string& inPath, const std::string& outPath, bool force,
                 SetOutput& output, BlendSetResult& result) {
    // Over the input, "exists already; --force replaces it" would be bad advice.
    if (HasBinExtension(outPath)) {
        // The base keeps its dot, so "map.bin" gives "map." and from it "map.bin" and "map.tex".
        output.base = outPath.substr(0, ExtensionOffset(outPath));
        output.description = output.base + "bin";
        output.texture = output.base + "tex";
        // Tested before CheckSetOutput and without regard to force, so forcing cannot replace the
        // input. A path without the extension skips this and is left for CheckSetOutput to judge.
        if (WritesOverSet(output, inPath)) {
            result.status = BlendSetStatus::SameAsInput;
            result.description = output.description;
            result.message =
                "will not write the blended set over the set it blends: " + output.description;
            return false;
        }
    }
    switch (CheckSetOutput(outPath, force, output, result.message)) {
    case SetOutputCheck::Ready:
        result.description = output.description;
        return true;
    case SetOutputCheck::BadOutput:
        result.status = BlendSetStatus::BadOutput;
        return false;
    case SetOutputCheck::Exists:
        result.status = BlendSetStatus::Exists;
        return false;
    case SetOutputCheck::Failed:
        break;
    }
    result.status = BlendSetStatus::Failed;
    return false;
}

// The tiles to blend: those given, or the seam check's colour tiles. False
// when stopped or a tile could not be read, with the result's status set.
bool ChooseTiles(const TileRegistry& registry, const std::string& inPath,
                 const BlendSetOptions& options, int64_t total, std::vector<int32_t>& chosen,
                 BlendSetResult& result) {
    // Given tiles are only sorted into held and not held, in their order; a tile given twice is
    // passed on twice. If none is held, chosen stays empty and Blend ends with NothingToBlend.
    if (!options.tiles.empty()) {
        for (int32_t tile : options.tiles) {
            // The range test must come first, as the number comes from the caller and indexes the
            // slots.
            const bool inSet = tile >= 0 && tile < TILE_COUNT &&
                               registry.slots[static_cast<size_t>(tile)].loaded();
            (inSet ? chosen : result.notInSet).push_back(tile);
        }
        return true;
    }
    const SeamCheck check = CheckSeams(
        registry, [&](int64_t done, int64_t) { ReportProgress(options.progress, done, total); });
    // The stop is looked at before the unreadable tiles, so an interrupted check is reported as
    // stopped whatever it had found.
    if (check.stopped || StopRequested()) {
        result.status = BlendSetStatus::Stopped;
        result.message = "interrupted";
        return false;
    }
    if (!check.unreadable.empty()) {
        // Cut short or gone since it was loaded whole.
        result.status = BlendSetStatus::CannotRead;
        result.message = CannotReadAnyMore(check.unreadable, inPath);
        return false;
    }
    chosen = ColourTiles(check);
    return true;
}

// Writes the set: blended tiles staged in the commit's staging file, every
// other tile pointing at its image in the input as it was.
void WriteBlendedSet(const TileRegistry& registry, const TileBlend& blend,
                     const std::string& inPath, const SetOutput& output,
                     const BlendSetOptions& options, const ProgressFunction& saveProgress,
                     BlendSetResult& result) {
    SetCommit commit;
    // Looks for an existing set again: one may have appeared at the output during the blend, long
    // after CheckOutput ran.
    switch (BeginSetCommit(commit, output.base, options.ops, options.force, true, result.message)) {
    case CommitResult::Begun:
        break;
    case CommitResult::Exists:
        result.status = BlendSetStatus::Exists;
        return;
    default:
        result.status = BlendSetStatus::Failed;
        return;
    }
    // Plain returns like this one leave the status at Failed, which nothing has changed up to
    // here; the message comes from the call.
    if (!CreateCommitFiles(commit, result.message)) {
        return;
    }
    // On the heap for its size, like the registry it copies. Slots not touched below keep pointing
    // at the input.
    auto blended = std::make_unique<TileRegistry>(registry);
    int32_t staged = 0;
    for (const BlendedTile& tile : blend.tiles) {
        // Asked once per tile, so a stop takes effect between two images.
        if (StopRequested()) {
            result.status = BlendSetStatus::Stopped;
            result.message = "interrupted";
            return;
        }
        if (!WriteCommitFile(commit, commit.staging, tile.image.data(), TILE_IMAGE_BYTES,
                             result.message)) {
            return;
        }
        TileSlot& slot = blended->slots[static_cast<size_t>(tile.tile)];
        slot.path = commit.staging.path;
        // Counts the images in the order they are written, not by tile number: the third blended
        // tile gets index 2. The write above and this count must stay in step.
        slot.chunkIndex = staged++;
        slot.stamped = false;
    }
    // Closed, not flushed to the disk: the save reads it back at once.
    if (!CloseCommitFile(commit, commit.staging, result.message)) {
        return;
    }
    SaveOptions save;
    // A single tile that cannot be read then fails the save as Incomplete instead of leaving a set
    // with a gap.
    save.allOrNothing = true;
    save.progress = saveProgress;
    const SaveResult saved = SaveTileSetInCommit(*blended, commit, save);
    result.status = StatusOfSave(saved.status);
    result.message = saved.message;
    if (saved.status == SaveStatus::Incomplete) {
        result.status = BlendSetStatus::CannotRead;
        result.message = CannotReadAnyMore(saved.leftOut, inPath);
    }
    result.written = saved.written;
    result.transparentOnly = saved.transparentOnly;
}

// The output is checked before the set is loaded, so a bad path is refused before the long work
// begins.
BlendSetResult Blend(const std::string& inPath, const std::string& outPath,
                     const BlendSetOptions& options) {
    BlendSetResult result;
    SetOutput output;
    if (!CheckOutput(inPath, outPath, options.force, output, result)) {
        return result;
    }
    // A registry holds 1456 slots: too big for the stack. The set is whole
    // (recovered, its texture file long enough) once this succeeds.
    auto registry = std::make_unique<TileRegistry>();
    int32_t count = 0;
    if (!LoadWholeTileSet(*registry, inPath, result.message, count)) {
        result.status = BlendSetStatus::CannotRead;
        return result;
    }
    // Progress: the check (when it chooses), the blend, the save.
    const int64_t checkSteps = options.tiles.empty() ? TILE_COUNT : 0;
    const int64_t total = checkSteps + TILE_COUNT + GROUP_COUNT;
    std::vector<int32_t> chosen;
    if (!ChooseTiles(*registry, inPath, options, total, chosen, result)) {
        return result;
    }
    if (chosen.empty()) {
        result.status = BlendSetStatus::NothingToBlend;
        return result;
    }
    // Scales the blend's own steps to TILE_COUNT: with 1456 tiles, 3 of 12 steps count as 3 * 1456
    // / 12 = 364. Multiplying first keeps the integer division from giving 0, and the max avoids
    // dividing by zero when there are no steps.
    const TileBlend blend = BlendTiles(*registry, chosen, [&](int64_t done, int64_t all) {
        ReportProgress(options.progress, checkSteps + done * TILE_COUNT / std::max<int64_t>(all, 1),
                       total);
    });
    if (blend.stopped || StopRequested()) {
        result.status = BlendSetStatus::Stopped;
        result.message = "interrupted";
        return result;
    }
    // Copied before the tests below, so the caller gets the lists even when nothing is saved.
    result.unreadable = blend.unreadable;
    result.alone = blend.alone;
    result.otherShape = blend.otherShape;
    result.tiles = static_cast<int32_t>(blend.tiles.size());
    result.regions = blend.regions;
    if (!blend.unreadable.empty()) {
        // The save wants every tile whole: it would fail on them all the same.
        result.status = BlendSetStatus::CannotRead;
        result.message = CannotReadAnyMore(blend.unreadable, inPath);
        return result;
    }
    if (blend.tiles.empty()) {
        // count is the number of tiles loaded, so equality means that every tile was chosen and
        // none had anything to blend against. If no tile was alone, for instance because all had
        // another shape, the status is NothingToBlend.
        result.allChosen = static_cast<int32_t>(blend.alone.size()) == count;
        result.status = blend.alone.empty() ? BlendSetStatus::NothingToBlend
                                            : BlendSetStatus::NothingToBlendAgainst;
        return result;
    }
    // The save's steps start where the check and the blend ended, so progress does not fall back.
    WriteBlendedSet(
        *registry, blend, inPath, output, options,
        [&](int64_t done, int64_t) {
            ReportProgress(options.progress, checkSteps + TILE_COUNT + done, total);
        },
        result);
    return result;
}

} // namespace

// Only running out of memory is turned into a result; other exceptions pass through to the caller.
BlendSetResult BlendTileSet(const std::string& inPath, const std::string& outPath,
                            const BlendSetOptions& options) {
    try {
        return Blend(inPath, outPath, options);
    } catch (const std::bad_alloc&) {
        // A fresh result, as the one inside Blend is gone; its status is Failed by default.
        BlendSetResult result;
        result.message = "not enough memory to blend the set";
        return result;
    }
}
