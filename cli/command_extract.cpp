// velmora-tiles extract SET_tile.bin DIR [--name NAME] [--force]: every tile
// of a set written to DIR as a tile file of its own.
#include "cli/cli.h"
#include "tileset/tile_set_extract.h"
#include "tileset/tile_set_names.h"

#include <cstdio>
#include <string>

int RunExtract(const CommandArgs& args) {
    const std::string& set = args.operands[0];
    const std::string& folder = args.operands[1];
    const bool named = args.Has("--name");
    const std::string name = args.Value("--name", TileSetNameOf(set));
    const ExtractResult result =
        ExtractTileSet(set, folder, name, args.Has("--force"), MakeProgressBar(args, "extract"));
    switch (result.status) {
    case ExtractStatus::Extracted:
        EndProgress(); // the summary goes on a line of its own, not after the bar
        PrintLine("extracted " + std::to_string(result.tiles) +
                  (result.tiles == 1 ? " tile to " : " tiles to ") + folder);
        return EXIT_SUCCEEDED;
    case ExtractStatus::BadName:
        // The name is the user's to choose: a usage error, also when it came
        // from the set's file name.
        if (named) {
            return UsageError("extract: bad --name '" + name + "': " + result.message);
        }
        return UsageError("extract: the set name '" + name + "' of " + set +
                          " cannot name tile files (" + result.message + "); give one with --name");
    case ExtractStatus::Exists:
        return Fail(result.message + "; --force replaces it");
    case ExtractStatus::Stopped: // the run was undone; the caller reports the interruption
    case ExtractStatus::Failed:
        break;
    }
    return Fail(result.message);
}
