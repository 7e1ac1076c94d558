/*
 * Splits and joins paths purely as text, without looking at the disk, and derives a set's texture
 * path and name from its description path. The other functions that take a path apart rely on
 * FileTitleOf, so that a dot in a folder name is never taken for an extension.
 */
#include "tileset/tile_set_names.h"

namespace {

constexpr std::string_view TILE_SET_SUFFIX = "_tile.bin";

#ifdef _WIN32
constexpr std::string_view PATH_SEPARATORS = "/\\";
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr std::string_view PATH_SEPARATORS = "/";
constexpr char PATH_SEPARATOR = '/';
#endif

} // namespace

std::string_view FileTitleOf(std::string_view path) {
    const size_t separator = path.find_last_of(PATH_SEPARATORS);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    if (PATH_SEPARATORS.find(folder.back()) != std::string_view::npos) {
        return folder + name;
    }
    return folder + PATH_SEPARATOR + name;
}

size_t ExtensionOffset(std::string_view path) {
    const std::string_view title = FileTitleOf(path);
    const size_t dot = title.rfind('.');
    if (dot == std::string_view::npos) {
        return path.size();
    }
    // The offset lies just past the dot: "a.d/Mars_tile.bin" gives 17 - 13 + 9 + 1 = 14, so
    // TexturePathFor keeps the dot and appends "tex".
    return path.size() - title.size() + dot + 1;
}

std::string TexturePathFor(std::string_view descriptionPath) {
    return std::string(descriptionPath.substr(0, ExtensionOffset(descriptionPath))) + "tex";
}

std::string TileSetNameOf(std::string_view descriptionPath) {
    const std::string_view title = FileTitleOf(descriptionPath);
    if (title.size() >= TILE_SET_SUFFIX.size() && title.ends_with(TILE_SET_SUFFIX)) {
        return std::string(title.substr(0, title.size() - TILE_SET_SUFFIX.size()));
    }
    // Without a dot, rfind gives npos and substr keeps the whole title.
    return std::string(title.substr(0, title.rfind('.')));
}
