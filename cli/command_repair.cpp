// velmora-tiles repair SET_tile.bin OUT_tile.bin [--force]: a new set in which
// the tiles that the seam check finds turned, mirrored or in each other's
// places are put right, losslessly, saved as the window program saves.
#include "cli/cli.h"
#include "planet/seam_repair.h"

#include <string>

namespace {

std::string Count(int32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The seams that no turn or exchange explains, and where to see them.
void PrintSeamsLeft(int32_t seams, const std::string& set) {
    if (seams > 0) {
        PrintLine(Count(seams, "seam", "seams") + " left as " +
                  (seams == 1 ? "it is" : "they are") + ": velmora-tiles verify --seams " + set +
                  " lists " + (seams == 1 ? "it" : "them"));
    }
}

} // namespace

int RunRepair(const CommandArgs& args) {
    const std::string& input = args.operands[0];
    RepairOptions options;
    options.force = args.Has("--force");
    options.progress = MakeProgressBar(args, "repair");
    const RepairResult result = RepairTileSet(input, args.operands[1], options);
    switch (result.status) {
    case RepairStatus::Repaired:
        break;
    case RepairStatus::NothingToRepair:
        EndProgress();
        PrintLine("nothing to repair in " + input +
                  ": no tile is turned, mirrored or in another's place; nothing was written");
        PrintSeamsLeft(result.seamsLeft, input);
        return EXIT_SUCCEEDED;
    case RepairStatus::BadOutput:
        return UsageError("repair: " + result.message);
    case RepairStatus::Exists:
        return Fail(result.message + "; --force replaces it");
    case RepairStatus::SameAsInput:
    case RepairStatus::CannotRead:
    case RepairStatus::Stopped: // the caller reports the interruption
    case RepairStatus::Failed:
        return Fail(result.message);
    }
    EndProgress(); // the summary goes on lines of its own, not after the bar
    PrintLine("turned " + Count(result.turned, "tile", "tiles") + ", exchanged " +
              Count(result.swapped, "pair", "pairs") + ", into " + result.description);
    if (!result.transparentOnly.empty()) {
        PrintLine("left out " + TileList(result.transparentOnly, true) +
                  (result.transparentOnly.size() == 1 ? ": it holds" : ": they hold") +
                  " only transparent blocks, which a tile set does not keep");
    }
    PrintSeamsLeft(result.seamsLeft, result.description);
    return EXIT_SUCCEEDED;
}
