// Extracting a tile set: every tile that a set holds written to a folder as a
// tile file of its own, named by the tile file scheme ("<name>_9_<tile>.dds").
//
// All or nothing as far as the system lets it be: every check (the name, the
// description file, the texture file holding every tile whole, the folder and
// the files already in it) is made before the first byte is written. Each file
// is then written under a temporary name of its own beside its target
// (created exclusively, so no file of the user's is ever overwritten), all of
// them are flushed to the disk together, and only then renamed over their
// targets. A failure on the way removes every temporary file, every tile file
// that the run made where nothing stood before, and the folder when the run
// created it; files that a forced run has already replaced stay replaced (by
// whole tile files).
#pragma once

#include "registry/tile_registry.h"
#include "tileset/progress.h"

#include <cstdint>
#include <string>

enum class ExtractStatus {
    Extracted,
    BadName, // the set name makes no valid tile file names
    Exists,  // a target file exists already and force was not given
    Stopped, // StopRequested() before every file was in place: the run was undone
    Failed,
};

struct ExtractResult {
    ExtractStatus status = ExtractStatus::Failed;
    std::string message; // what went wrong, naming the file or the tile; empty on success
    int32_t tiles = 0;   // tile files written
};

// Why name cannot be the set name of tile files: empty, holds a path separator
// or a character that Windows refuses in file names, or makes a title that
// exceeds 255 characters or does not parse back to its tile. Empty when it can.
std::string TileFileSetNameProblem(const std::string& name);

// Writes every tile of the set descriptionPath (texture TexturePathFor of it)
// to folder as "<name>_9_<tile>.dds". folder is created when missing (its
// parent must exist). An existing target is a failure (Exists, naming the
// lowest such tile's file) unless force; a target that is a folder or a
// read-only file is one even then. progress hears of every tile written.
ExtractResult ExtractTileSet(const std::string& descriptionPath, const std::string& folder,
                             const std::string& name, bool force,
                             const ProgressFunction& progress = {});

// Loads the set descriptionPath into registry with LoadTileSet, once it is
// known to hold every one of its tiles whole: an interrupted save of it is
// recovered (RecoverTileSet), the description file is a regular file of
// exactly 11648 bytes and the texture file (TexturePathFor)
// is long enough for all the images that it lists. False, with the registry
// untouched and message naming the file (and the tile whose image is cut
// short), otherwise. count receives the number of tiles loaded.
bool LoadWholeTileSet(TileRegistry& registry, const std::string& descriptionPath,
                      std::string& message, int32_t& count);
