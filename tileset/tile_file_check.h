// What a tile file must be before any tile of the program reads it: a regular
// file of exactly one tile image's length (32896 bytes) that starts with the
// DXT1 header of a picture of 4096 blocks, the header verify expects. The
// command line's pack and the window program's Load tile, Test tile, Test all,
// open with and drop all check files here, so that a picture or any other
// file named like a tile file ("Moon_9_0700.png") never becomes a tile.
#pragma once

#include "registry/tile_files.h"
#include "registry/tile_registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when path is such a file. Otherwise false, with message naming the
// file and saying what is wrong ("P is 5123 bytes long; a tile file holds
// 32896", "cannot read P: no such file", "P has FourCC DXT5, not DXT1; a tile
// file holds a DXT1 picture of 4096 blocks"). Reads only the header.
bool CheckTileFile(const std::string& path, std::string& message);

enum class TileFileLoad {
    Registered,
    NotATileName,  // the title names no tile (ParseTileFileTitle): nothing to tell
    NotATileImage, // the name gives a tile, the file is no tile image: message says why
};

// RegisterTileFile of a file that passes CheckTileFile; the registry changes
// only when the result is Registered.
TileFileLoad LoadTileFile(TileRegistry& registry, std::string_view title, const std::string& path,
                          RegisterMode mode, std::string& message);

// TestAllTiles that registers only files that pass CheckTileFile; refused
// receives, in tile order, the message of each file it left out. Returns how
// many files were registered.
int32_t TestAllTileFiles(TileRegistry& registry, std::string_view title, std::string_view path,
                         std::vector<std::string>& refused);
