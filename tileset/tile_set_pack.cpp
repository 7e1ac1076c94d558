/*
 * Gathers tiles from a list of inputs into a fresh registry and has the ordinary save write them
 * out as one set. The output is checked first, then each input in the order given is sorted by
 * kind (folder, description file or single tile file) and registers its tiles. The helpers share
 * the registry and one message string: each returns false with the message filled in, and the
 * first failure ends the run before the save starts. What the save reports is then translated into
 * the pack's own status and wording.
 */
#include "tileset/tile_set_pack.h"

#include "fileio/file_io.h"
#include "fileio/file_problems.h"
#include "registry/tile_files.h"
#include "registry/tile_registry.h"
#include "tileset/set_output.h"
#include "tileset/tile_file_check.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_check.h"
#include "tileset/tile_set_extract.h"
#include "tileset/tile_set_names.h"
#include "tileset/tile_set_save.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

std::string NotATileFileName(const std::string& path) {
    return path + " is not named as a tile file (NAME_9_NNNN.dds, NNNN from 0000 to " +
           std::to_string(TILE_COUNT - 1) + ")";
}

// Existence is tested before the name, so a missing file is reported as unreadable even when its
// name is wrong too. Registration comes last: a file that fails a check leaves the registry as it
// was.
bool AddTileFile(TileRegistry& registry, const std::string& path, std::string& message) {
    if (!PathExists(path)) {
        message = UnreadableFileMessage(path);
        return false;
    }
    const std::string_view title = FileTitleOf(path);
    if (!ParseExactTileFileTitle(title)) {
        message = NotATileFileName(path);
        return false;
    }
    if (!CheckTileFile(path, message)) {
        return false;
    }
    RegisterTileFile(registry, title, path, RegisterMode::Normal);
    return true;
}

// Every entry of the folder named exactly as a tile file must be one: a
// broken link, a FIFO or a folder of such a name is an error, as it is when
// given by itself; entries named otherwise are not looked at.
bool AddFolder(TileRegistry& registry, const std::string& folder, std::string& message) {
    std::vector<std::string> names;
    if (!ListFolder(folder, names)) {
        message = "cannot list the folder " + folder;
        return false;
    }
    // Sorted, so that a message about two files names them in a fixed order.
    std::sort(names.begin(), names.end());
    std::vector<std::optional<size_t>> holder(TILE_COUNT); // the name that gives each tile
    // This pass only checks; registering waits until the whole folder has passed, so a folder that
    // fails adds none of its tiles.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::optional<int32_t> tile = ParseExactTileFileTitle(names[i]);
        if (!tile) {
            continue;
        }
        const std::string path = JoinPath(folder, names[i]);
        // Registering both would let the folder listing's order decide.
        if (holder[*tile]) {
            // The holder keeps an index into the sorted names, so the name that sorts first is
            // given first: with A_9_0005.dds and B_9_0005.dds, holder[5] is 0 when i is 1, and the
            // message names A, then B.
            message = JoinPath(folder, names[*holder[*tile]]) + " and " + path +
                      " both name tile " + std::to_string(*tile);
            return false;
        }
        holder[*tile] = i;
        if (!CheckTileFile(path, message)) {
            return false;
        }
    }
    // Goes by tile number, not by name; tiles without a file in the folder have an empty holder
    // and are passed over.
    for (const std::optional<size_t>& name : holder) {
        if (name) {
            RegisterTileFile(registry, names[*name], JoinPath(folder, names[*name]),
                             RegisterMode::Normal);
        }
    }
    return true;
}

// True when the path's title has the extension ".tex", in any case.
bool HasTexExtension(const std::string& path) {
    // Without an extension the offset is path.size(), for which substr gives an empty string
    // instead of throwing.
    std::string extension = path.substr(ExtensionOffset(path));
    for (char& c : extension) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return extension == "tex";
}

