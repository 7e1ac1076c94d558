// Looking into a tile set and checking it, for the command line's info and
// verify. Both read the description file through OpenRegularFile (never a
// folder, FIFO or device) and only its first 11648 bytes; nothing is printed
// here. ReadTileSetInfo gives the facts as stored. CheckTileSet lists every
// problem: the chunk a problem speaks of is the stored chunk index, which is
// what other readers of the format use, while the window program reads a
// present tile's image at its place among the present entries in file order
// (chunk-order tells where the two differ). Offsets are 64-bit; no stored
// value is ever used to seek or allocate before it is known to lie inside the
// texture file.
#pragma once

#include "grid/tile_grid.h"
#include "tileset/progress.h"
#include "tileset/tile_description.h"

#include <cstdint>
#include <string>
#include <vector>

// A description file as read: its whole length and its first bytes.
struct DescriptionFile {
    int64_t length = 0;
    std::vector<uint8_t> bytes; // the first min(length, DESCRIPTION_FILE_BYTES) bytes
};

// False, with error naming the path and saying what is wrong ("cannot read P:
// no such file", "P is a folder, not a file", ...), when path cannot be read
// as a regular file.
bool ReadDescriptionFile(const std::string& path, DescriptionFile& description, std::string& error);

// One entry of a description file and the tile it describes.
struct TileSetEntry {
    int32_t tile = NO_TILE;
    TileEntry entry;
};

// The TILE_COUNT entries of a description in file order: record by record,
// entries 0..3 of each.
std::vector<TileSetEntry> EntriesInFileOrder(const DescriptionBytes& description);

// The records of a description file read whole (length at least
// DESCRIPTION_FILE_BYTES).
DescriptionBytes RecordsOf(const DescriptionFile& description);

struct TileSetInfo {
    std::string name; // TileSetNameOf the description path
    std::string descriptionPath;
    std::string texturePath;
    int64_t descriptionBytes = -1;    // the description file's length; -1 when it cannot be read
    int32_t tilesPresent = 0;         // entries whose chunk is not NO_CHUNK
    int64_t textureBytes = -1;        // the texture file's length; -1 when it cannot be read
    int64_t textureBytesExpected = 0; // tilesPresent images: what Save writes and the window reads
    // Present tiles by their stored block flags.
    int32_t geOnly = 0;                // HAS_GE_BLOCK
    int32_t ltOnly = 0;                // HAS_LT_BLOCK
    int32_t both = 0;                  // FLAGS_UNEXAMINED: both kinds, or not examined
    int32_t other = 0;                 // any other value
    std::vector<TileSetEntry> entries; // all TILE_COUNT, in file order
};

// The facts of the set. False, with error saying why, when the description
// file cannot be read or is shorter than DESCRIPTION_FILE_BYTES (then name,
// the paths, descriptionBytes and textureBytes are set, and no entry); bytes
// after those are ignored, as the window program ignores them.
bool ReadTileSetInfo(const std::string& descriptionPath, const std::string& texturePath,
                     TileSetInfo& info, std::string& error);

enum class ProblemKind {
    DescriptionSize, // the description file is not DESCRIPTION_FILE_BYTES long
    TextureShort,    // a present tile's chunk lies (partly) beyond the texture file's end
    TextureLong,     // bytes after the last chunk used: stored, or read at a tile's place
    ChunkRange,      // a chunk index below NO_CHUNK
    ChunkDuplicate,  // a chunk named by an earlier tile too (reported on the later one)
    ChunkOrder,      // a stored chunk differs from the tile's place in file order
    FlagsMismatch,   // stored flags differ from ClassifyBlocks of the image
    DdsHeader,       // the image does not start with a tile DXT1 header
    // Not found by CheckTileSet, which reads nothing then; verify --json
    // reports them so that its output is always one object.
    DescriptionMissing, // the description file is missing, unreadable or no regular file
    InterruptedSave,    // an interrupted save of the set could not be finished or undone
};

// The kind's name as scripts see it: "description-size", "texture-short", ...
const char* ProblemKindName(ProblemKind kind);

// What is wrong with a tile image's 128-byte DDS header, to follow the
// image's name ("has FourCC DXT5, not DXT1", ...); empty when it is the
// DXT1 header of a picture of 4096 blocks that verify expects.
std::string TileHeaderProblem(const uint8_t* header);

// Why a file of length bytes cannot be a description file, naming path ("P is
// 65792 bytes long, the length of 2 tile images, like a texture file, not a
// description file (11648 bytes)"); empty when it is exactly
// DESCRIPTION_FILE_BYTES long. For the commands that read a set's tiles,
// which take no other length.
std::string DescriptionLengthProblem(const std::string& path, int64_t length);

// verify's description-size message for a description file of length bytes
// ("the description file is 100 bytes long, not 11648 (...): its entries
// cannot be read"); empty when it is exactly DESCRIPTION_FILE_BYTES long.
std::string DescriptionSizeProblem(int64_t length);

struct TileSetProblem {
    ProblemKind kind = ProblemKind::DescriptionSize;
    int32_t tile = NO_TILE; // NO_TILE for problems of a whole file
    std::string message;    // what is wrong, without the tile number
};

struct TileSetCheck {
    bool read = false; // false: the description file could not be read at all
    std::string error; // why, when not read
    int32_t tilesPresent = 0;
    // description-size first, then each tile's in file order, texture-long last.
    std::vector<TileSetProblem> problems;
};

// Checks the set. A description shorter than DESCRIPTION_FILE_BYTES gives
// description-size alone: it cannot be read as records. Images are checked
// (dds-header, flags-mismatch) only for tiles whose stored chunk lies wholly
// inside the texture file and is no duplicate of an earlier tile's. progress
// hears of every entry checked (TILE_COUNT in all). Once StopRequested(), it
// returns early with the list unfinished.
TileSetCheck CheckTileSet(const std::string& descriptionPath, const std::string& texturePath,
                          const ProgressFunction& progress = {});
