/*
 * Gatekeeps the registry by testing a file's length, then its header, before a slot may point at
 * it. Loading one tile and testing a whole folder both go through CheckTileFile, so they refuse
 * the same files with the same wording.
 */
#include "tileset/tile_file_check.h"

#include "fileio/file_io.h"
#include "fileio/file_problems.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_check.h"

#include <cstdio>

// Sets message only on failure; on success the caller's text stays.
bool CheckTileFile(const std::string& path, std::string& message) {
    int64_t size = -1;
    const FileHandle file = OpenRegularFile(path, &size);
    if (!file) {
        message = UnreadableFileMessage(path);
        return false;
    }
    // An exact match, not a minimum: a tile image followed by mipmaps, 41096 bytes in all, is
    // refused too.
    if (size != static_cast<int64_t>(TILE_IMAGE_BYTES)) {
        message = path + " is " + std::to_string(size) + " bytes long; a tile file holds " +
                  std::to_string(TILE_IMAGE_BYTES);
        return false;
    }
    // Unbuffered: the stream would otherwise read a whole buffer for 128 bytes.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    uint8_t header[TILE_HEADER_BYTES];
    // Shorter files were refused above, so failure here means the read itself failed or the file
    // has since changed.
    if (!ReadExact(file.get(), header, sizeof header)) {
        message = "cannot read " + path;
        return false;
    }
    const std::string problem = TileHeaderProblem(header);
    if (!problem.empty()) {
        message = path + " " + problem + "; a tile file holds a DXT1 picture of " +
                  std::to_string(TILE_BLOCK_COUNT) + " blocks";
        return false;
    }
    return true;
}

TileFileLoad LoadTileFile(TileRegistry& registry, std::string_view title, const std::string& path,
                          RegisterMode mode, std::string& message) {
    // The name decides first: a file that names no tile is no tile file at all.
    if (!ParseTileFileTitle(title) || path.empty()) {
        return TileFileLoad::NotATileName;
    }
    if (!CheckTileFile(path, message)) {
        return TileFileLoad::NotATileImage;
    }
    // Registration can still decline after both checks; message then stays unset.
    return RegisterTileFile(registry, title, path, mode) ? TileFileLoad::Registered
                                                         : TileFileLoad::NotATileName;
}

int32_t TestAllTileFiles(TileRegistry& registry, std::string_view title, std::string_view path,
                         std::vector<std::string>& refused) {
    // Returning false keeps a file out; refused is appended to, never cleared, so earlier entries
    // remain.
    return TestAllTiles(registry, title, path, [&refused](const std::string& file) {
        std::string message;
        if (CheckTileFile(file, message)) {
            return true;
        }
        refused.push_back(message);
        return false;
    });
}