// The folder test comes first, so a folder whose name ends in ".bin" is searched for tile files
// and not read as a description file.
bool AddInput(TileRegistry& registry, const std::string& input, std::string& message) {
    if (IsFolder(input)) {
        return AddFolder(registry, input, message);
    }
    if (HasBinExtension(input)) {
        // Required by the call but not used: the total is taken from the registry once all inputs
        // are in.
        int32_t count = 0;
        return LoadWholeTileSet(registry, input, message, count);
    }
    // A set's texture file, given where its description file was meant.
    if (HasTexExtension(input) && PathExists(input)) {
        // The offset lies just past the dot, so the dot is kept: Earth_tile.tex suggests
        // Earth_tile.bin. A ".tex" path that does not exist goes on to AddTileFile, which reports
        // it as unreadable.
        message = input + " is a texture file; a set is given by its description file " +
                  input.substr(0, ExtensionOffset(input)) + "bin";
        return false;
    }
    return AddTileFile(registry, input, message);
}

// For messages: {3} gives "tile 3" and {3, 7} gives "tiles 3, 7".
std::string TileList(const std::vector<int32_t>& tiles) {
    std::string list = tiles.size() == 1 ? "tile " : "tiles ";
    for (size_t i = 0; i < tiles.size(); ++i) {
        list += (i > 0 ? ", " : "") + std::to_string(tiles[i]);
    }
    return list;
}

} // namespace

// The status starts as Failed, so a return that sets only the message reports a failure.
PackResult PackTileSet(const std::string& outPath, const std::vector<std::string>& inputs,
                       bool force, const ProgressFunction& progress) {
    PackResult result;
    SetOutput output;
    const SetOutputCheck check = CheckSetOutput(outPath, force, output, result.message);
    result.description = output.description;
    if (check != SetOutputCheck::Ready) {
        result.status = check == SetOutputCheck::BadOutput ? PackStatus::BadOutput
                        : check == SetOutputCheck::Exists  ? PackStatus::Exists
                                                           : PackStatus::Failed;
        return result;
    }

    auto registry = std::make_unique<TileRegistry>();
    for (const std::string& input : inputs) {
        if (!AddInput(*registry, input, result.message)) {
            return result;
        }
    }
    // Counted after the last input, because a later input can replace an earlier one's tile and a
    // sum over the inputs would count it twice.
    result.tiles = registry->activeCount;

    SaveOptions options;
    options.replaceExisting = force;
    options.allOrNothing = true; // a tile lost since its check fails the pack, not the set
    options.progress = progress;
    const SaveResult saved = SaveTileSetWith(*registry, output.base, options);
    // Copied before the status is looked at, so the caller gets the list even when the save wrote
    // nothing.
    result.transparentOnly = saved.transparentOnly;
    switch (saved.status) {
    case SaveStatus::Saved:
        break;
    case SaveStatus::Exists:
        result.status = PackStatus::Exists;
        result.message = saved.message;
        return result;
    case SaveStatus::Incomplete:
        // Their files changed or vanished after they were checked.
        result.message = "cannot read " + TileList(saved.leftOut) + " any more; nothing was saved";
        return result;
    case SaveStatus::Empty:
        result.message = "nothing to pack: " +
                         std::string(result.tiles == 0 ? "the inputs hold no tile"
                                     : result.tiles == 1
                                         ? "the tile given holds only transparent blocks, which a "
                                           "tile set does not keep"
                                         : "every tile given holds only transparent blocks, which "
                                           "a tile set does not keep");
        return result;
    case SaveStatus::Stopped:
        result.status = PackStatus::Stopped;
        result.message = saved.message;
        return result;
    // A busy set has no pack status of its own: it stays Failed, and only the save's message tells
    // it apart.
    case SaveStatus::Busy:
    case SaveStatus::Failed:
        result.message = saved.message;
        return result;
    }
    // Set only on success, otherwise it stays 0. Five gathered tiles, two of them wholly
    // transparent, give tiles 5, written 3 and two entries in transparentOnly.
    result.written = saved.written;
    result.status = PackStatus::Packed;
    result.message.clear();
    return result;
}
