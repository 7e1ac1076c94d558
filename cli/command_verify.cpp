// velmora-tiles verify: every problem of a set, one a line (or as one JSON
// object); exit 1 when there is any.
#include "cli/cli.h"
#include "tileset/tile_set_check.h"
#include "tileset/tile_set_names.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

void PrintJson(const TileSetCheck& check) {
    nlohmann::ordered_json problems = nlohmann::ordered_json::array();
    for (const TileSetProblem& problem : check.problems) {
        problems.push_back({
            {"kind", ProblemKindName(problem.kind)},
            {"tile", problem.tile == NO_TILE ? nlohmann::ordered_json(nullptr)
                                             : nlohmann::ordered_json(problem.tile)},
            {"message", problem.message},
        });
    }
    const nlohmann::ordered_json object = {{"ok", check.problems.empty()},
                                           {"problems", std::move(problems)}};
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

} // namespace

int RunVerify(const CommandArgs& args) {
    const std::string& path = args.operands[0];
    const TileSetCheck check =
        CheckTileSet(path, TexturePathFor(path), MakeProgressBar(args, "verify"));
    EndProgress();
    if (!check.read) {
        return Fail(check.error);
    }
    if (args.Has("--json")) {
        PrintJson(check);
        return check.problems.empty() ? EXIT_SUCCEEDED : EXIT_FAILED;
    }
    if (check.problems.empty()) {
        std::printf("%s: ok, %d %s\n", path.c_str(), check.tilesPresent,
                    check.tilesPresent == 1 ? "tile" : "tiles");
        return EXIT_SUCCEEDED;
    }
    for (const TileSetProblem& problem : check.problems) {
        if (problem.tile == NO_TILE) {
            std::printf("%s\n", problem.message.c_str());
        } else {
            std::printf("tile %04d: %s\n", problem.tile, problem.message.c_str());
        }
    }
    // The count goes to stderr, after the list it sums up.
    std::fflush(stdout);
    const size_t count = check.problems.size();
    return Fail(path + ": " + std::to_string(count) + (count == 1 ? " problem" : " problems"));
}
