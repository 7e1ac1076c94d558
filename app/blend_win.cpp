#include "app/blend.h"

#include "app/main_window.h"
#include "app/platform_dialogs.h"
#include "app/progress_window.h"
#include "app/replaced_sets.h"
#include "app/seam_check.h"
#include "app/tile_viewer.h"
#include "fileio/file_io.h"
#include "fileio/stop_request.h"
#include "fileio/system_error.h"
#include "grid/tile_grid.h"
#include "registry/tile_registry.h"
#include "res/resource.h"
#include "tileset/scratch_files.h"
#include "tileset/tile_image.h"

#include <algorithm>

TileBlendFunction BlendTilesFunction = BlendTiles;

namespace {

constexpr ProgressWindowSetup BLENDING_WINDOW{IDD_BLEND_PROGRESS, IDC_BLEND_PROGRESS};

// Tiles a line of the result box names; the rest are counted.
constexpr size_t TILES_LISTED = 20;

// One blend: what the check found (the Map item's), the tiles chosen and
// what the blend did. Written by the worker, read once it has ended.
struct BlendRun {
    SeamCheck check;
    std::vector<int32_t> chosen;
    TileBlend blend;
    std::string failure;
    bool cancelled = false;
};

std::string Counted(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "2 tiles are not 256 x 256 and were left as they are: 0008, 0009."
std::string LeftLine(const std::vector<int32_t>& tiles, const char* one, const char* many) {
    std::string line = Counted(tiles.size(), one, many);
    line += tiles.size() == 1 ? " and was left as it is: " : " and were left as they are: ";
    line += TileNumberList(tiles, TILES_LISTED);
    line += '.';
    return line;
}

// Whether the user should hear of tiles the blend left as they were.
bool LeftTiles(const TileBlend& blend) {
    return !blend.unreadable.empty() || !blend.alone.empty() || !blend.otherShape.empty();
}

// The progress of the first (0) or second (1) of two equal parts of the work.
ProgressFunction PartOf(const ProgressFunction& progress, int64_t part) {
    return [&progress, part](int64_t done, int64_t total) {
        ReportProgress(progress, part * total + done, 2 * total);
    };
}

// Blends run.chosen (the Map item: the tiles the seam check names as colour)
// of a copy of the registry under the blending window.
void RunBlend(HWND window, BlendRun& run, bool checkFirst) {
    const TileRegistry tiles = Registry;
    ClearStopRequest();
    run.failure =
        RunWithProgressWindow(window, BLENDING_WINDOW, [&](const ProgressFunction& progress) {
            if (checkFirst) {
                run.check = CheckSeamsFunction(tiles, PartOf(progress, 0));
                run.chosen = run.check.stopped ? std::vector<int32_t>{} : ColourTiles(run.check);
                if (run.chosen.empty()) {
                    return;
                }
            }
            run.blend =
                BlendTilesFunction(tiles, run.chosen, checkFirst ? PartOf(progress, 1) : progress);
        });
    run.cancelled = StopRequested() || run.check.stopped || run.blend.stopped;
    ClearStopRequest();
}

// Writes the images back to back into a new kept scratch file; path receives
// its name once it was created, and stays empty otherwise.
bool WriteScratchImages(const std::vector<BlendedTile>& tiles, std::string& path) {
    FileHandle scratch = CreateKeptScratchFile(path);
    if (!scratch) {
        path.clear(); // a name tried, not a file of ours
        return false;
    }
    for (const BlendedTile& blended : tiles) {
        if (blended.image.size() != TILE_IMAGE_BYTES ||
            !WriteAll(scratch.get(), blended.image.data(), TILE_IMAGE_BYTES)) {
            return false;
        }
    }
    return FlushToDisk(scratch.get());
}

// Points each blended tile's slot at its image in a scratch file of this run,
// stamped, its flags kept. All or nothing: false, with no slot changed, no
// file left and message naming the folder and the system's cause.
bool HoldBlendedImages(const std::vector<BlendedTile>& tiles, TileRegistry& registry,
                       std::string& message) {
    if (tiles.empty()) {
        return true;
    }
    std::string path;
    FileStamp stamp;
    if (!WriteScratchImages(tiles, path) || !GetFileStamp(path, stamp)) {
        const std::string cause = LastFileErrorText();
        if (!path.empty()) {
            RemoveFile(path);
        }
        message = "cannot write the blended tiles in " + TempFolder() +
                  (cause.empty() ? "" : ": " + cause);
        return false;
    }
    for (size_t i = 0; i < tiles.size(); ++i) {
        TileSlot& slot = registry.slots[static_cast<size_t>(tiles[i].tile)];
        slot.path = path;
        slot.chunkIndex = static_cast<int32_t>(i);
        slot.stamped = true;
        slot.stamp = stamp;
    }
    return true;
}

// Takes the blended images into the registry and shows them: the map (its
// pictures are kept by slot, so the new ones are read) and the viewer. A
// failed blend or scratch file is told in a box and changes nothing.
bool TakeBlend(HWND window, const BlendRun& run) {
    std::string message = run.failure;
    if (message.empty() && HoldBlendedImages(run.blend.tiles, Registry, message)) {
        RefreshMapAndStatus(window);
        RefreshTileViewer(window);
        return true;
    }
    ShowMessageBoxUtf8(window, std::string(BLEND_FAILED_TEXT) + "\n" + message, APP_TITLE,
                       MB_ICONERROR);
    return false;
}

} // namespace

std::string BlendResultText(const TileBlend& blend, const std::vector<int32_t>& unread) {
    const size_t count = blend.tiles.size();
    std::string text =
        count == 0 ? "No tile was blended."
                   : "Blended " + Counted(count, "tile", "tiles") + " in " +
                         Counted(static_cast<size_t>(blend.regions), "region", "regions") + ".";
    std::vector<int32_t> unreadAll = unread;
    unreadAll.insert(unreadAll.end(), blend.unreadable.begin(), blend.unreadable.end());
    std::sort(unreadAll.begin(), unreadAll.end());
    unreadAll.erase(std::unique(unreadAll.begin(), unreadAll.end()), unreadAll.end());
    const struct {
        const std::vector<int32_t>& tiles;
        const char* one;
        const char* many;
    } left[] = {
        {unreadAll, "tile could not be read", "tiles could not be read"},
        {blend.alone, "tile has no neighbour to blend into",
         "tiles have no neighbour to blend into"},
        {blend.otherShape, "tile is not 256 x 256", "tiles are not 256 x 256"},
    };
    for (const auto& tiles : left) {
        if (!tiles.tiles.empty()) {
            text += '\n';
            text += LeftLine(tiles.tiles, tiles.one, tiles.many);
        }
    }
    return text;
}

void BlendTileCommand(HWND window, int32_t tile) {
    if (!IsValidTile(tile) || !Registry.slots[static_cast<size_t>(tile)].loaded()) {
        return;
    }
    TellReplacedSetFiles(window);
    BlendRun run;
    run.chosen = {tile};
    RunBlend(window, run, false);
    // A cancel is the user's own doing: nothing to tell.
    if (!IsWindow(window) || run.cancelled || !TakeBlend(window, run)) {
        return;
    }
    if (LeftTiles(run.blend)) {
        ShowMessageBoxUtf8(window, BlendResultText(run.blend, {}), APP_TITLE, MB_ICONWARNING);
    }
}

void BlendUnfitTilesCommand(HWND window) {
    // The item is grayed then; the command sent anyway has nothing to blend.
    if (Registry.loadedCount == 0) {
        return;
    }
    TellReplacedSetFiles(window);
    BlendRun run;
    RunBlend(window, run, true);
    if (!IsWindow(window) || run.cancelled) {
        return;
    }
    const std::vector<int32_t>& unread = run.check.unreadable;
    if (run.failure.empty() && run.chosen.empty()) {
        std::string text = NO_COLOUR_TILES_TEXT;
        if (!unread.empty()) {
            text += '\n';
            text += LeftLine(unread, "tile could not be read", "tiles could not be read");
        }
        ShowMessageBoxUtf8(window, text, APP_TITLE,
                           unread.empty() ? MB_ICONINFORMATION : MB_ICONWARNING);
        return;
    }
    if (!TakeBlend(window, run)) {
        return;
    }
    // The blended tiles are on the map before the box names them.
    UpdateWindow(window);
    const bool whole = !run.blend.tiles.empty() && unread.empty() && !LeftTiles(run.blend);
    ShowMessageBoxUtf8(window, BlendResultText(run.blend, unread), APP_TITLE,
                       whole ? MB_ICONINFORMATION : MB_ICONWARNING);
}
