// velmora-tiles blend SET_tile.bin OUT_tile.bin [--tiles LIST] [--force]: a
// new set in which the tiles that differ in colour from their neighbours (or
// the tiles listed) are blended into them, every other tile bit for bit as it
// was, saved as the window program saves.
#include "cli/cli.h"
#include "cli/tile_list.h"
#include "grid/tile_grid.h"
#include "planet/blend_tile_set.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Count(int32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void Note(const std::string& note) {
    std::fprintf(stderr, "%s: note: %s\n", PROGRAM_NAME, Printable(note).c_str());
}

// "left tile 0100 as it is: why", "left tiles 0100 and 0101 as they are: why".
void PrintLeft(const std::vector<int32_t>& tiles, const std::string& why) {
    if (!tiles.empty()) {
        PrintLine("left " + TileList(tiles, true) +
                  (tiles.size() == 1 ? " as it is: " : " as they are: ") + why);
    }
}

// What the blend left as it was, and what the save left out.
void PrintLeftAlone(const BlendSetResult& result) {
    PrintLeft(result.alone, "nothing to blend against (no readable neighbour outside the "
                            "tiles blended)");
    PrintLeft(result.otherShape, "its picture is not 256 x 256");
    if (!result.transparentOnly.empty()) {
        PrintLine("left out " + TileList(result.transparentOnly, true) +
                  (result.transparentOnly.size() == 1 ? ": it holds" : ": they hold") +
                  " only transparent blocks, which a tile set does not keep");
    }
}

// The tiles of a --tiles list, ascending; false with message when it is malformed.
bool ListedTiles(const std::string& list, std::vector<int32_t>& tiles, std::string& message) {
    std::vector<bool> listed;
    if (!ParseTileList(list, listed, message)) {
        return false;
    }
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (listed[static_cast<size_t>(tile)]) {
            tiles.push_back(tile);
        }
    }
    return true;
}

// Why a blend found nothing to blend.
std::string NothingToBlendReason(const BlendSetResult& result, const BlendSetOptions& options) {
    if (!result.otherShape.empty()) {
        return ": no tile chosen can be blended";
    }
    return options.tiles.empty() ? ": no tile differs in colour from its neighbours"
                                 : ": the set holds none of the tiles listed";
}

} // namespace

int RunBlend(const CommandArgs& args) {
    const std::string& input = args.operands[0];
    BlendSetOptions options;
    std::string message;
    if (args.Has("--tiles") && !ListedTiles(args.Value("--tiles", ""), options.tiles, message)) {
        return UsageError("blend: " + message);
    }
    options.force = args.Has("--force");
    options.progress = MakeProgressBar(args, "blend");
    const BlendSetResult result = BlendTileSet(input, args.operands[1], options);
    if (!result.notInSet.empty()) {
        EndProgress();
        Note("--tiles names " + TileList(result.notInSet, true) + ", which the set does not hold");
    }
    switch (result.status) {
    case BlendSetStatus::Blended:
        break;
    case BlendSetStatus::NothingToBlend:
        EndProgress();
        PrintLine("nothing to blend in " + input + NothingToBlendReason(result, options) +
                  "; nothing was written");
        PrintLeftAlone(result);
        return EXIT_SUCCEEDED;
    case BlendSetStatus::NothingToBlendAgainst:
        return Fail("nothing to blend against in " + input +
                    (result.allChosen ? ": every tile of the set is to be blended, so none is "
                                        "left to take colours from"
                                      : ": no tile to be blended has a readable neighbour "
                                        "outside the tiles to be blended") +
                    "; nothing was written");
    case BlendSetStatus::BadOutput:
        return UsageError("blend: " + result.message);
    case BlendSetStatus::Exists:
        return Fail(result.message + "; --force replaces it");
    case BlendSetStatus::SameAsInput:
    case BlendSetStatus::CannotRead:
    case BlendSetStatus::Stopped: // the caller reports the interruption
    case BlendSetStatus::Failed:
        return Fail(result.message);
    }
    EndProgress(); // the summary goes on lines of its own, not after the bar
    PrintLine("blended " + Count(result.tiles, "tile", "tiles") + " in " +
              Count(result.regions, "region", "regions") + " into " + result.description);
    PrintLeftAlone(result);
    return EXIT_SUCCEEDED;
}
