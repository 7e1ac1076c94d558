// Tile files: a single tile lives in a file named "<set>_9_<tile>.dds"
// (for example Earth_9_0123.dds). A tile file is registered into the slot that
// its name gives, by the name alone; its contents are not read here.
#pragma once

#include "registry/tile_registry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

constexpr int32_t TILE_LEVEL = 9;

// Longest file title the parse accepts (the name part of a path).
constexpr size_t FILE_TITLE_MAX = 255;

enum class RegisterMode { Normal, Test };

// "%s_%d_%04d.dds" with the tile set name ("*" when it is empty), 9 and the tile;
// empty for an index outside 0..1455.
std::string TileFileName(const TileRegistry& registry, int32_t tile);

// The tile index that a file title names, or nothing when the title does not
// follow the scheme, names a level other than 9 or a tile outside 0..1455.
// Loose, as the window program has always read names: "Earth_9_12.png" and
// "Earth_9_0012.dds~" name tile 12 too.
std::optional<int32_t> ParseTileFileTitle(std::string_view title);

// The tile that a title names when it is exactly "<name>_9_<NNNN>.dds": a
// name of at least one character (no NUL), four digits for a tile in
// 0..1455, the extension "dds" in any case, at most FILE_TITLE_MAX
// characters. For the command line, where a backup or an editor's copy
// beside a tile file must not be taken for it. Every title it accepts
// ParseTileFileTitle reads as the same tile.
std::optional<int32_t> ParseExactTileFileTitle(std::string_view title);

// Points the slot that the title names at path: normal mode makes it active,
// test mode a test tile. False (and no change) when the title is refused.
bool RegisterTileFile(TileRegistry& registry, std::string_view title, std::string_view path,
                      RegisterMode mode);

// An empty tile set name becomes the title's text before its first "_" (the
// whole title when it has none); a set name is never replaced.
void AdoptTileSetName(TileRegistry& registry, std::string_view title);

// Marks every loaded slot as under test (an active one stays active) and
// registers, in test mode, every tile file of the chosen file's folder that
// exists for an empty slot: the names are the chosen title with its last 8
// characters replaced by "%04d.dds". path is the full path of the chosen file
// and ends in title. accept, when given, is asked about each such file's path
// in tile order, and a file it refuses stays out. Returns how many files were
// registered.
using TileFileFilter = std::function<bool(const std::string& path)>;
int32_t TestAllTiles(TileRegistry& registry, std::string_view title, std::string_view path,
                     const TileFileFilter& accept = {});
