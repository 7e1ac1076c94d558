/*
 * Turns an output path into the two file names of a set and decides whether they may be written.
 * CheckSetOutput goes from the path's text to the disk and returns at the first check that fails.
 * WritesOverSet compares the names it filled in, so it has to be called after it.
 */
#include "tileset/set_output.h"

#include "fileio/file_io.h"
#include "fileio/file_problems.h"
#include "tileset/tile_set_names.h"
#include "tileset/tile_set_save.h"

bool HasBinExtension(const std::string& path) {
    const std::string extension = path.substr(ExtensionOffset(path));
    return extension.size() == 3 && (extension[0] == 'b' || extension[0] == 'B') &&
           (extension[1] == 'i' || extension[1] == 'I') &&
           (extension[2] == 'n' || extension[2] == 'N');
}

// On BadOutput the output stays as it was; later failures leave it filled in.
SetOutputCheck CheckSetOutput(const std::string& outPath, bool force, SetOutput& output,
                              std::string& message) {
    if (!HasBinExtension(outPath)) {
        message = outPath + " does not end in .bin";
        return SetOutputCheck::BadOutput;
    }
    // The window program's Save gets the chosen path cut after its extension's dot.
    output.base = outPath.substr(0, ExtensionOffset(outPath));
    // The extension is rewritten in lower case: "maps/A.BIN" gives "maps/A.bin" and "maps/A.tex".
    output.description = output.base + "bin";
    output.texture = output.base + "tex";
    // One check covers both names, since "bin" and "tex" are equally long.
    if (output.description.size() > SAVE_PATH_MAX) {
        message = "cannot write " + output.description + ": a set's path may hold at most " +
                  std::to_string(SAVE_PATH_MAX) + " characters";
        return SetOutputCheck::Failed;
    }
    // A bare title such as "A.bin" leaves the folder empty, and the folder check is skipped.
    const std::string folder = outPath.substr(0, outPath.size() - FileTitleOf(outPath).size());
    if (!folder.empty() && !IsFolder(folder)) {
        message = "cannot write " + output.description + ": no such folder " + folder;
        return SetOutputCheck::Failed;
    }
    // Force skips only the Exists answer; each file present must still be replaceable.
    for (const std::string& path : {output.description, output.texture}) {
        if (!PathExists(path)) {
            continue;
        }
        if (!force) {
            message = path + " exists already";
            return SetOutputCheck::Exists;
        }
        if (!CanReplaceFile(path)) {
            message = CannotReplaceMessage(path);
            return SetOutputCheck::Failed;
        }
    }
    return SetOutputCheck::Ready;
}

bool WritesOverSet(const SetOutput& output, const std::string& inPath) {
    const std::string inTexture = TexturePathFor(inPath);
    for (const std::string& out : {output.description, output.texture}) {
        if (SameFile(out, inPath) || SameFile(out, inTexture)) {
            return true;
        }
    }
    return false;
}

std::string TileNumbers(const std::vector<int32_t>& tiles) {
    // An empty list gives "tiles " with no number.
    std::string list = tiles.size() == 1 ? "tile " : "tiles ";
    for (size_t i = 0; i < tiles.size(); ++i) {
        list += (i > 0 ? ", " : "") + std::to_string(tiles[i]);
    }
    return list;
}
