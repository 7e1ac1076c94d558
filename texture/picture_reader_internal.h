// Inside the picture reader: where a picture's bytes come from, the decoder
// state that PictureReader holds, and the parts that each platform's decoders
// provide. Not for use outside texture/picture_*.cpp and their tests.
#pragma once

#include "fileio/file_io.h"
#include "texture/picture_reader.h"
#include "texture/picture_spool.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum class PictureFormat { Unknown, Png, Jpeg, Bmp };

// A picture file opened for reading, or bytes in memory.
struct PictureInput {
    std::FILE* file = nullptr;      // a file, or
    const uint8_t* bytes = nullptr; // the bytes in memory
    int64_t size = 0;
    std::string path; // the file's, for the decoders that open it themselves
};

// count bytes at offset; false when the input ends before them.
bool ReadPictureInput(const PictureInput& input, int64_t offset, void* out, size_t count);

struct PictureDecoder {
    FileHandle file; // owned, when the picture is a file
    PictureInput input;
    PictureFormat format = PictureFormat::Unknown;
    bool failed = false;
    std::string failure; // the message of the failure that ended the rows
    // The temporary file of the pictures that cannot stream, and the memory
    // that their decoding may hold beyond a band (PictureOptions).
    PictureSpool spool;
    int64_t memoryBytes = PICTURE_MEMORY_BYTES;
    int orientation = 1; // a JPEG's Exif orientation, applied natively
    // The format's own state, how it hands out rows (first is the top row's
    // index, count at least 1) and how it is freed.
    void* state = nullptr;
    bool (*readRows)(void* state, int32_t first, int32_t count, uint32_t* pixels,
                     std::string& message) = nullptr;
    void (*freeState)(void* state) = nullptr;
};

// Opens the decoder of the sniffed format (Unknown: a format only the system
// may know) on decoder.input; sets state, readRows and freeState and the size
// the decoder found. Natively picture_native.cpp, on Windows picture_wic_win.cpp.
bool OpenPictureDecoder(PictureDecoder& decoder, int32_t& width, int32_t& height,
                        PictureError& error, std::string& message);

// The size check of every format: "has no pixels (0 x 0)", "is 70000 x
// 70000 pixels; a side may be at most 65536".
bool CheckPictureSize(int64_t width, int64_t height, PictureError& error, std::string& message);

// The words of the common failures.
inline constexpr const char* CUT_SHORT_MESSAGE = "is cut short";
inline constexpr const char* STOPPED_MESSAGE = "was not read to the end: stopped";
inline std::string DamagedMessage(const std::string& reason) {
    return "is damaged (" + reason + ")";
}
// A kind of a known format that is not read: "is not supported (12-bit JPEG)".
inline std::string UnsupportedMessage(const std::string& kind) {
    return "is not supported (" + kind + ")";
}

// Rows of colour indices (picture_palette.cpp), as PNG, BMP and the system's
// decoders store them: bits 1, 2, 4 or 8 a pixel, the leftmost pixel in the
// highest bits. A palette holds colours 0xAARRGGBB entries.
struct PicturePalette {
    uint32_t colours[256] = {};
    int count = 0;
};

// Widens width indices from row into out. An index beyond the palette makes
// the picture damaged, whatever a decoder would have shown for it (black or
// transparent): false with the message.
bool ExpandIndexedRow(const uint8_t* row, int bits, int64_t width, const PicturePalette& palette,
                      uint32_t* out, std::string& message);

// Walks a PNG's chunks and checks the checksum of every critical one; false
// with "is damaged (invalid chunk checksum)" or "is cut short" (a chunk
// cut off; a file that ends after whole chunks, without IEND, passes).
bool CheckPngChecksums(const PictureInput& input, std::string& message);

// Native decoders (picture_png.cpp, picture_jpeg.cpp, picture_bmp.cpp).
bool OpenPngDecoder(PictureDecoder& decoder, int32_t& width, int32_t& height, PictureError& error,
                    std::string& message);
bool OpenJpegDecoder(PictureDecoder& decoder, int32_t& width, int32_t& height, PictureError& error,
                     std::string& message);
bool OpenBmpDecoder(PictureDecoder& decoder, int32_t& width, int32_t& height, PictureError& error,
                    std::string& message);
