// Writing a picture as a PNG file: 8-bit RGBA, encoded by stb_image_write in
// memory, then put in place the safe way: a temporary file created
// exclusively beside the target, written, flushed to the disk and renamed to
// the target. Whatever fails, no temporary file stays behind and the target is
// as it was.
//
// The temporary file is made first (BeginPngFile), before the picture is
// drawn, so that a folder that is missing or cannot be written to fails at
// once rather than after minutes of drawing; FinishPngFile encodes and
// writes the picture and renames. Both look at StopRequested(): a stop
// removes the temporary file and gives Stopped. The encoding then goes on,
// abandoned, on a thread of its own until the program ends, which a program
// that stops is about to do.
#pragma once

#include "fileio/file_io.h"

#include <cstdint>
#include <string>

enum class PngResult {
    Written,
    TargetIsFolder,   // a folder stands at the path
    TargetNotRegular, // a FIFO, a device or another special file stands there
    TargetExists,     // a file stands there (or appeared meanwhile) and replacing was not asked for
    TargetReadOnly,   // a read-only file (or one that cannot be opened for writing) stands there
    CannotCreate,     // no new file can be made in the folder: missing or not writable
    CannotEncode,     // the picture is too large, or memory ran out
    CannotWrite,      // writing or flushing the temporary file failed (a full disk)
    CannotReplace,    // the temporary file could not be renamed to the target
    Stopped,          // StopRequested(): nothing was written
};

// Longest path the temporary file may have.
constexpr size_t PNG_PATH_MAX = 4096;

// A PNG file on its way: the target and its temporary file, removed again
// when this goes unless FinishPngFile put it in place.
struct PngFile {
    std::string path;
    std::string temporary;
    FileHandle file;
    bool replace = false;

    PngFile() = default;
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    ~PngFile();
};

// Checks the target path and creates the temporary file beside it. A file
// at path is replaced only when replace is true; never a folder or a
// special file.
PngResult BeginPngFile(const std::string& path, bool replace, PngFile& png);

// Writes width x height pixels (0xAARRGGBB, not premultiplied, top row first)
// to the temporary file and renames it to the target: replacing a file there
// when png.replace, otherwise never (TargetExists if one appeared since
// BeginPngFile).
PngResult FinishPngFile(PngFile& png, const uint32_t* pixels, int32_t width, int32_t height);

// BeginPngFile with replace, then FinishPngFile.
PngResult WritePngFile(const std::string& path, const uint32_t* pixels, int32_t width,
                       int32_t height);

// What went wrong, to follow "cannot write <path>: " ("it is a folder", ...).
const char* PngResultText(PngResult result);
