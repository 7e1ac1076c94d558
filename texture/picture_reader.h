// Pictures read row by row: PNG (8 and 16 bits a channel; grey, grey + alpha,
// RGB, RGBA, paletted), JPEG (baseline and progressive, 8-bit samples) and BMP
// (Windows and OS/2 headers, 1 to 32 bits: picture_bmp_layout.h), and in the
// Windows build whatever the system's imaging component reads (TIFF among
// them). A kind that is not read is Unsupported ("is not supported (12-bit
// JPEG)"); a palette index beyond the palette, or a wrong PNG chunk checksum,
// is Damaged on every platform. Rows come top row first as 0xAARRGGBB pixels of 8 bits a
// channel, whatever the file stores: 16-bit channels are taken down to 8, grey
// and palettes are widened, pictures without alpha get 255.
//
// The size is read and checked before any pixel is decoded: a side of 0 or
// over PICTURE_MAX_SIDE is refused. A JPEG's Exif orientation is applied:
// width, height and rows are the picture as viewers show it. Natively the
// decoders deliver rows as they decode (libspng, libjpeg-turbo, the program's
// own BMP reader), so the picture never sits whole in memory; what cannot
// stream (an interlaced PNG's passes, a progressive JPEG's coefficients, a
// turned JPEG's rows) goes into a temporary file at the first read, which the
// reader removes when it is freed. The Windows build asks WIC for a rectangle
// of rows at a time. A reader is used by one thread at a time; on Windows it
// is opened, read and freed on one thread (it may initialise COM there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

constexpr int32_t PICTURE_MAX_SIDE = 65536;
// What a reader's decoding may hold beyond the band asked for, where the
// decoder lets it be bounded; the rest goes to its temporary file.
constexpr int64_t PICTURE_MEMORY_BYTES = int64_t{64} << 20;

struct PictureOptions {
    // The temporary file's path without ".picture.tmp", e.g. the output's
    // path + ".velmora-<process id>"; empty: the system's temporary folder.
    std::string temporaryPrefix;
    int64_t memoryBytes = PICTURE_MEMORY_BYTES;
    // How the temporary file is written; tests put a failing write here.
    bool (*write)(std::FILE* file, const void* bytes, size_t size) = nullptr;
};

enum class PictureError {
    None,
    CannotOpen,  // missing, a folder, not a regular file, or unreadable
    NotPicture,  // not in a format that is read
    BadSize,     // a side is 0 or over PICTURE_MAX_SIDE
    Unsupported, // a kind of a known format that is not read
    Damaged,     // cut short or corrupt, found before or while the rows are read
};

// The decoder's own state, one kind per format and platform.
struct PictureDecoder;
struct PictureDecoderDeleter {
    void operator()(PictureDecoder* decoder) const;
};

struct PictureReader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t nextRow = 0; // rows handed out so far
    std::unique_ptr<PictureDecoder, PictureDecoderDeleter> decoder;
};

// Opens the picture at path and reads its size. On failure returns false with
// error and message set; the message reads after the path
// ("<path>: <message>"), e.g. "is not a PNG, JPEG or BMP picture" or
// "is 70000 x 70000 pixels; a side may be at most 65536".
bool OpenPicture(const std::string& path, PictureReader& reader, PictureError& error,
                 std::string& message, const PictureOptions& options = {});

// The same for a picture's size bytes in memory, which must outlive the reader.
bool OpenPictureBytes(const uint8_t* bytes, size_t size, PictureReader& reader, PictureError& error,
                      std::string& message, const PictureOptions& options = {});

// Decodes the next count rows (1 <= count <= height - nextRow) into pixels,
// count * width of them, and advances nextRow. False when the picture turns
// out to be damaged or cut short, its temporary file cannot be written
// ("cannot write the temporary file <name>: the disk is full"), or a stop is
// requested meanwhile (message as above); no rows follow a failure, and the
// temporary file is gone by then.
bool ReadPictureRows(PictureReader& reader, int32_t count, uint32_t* pixels, std::string& message);
