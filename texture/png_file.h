// Writing a picture as a PNG file: 8-bit RGBA, encoded by stb_image_write in
// memory, then put in place the safe way: a temporary file created
// exclusively beside the target, written, flushed to the disk and renamed over
// the target. Whatever fails, no temporary file stays behind and the target is
// as it was.
#pragma once

#include <cstdint>
#include <string>

enum class PngResult {
    Written,
    TargetIsFolder, // a folder stands at the path
    TargetReadOnly, // a read-only file (or one that cannot be opened for writing) stands there
    CannotCreate,   // no new file can be made in the folder: missing or not writable
    CannotEncode,   // the picture is too large, or memory ran out
    CannotWrite,    // writing or flushing the temporary file failed (a full disk)
    CannotReplace,  // the temporary file could not be renamed over the target
};

// Longest path the temporary file may have.
constexpr size_t PNG_PATH_MAX = 4096;

// Writes width x height pixels (0xAARRGGBB, not premultiplied, top row first)
// to path, replacing a file that is there.
PngResult WritePngFile(const std::string& path, const uint32_t* pixels, int32_t width,
                       int32_t height);

// What went wrong, to follow "cannot write <path>: " ("it is a folder", ...).
const char* PngResultText(PngResult result);
