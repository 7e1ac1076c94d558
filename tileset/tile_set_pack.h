// Packing a tile set: a set built from tile files, folders of tile files and
// other sets, written by the window program's own Save (SaveTileSet) with every
// gathered tile active, so that the result is byte for byte the set that the
// window program saves for the same tiles.
//
// Each input is a folder (every entry in it named exactly NAME_9_NNNN.dds,
// ParseExactTileFileTitle, which must then be a readable tile file; two such
// files naming one tile are refused, as one would silently win; other entries
// are ignored), a description file (a title with the extension ".bin", any
// case: the set's tiles as LoadWholeTileSet gives them) or else a tile file
// (named exactly so). A later input replaces an earlier one's tile.
// Every input is checked before anything is written: that it exists and can
// be read, that each tile file is a regular file of exactly 32896 bytes that
// starts with the DXT1 header verify expects, that a description file is
// exactly 11648 bytes long and its texture file holds all of its tiles whole.
// The images themselves are read once, by the save.
#pragma once

#include "tileset/progress.h"
#include "tileset/set_output.h"

#include <cstdint>
#include <string>
#include <vector>

enum class PackStatus {
    Packed,
    BadOutput, // the output path does not end in ".bin"
    Exists,    // the set's description or texture file exists and force was not given
    Stopped,   // StopRequested() before the set was committed: nothing was written
    Failed,
};

struct PackResult {
    PackStatus status = PackStatus::Failed;
    std::string message;     // what went wrong, naming the file or the tile; empty on success
    std::string description; // the description file written
    int32_t tiles = 0;       // tiles gathered from the inputs
    int32_t written = 0;     // tiles in the saved set: those with a block of the GE kind
    std::vector<int32_t> transparentOnly; // tiles left out: every block is three-colour
};

// Builds the set outPath (which must end in ".bin"; the files written are
// outPath up to its extension's dot + "bin" and + "tex") from inputs. An
// existing set is replaced only with force, and never when its files are
// folders or read-only. Packing onto a set that is itself an input works; the
// caller calls RemoveScratchFiles before the program ends. A save that could
// not read a tile after all (a file vanished or was cut short since the check)
// fails before it commits, and so does a set that would hold no tile: an older
// set stays as it was. Without force no file that appears at the set's names
// meanwhile is replaced. progress hears of the save's progress.
PackResult PackTileSet(const std::string& outPath, const std::vector<std::string>& inputs,
                       bool force, const ProgressFunction& progress = {});
