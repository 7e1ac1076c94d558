// Making a tile set from a picture of the world. A whole-world picture is
// equirectangular in the map's frame: its left edge at 180 degrees west, north
// up, twice as wide as high (within 0.5 %). A picture of a part of the world
// comes with its bounds; then only the tiles whose whole rectangle lies inside
// them are made. Each tile pixel is the picture resampled over its footprint in
// the tile's own longitude and latitude rectangle (row 0 north, column 0 west):
// area-averaged where the picture has more pixels, bilinear where it has fewer,
// across tile edges from the one continuous picture (longitude wraps at 180
// degrees). The tiles are encoded to DXT1 on every core while the picture is
// still being read, and the set is written by the window program's own save
// with every tile active: all or nothing, never over an existing set unless
// asked to.
#pragma once

#include "tileset/progress.h"
#include "tileset/set_commit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Degrees: longitude -180 .. 180 (west negative), latitude -90 .. 90.
struct GeoBounds {
    double west = -180;
    double south = -90;
    double east = 180;
    double north = 90;
};

struct MakeOptions {
    bool haveBounds = false; // false: a whole-world picture
    GeoBounds bounds;
    std::vector<bool> tiles; // empty: every tile; else TILE_COUNT flags, the tiles to make
    bool force = false;      // replace an existing set
    ProgressFunction progress;
    SaveFileOps ops;       // how files are made and written: the save's, and the staging file's
    int64_t bandBytes = 0; // the picture rows read at a time, in bytes; 0: the usual
};

enum class MakeStatus {
    Made,
    CannotRead, // the picture cannot be opened or read, or is damaged (message says why)
    BadShape,   // a whole-world picture that is not twice as wide as high (no bounds given)
    NoTile,     // no tile to make: none inside the bounds, none of those asked for inside
                // them, or every one transparent
    BadOutput,  // the output path does not end in ".bin"
    OwnPicture, // the picture is one of the files that the set's save writes or removes
    Exists,     // the set exists and force was not given
    Stopped,    // StopRequested(): nothing was written
    Failed,     // writing failed (message names the file and the cause)
};

struct MakeResult {
    MakeStatus status = MakeStatus::Failed;
    std::string message;       // why it failed, for people; empty when made
    std::string description;   // the description file written
    int32_t made = 0;          // tiles in the set
    int32_t partlyCovered = 0; // tiles left out as only partly inside the bounds
    double stretch = 1;        // a picture pixel's width over its height in degrees; 1 when the
                               // picture's shape and the bounds' agree within 0.5 %
    std::vector<int32_t> transparent;       // every pixel transparent: not made
    std::vector<int32_t> noFourColourBlock; // every block holds a transparent pixel: left out
};

// The picture's rows as they come, top row first, 0xAARRGGBB: read(count,
// pixels, message) delivers the next count rows or fails with a message.
struct PictureRows {
    int32_t width = 0;
    int32_t height = 0;
    std::function<bool(int32_t count, uint32_t* pixels, std::string& message)> read;
};

// Makes the set outPath (ending in ".bin"; the files are its base + "bin" and
// + "tex") from the picture file at picturePath. A picture that is one of the
// files the set's save may write or remove (its two files and its commit's,
// however either path is spelt or linked) is refused before anything is read
// or written, force or not: OwnPicture.
MakeResult MakeTileSet(const std::string& picturePath, const std::string& outPath,
                       const MakeOptions& options);

// The same from rows that come from elsewhere (a picture in memory).
MakeResult MakeTileSetFromRows(PictureRows& rows, const std::string& outPath,
                               const MakeOptions& options);
