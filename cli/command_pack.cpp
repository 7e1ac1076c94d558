// velmora-tiles pack OUT_tile.bin INPUT... [--force]: a set built from tile
// files, folders of them and other sets, saved as the window program saves.
#include "cli/cli.h"
#include "tileset/tile_set_pack.h"
#include "tileset/tile_set_save.h"

#include <cstdio>
#include <string>
#include <vector>

int RunPack(const CommandArgs& args) {
    const std::vector<std::string> inputs(args.operands.begin() + 1, args.operands.end());
    const PackResult result =
        PackTileSet(args.operands[0], inputs, args.Has("--force"), MakeProgressBar(args, "pack"));
    // Packing onto an input set may have left copies of its images behind.
    RemoveScratchFiles();
    switch (result.status) {
    case PackStatus::Packed:
        EndProgress(); // the summary goes on a line of its own, not after the bar
        std::printf("packed %d tiles into %s", static_cast<int>(result.written),
                    result.description.c_str());
        if (result.written < result.tiles) {
            // The window program's Save leaves out a tile without a GE block, too.
            std::printf(" (%d of the %d tiles given hold no block of the GE kind and are left "
                        "out)",
                        static_cast<int>(result.tiles - result.written),
                        static_cast<int>(result.tiles));
        }
        std::printf("\n");
        return EXIT_SUCCEEDED;
    case PackStatus::BadOutput:
        return UsageError("pack: " + result.message);
    case PackStatus::Exists:
        return Fail(result.message + "; --force replaces it");
    case PackStatus::Stopped: // the run was undone; the caller reports the interruption
    case PackStatus::Failed:
        break;
    }
    return Fail(result.message);
}
