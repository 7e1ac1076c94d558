// velmora-tiles info: the facts of a set as stored, as text or one JSON object.
#include "cli/cli.h"
#include "tileset/set_commit.h"
#include "tileset/tile_set_check.h"
#include "tileset/tile_set_names.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

nlohmann::ordered_json InfoJson(const TileSetInfo& info) {
    nlohmann::ordered_json tiles = nlohmann::ordered_json::array();
    for (const TileSetEntry& e : info.entries) {
        tiles.push_back(
            {{"tile", e.tile}, {"chunk", e.entry.chunkIndex}, {"flags", e.entry.blockFlags}});
    }
    nlohmann::ordered_json object = {
        {"name", info.name},
        {"description", info.descriptionPath},
        {"texture", info.texturePath},
        {"tiles_present", info.tilesPresent},
        {"texture_bytes", info.textureBytes < 0 ? nlohmann::ordered_json(nullptr)
                                                : nlohmann::ordered_json(info.textureBytes)},
        {"texture_bytes_expected", info.textureBytesExpected},
        {"tiles", std::move(tiles)},
        {"problems", nlohmann::ordered_json::array()},
    };
    return object;
}

void PrintJson(const nlohmann::ordered_json& object) {
    const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

void PrintText(const TileSetInfo& info) {
    const std::string textureBytes =
        info.textureBytes < 0 ? "missing," : std::to_string(info.textureBytes) + " of";
    PrintLine("Name: " + info.name);
    PrintLine("Description: " + info.descriptionPath);
    PrintLine("Texture: " + info.texturePath);
    std::printf("Tiles: %d of %d\n", info.tilesPresent, TILE_COUNT);
    std::printf("Texture bytes: %s %lld expected\n", textureBytes.c_str(),
                static_cast<long long>(info.textureBytesExpected));
    // Flags 1 is DXT1's four-colour mode (colour0 >= colour1, equal colours
    // aside); flags 2 the three-colour mode, which may hold transparent pixels.
    std::printf("Block kinds: %d four-colour only (flags 1), %d three-colour only (flags 2), "
                "%d both or unexamined (flags 3), %d other\n",
                info.geOnly, info.ltOnly, info.both, info.other);
}

// A description too short to hold its entries: what can be told of the set,
// and the problem in verify's words (one JSON object with --json, the count
// on stderr otherwise, as verify reports it). Exit 1.
int ReportShortDescription(const CommandArgs& args, const TileSetInfo& info) {
    const std::string problem = DescriptionSizeProblem(info.descriptionBytes);
    if (args.Has("--json")) {
        nlohmann::ordered_json object = InfoJson(info);
        object["tiles_present"] = nullptr;
        object["texture_bytes_expected"] = nullptr;
        object["problems"] =
            nlohmann::ordered_json::array({{{"kind", ProblemKindName(ProblemKind::DescriptionSize)},
                                            {"tile", nullptr},
                                            {"message", problem}}});
        PrintJson(object);
        return EXIT_FAILED;
    }
    PrintLine("Name: " + info.name);
    PrintLine("Description: " + info.descriptionPath);
    PrintLine("Texture: " + info.texturePath);
    PrintLine(problem);
    std::fflush(stdout);
    return Fail(info.descriptionPath + ": 1 problem");
}

} // namespace

int RunInfo(const CommandArgs& args) {
    const std::string& path = args.operands[0];
    TileSetInfo info;
    std::string error;
    if (!RecoverTileSet(path, error)) {
        return Fail(error);
    }
    if (!ReadTileSetInfo(path, TexturePathFor(path), info, error)) {
        const bool tooShort = info.descriptionBytes >= 0 &&
                              info.descriptionBytes < static_cast<int64_t>(DESCRIPTION_FILE_BYTES);
        return tooShort ? ReportShortDescription(args, info) : Fail(error);
    }
    if (args.Has("--json")) {
        PrintJson(InfoJson(info));
    } else {
        PrintText(info);
    }
    return EXIT_SUCCEEDED;
}
