// Names taken from the user: tile file titles ("<set>_9_<tile>.dds"), set
// names cut to length, and the names of a set's files made from a path.
// Every result must keep the properties the rest of the program relies on.
#include "fuzz/fuzz_support.h"
#include "registry/tile_files.h"
#include "registry/tile_registry.h"
#include "tileset/tile_set_names.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Well-formed UTF-8 (any code point, shortest forms not insisted on): lead
// bytes followed by as many continuation bytes as they announce.
bool IsWholeUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead & 0xC0) == 0x80 || lead >= 0xF8 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void CheckCut(std::string_view text) {
    const std::string cut = CutTileSetName(text);
    fuzz::Check(cut.size() <= TILE_SET_NAME_MAX, "a cut name fits TILE_SET_NAME_MAX");
    fuzz::Check(text.substr(0, cut.size()) == cut, "a cut name is a prefix of the text");
    if (text.size() <= TILE_SET_NAME_MAX) {
        fuzz::Check(cut.size() == text.size(), "a name that fits is kept whole");
    } else {
        fuzz::Check(cut.size() + 3 >= TILE_SET_NAME_MAX, "at most one character is cut off");
    }
    if (IsWholeUtf8(text)) {
        fuzz::Check(IsWholeUtf8(cut), "a cut never splits a character");
    }
}

// The name that the registry gives the tile parses back to the tile, when a
// file system could hold it at all.
void CheckRoundTrip(const TileRegistry& registry, int32_t tile) {
    const std::string name = TileFileName(registry, tile);
    if (name.size() <= FILE_TITLE_MAX && registry.tileSetName.find('\0') == std::string::npos) {
        fuzz::Check(ParseTileFileTitle(name) == tile, "TileFileName parses back to its tile");
        if (!registry.tileSetName.empty()) {
            fuzz::Check(ParseExactTileFileTitle(name) == tile,
                        "TileFileName of a named set is an exact title");
        }
    }
}

void CheckTitle(std::string_view title) {
    const std::optional<int32_t> tile = ParseTileFileTitle(title);
    if (tile) {
        fuzz::Check(IsValidTile(*tile), "a parsed tile is in 0 .. 1455");
    }
    // The command line's exact names are a part of what the window program takes.
    const std::optional<int32_t> exact = ParseExactTileFileTitle(title);
    if (exact) {
        fuzz::Check(exact == tile, "an exact title names the same tile in the loose parse");
        fuzz::Check(title.size() > 11 && title.substr(title.size() - 11, 3) == "_9_",
                    "an exact title ends in _9_NNNN.dds");
    }

    const auto registry = std::make_unique<TileRegistry>();
    const bool registered = RegisterTileFile(*registry, title, "some/path", RegisterMode::Normal);
    fuzz::Check(registered == tile.has_value(), "a title registers exactly when it parses");
    fuzz::Check(registry->loadedCount == (registered ? 1 : 0) &&
                    registry->activeCount == registry->loadedCount,
                "registering counts the slot");
    if (registered) {
        const TileSlot& slot = registry->slots[static_cast<size_t>(*tile)];
        fuzz::Check(slot.path == "some/path" && slot.active && !slot.test && slot.chunkIndex == 0,
                    "the named slot holds the file, active");
        CheckRoundTrip(*registry, *tile); // no set name yet: "*"
    }

    AdoptTileSetName(*registry, title);
    const std::string& name = registry->tileSetName;
    fuzz::Check(name.find('_') == std::string::npos && name.find('\0') == std::string::npos,
                "an adopted name holds no _ and no NUL");
    fuzz::Check(name.size() <= TILE_SET_NAME_MAX && title.substr(0, name.size()) == name,
                "an adopted name is a short prefix of the title");
    const std::string adopted = name;
    AdoptTileSetName(*registry, "Other_9_0001.dds");
    fuzz::Check(name == (adopted.empty() ? "Other" : adopted), "a set name is never replaced");
    if (registered) {
        CheckRoundTrip(*registry, *tile);
    }

    // The text as a set name of its own, as a dialog may give it.
    registry->tileSetName = CutTileSetName(title);
    for (const int32_t t : {0, 1455, tile.value_or(728)}) {
        CheckRoundTrip(*registry, t);
    }
}

// The text as the path of a description file.
void CheckPath(std::string_view path) {
    const std::string_view title = FileTitleOf(path);
    fuzz::Check(title.find('/') == std::string_view::npos, "a file title holds no separator");
    fuzz::Check(path.ends_with(title), "a file title ends the path");

    const size_t extension = ExtensionOffset(path);
    fuzz::Check(extension <= path.size(), "the extension lies in the path");
    const std::string texture = TexturePathFor(path);
    fuzz::Check(texture == std::string(path.substr(0, extension)) + "tex",
                "the texture path swaps the extension for tex");
    if (path.ends_with("_tile.bin")) {
        fuzz::Check(texture == std::string(path.substr(0, path.size() - 3)) + "tex",
                    "X_tile.bin goes with X_tile.tex");
    }
    const std::string name = TileSetNameOf(path);
    fuzz::Check(title.starts_with(name), "a set name begins its title");
    fuzz::Check(JoinPath("folder", std::string(title)) == "folder/" + std::string(title),
                "a title joins a folder");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckCut(text);
    CheckTitle(text);
    CheckPath(text);
    return 0;
}
