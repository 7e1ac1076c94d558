// velmora-tiles verify: every problem of a set, one a line (or as one JSON
// object); exit 1 when there is any. With --seams the tiles that do not fit
// their neighbours follow the set's own problems.
#include "cli/cli.h"
#include "fileio/stop_request.h"
#include "planet/seam_check.h"
#include "registry/tile_registry.h"
#include "tileset/set_commit.h"
#include "tileset/tile_set_check.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_names.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

nlohmann::ordered_json SeamJson(const SeamFinding& finding) {
    nlohmann::ordered_json object = {{"kind", SeamFindingKindName(finding.kind)},
                                     {"tile", finding.tile}};
    switch (finding.kind) {
    case SeamFindingKind::Orientation:
        object["turn"] = TileTurnName(finding.turn);
        break;
    case SeamFindingKind::Swapped:
        object["other"] = finding.other;
        break;
    case SeamFindingKind::Colour: {
        nlohmann::ordered_json gain = nlohmann::ordered_json::array();
        nlohmann::ordered_json offset = nlohmann::ordered_json::array();
        for (size_t c = 0; c < 3; ++c) {
            gain.push_back(std::round(finding.gain[c] * 100) / 100);
            offset.push_back(std::round(finding.offset[c] * 10) / 10);
        }
        object["gain"] = std::move(gain);
        object["offset"] = std::move(offset);
        break;
    }
    case SeamFindingKind::Seam:
        object["other"] = finding.other;
        object["side"] = TileSideName(finding.side);
        object["score"] = std::round(finding.score * 10) / 10;
        break;
    }
    object["message"] = SeamFindingText(finding);
    return object;
}

void PrintJson(const std::vector<TileSetProblem>& found,
               const std::vector<SeamFinding>& seams = {}) {
    nlohmann::ordered_json problems = nlohmann::ordered_json::array();
    for (const TileSetProblem& problem : found) {
        problems.push_back({
            {"kind", ProblemKindName(problem.kind)},
            {"tile", problem.tile == NO_TILE ? nlohmann::ordered_json(nullptr)
                                             : nlohmann::ordered_json(problem.tile)},
            {"message", problem.message},
        });
    }
    for (const SeamFinding& finding : seams) {
        problems.push_back(SeamJson(finding));
    }
    const nlohmann::ordered_json object = {{"ok", problems.empty()},
                                           {"problems", std::move(problems)}};
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

// A set that cannot be checked at all: with --json still one object, so that
// "verify --json > report.json" never leaves an empty report.
int CannotCheck(const CommandArgs& args, ProblemKind kind, const std::string& message) {
    if (!args.Has("--json")) {
        return Fail(message);
    }
    PrintJson({{kind, NO_TILE, message}});
    return EXIT_FAILED;
}

} // namespace

int RunVerify(const CommandArgs& args) {
    const std::string& path = args.operands[0];
    std::string recovery;
    if (!RecoverTileSet(path, recovery)) {
        return CannotCheck(args, ProblemKind::InterruptedSave, recovery);
    }
    const TileSetCheck check =
        CheckTileSet(path, TexturePathFor(path), MakeProgressBar(args, "verify"));
    EndProgress();
    if (StopRequested()) {
        return EXIT_FAILED; // an unfinished list is no answer; the program says "interrupted"
    }
    if (!check.read) {
        return CannotCheck(args, ProblemKind::DescriptionMissing, check.error);
    }
    std::vector<SeamFinding> seams;
    if (args.Has("--seams")) {
        // The tiles as the window program loads them: present entries in file order.
        const auto registry = std::make_unique<TileRegistry>();
        LoadTileSet(*registry, path, TexturePathFor(path));
        seams = CheckSeams(*registry, MakeProgressBar(args, "seams")).findings;
        EndProgress();
        if (StopRequested()) {
            return EXIT_FAILED;
        }
    }
    const size_t count = check.problems.size() + seams.size();
    if (args.Has("--json")) {
        PrintJson(check.problems, seams);
        return count == 0 ? EXIT_SUCCEEDED : EXIT_FAILED;
    }
    if (count == 0) {
        PrintLine(path + ": ok, " + std::to_string(check.tilesPresent) +
                  (check.tilesPresent == 1 ? " tile" : " tiles"));
        return EXIT_SUCCEEDED;
    }
    for (const TileSetProblem& problem : check.problems) {
        if (problem.tile == NO_TILE) {
            PrintLine(problem.message);
        } else {
            char tile[16];
            std::snprintf(tile, sizeof tile, "tile %04d: ", static_cast<int>(problem.tile));
            PrintLine(tile + problem.message);
        }
    }
    for (const SeamFinding& finding : seams) {
        PrintLine(SeamFindingText(finding));
    }
    // The count goes to stderr, after the list it sums up.
    std::fflush(stdout);
    return Fail(path + ": " + std::to_string(count) + (count == 1 ? " problem" : " problems"));
}
