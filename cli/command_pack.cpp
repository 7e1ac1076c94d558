// velmora-tiles pack OUT_tile.bin INPUT... [--force]: a set built from tile
// files, folders of them and other sets, saved as the window program saves.
#include "cli/cli.h"
#include "tileset/tile_set_pack.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The tiles that a set leaves out: the window program's Save keeps no tile
// whose every block is of DXT1's three-colour kind, which may be transparent.
std::string LeftOut(const std::vector<int32_t>& tiles) {
    return TileList(tiles, true) + (tiles.size() == 1 ? " holds" : " hold") +
           " only transparent blocks, which a tile set does not keep";
}

} // namespace

int RunPack(const CommandArgs& args) {
    const std::vector<std::string> inputs(args.operands.begin() + 1, args.operands.end());
    const PackResult result =
        PackTileSet(args.operands[0], inputs, args.Has("--force"), MakeProgressBar(args, "pack"));
    switch (result.status) {
    case PackStatus::Packed: {
        EndProgress(); // the summary goes on a line of its own, not after the bar
        std::string summary = "packed " + std::to_string(result.written) +
                              (result.written == 1 ? " tile into " : " tiles into ") +
                              result.description;
        if (!result.transparentOnly.empty()) {
            summary += " (" + LeftOut(result.transparentOnly) + ")";
        }
        PrintLine(summary);
        return EXIT_SUCCEEDED;
    }
    case PackStatus::BadOutput:
        return UsageError("pack: " + result.message);
    case PackStatus::Exists:
        return Fail(result.message + "; --force replaces it");
    case PackStatus::Stopped: // the run was undone; the caller reports the interruption
    case PackStatus::Failed:
        break;
    }
    // Every tile given left out: no set is written.
    if (!result.transparentOnly.empty() &&
        result.transparentOnly.size() == static_cast<size_t>(result.tiles)) {
        return Fail("nothing to pack into " + result.description + ": " +
                    LeftOut(result.transparentOnly));
    }
    return Fail(result.message);
}
