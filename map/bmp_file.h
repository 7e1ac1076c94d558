// Reader for the navigator map's BMP files: uncompressed Windows bitmaps of 8 or
// 24 bits per pixel with bottom-up rows. The file is checked completely before a
// pixel buffer is allocated, so a damaged or hostile file is refused cheaply and
// everything handed to the platform (the info block as the bitmap's header and
// colour table, the pixel rows) is as long as its header claims.
//
// Layout: a 14-byte file header ("BM", ..., bfOffBits at offset 10), the info
// block (the bfOffBits - 14 bytes after the file header: a BITMAPINFOHEADER of at
// least 40 bytes and the colour table), then the pixel data at bfOffBits, rows
// padded to multiples of 4 bytes. All numbers little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int64_t BMP_FILE_HEADER_BYTES = 14;
constexpr int64_t BMP_INFO_HEADER_BYTES = 40; // BITMAPINFOHEADER
constexpr int64_t BMP_COLOUR_ENTRY_BYTES = 4; // RGBQUAD
constexpr int64_t BMP_MAX_COLOURS = 256;
// Far more than a 1024 x 512 map needs; bounds the one big allocation on any build.
constexpr int64_t BMP_MAX_PIXEL_BYTES = int64_t{1} << 30;

// Why a file was refused; the caller shows one message for all of them.
enum class BmpError {
    None,
    CannotOpen,        // missing, a folder, or unreadable
    ShortFileHeader,   // fewer than 14 bytes
    NotBmp,            // does not begin with "BM"
    BadInfoBlock,      // bfOffBits off the file, or header or colour table outside the block
    UnsupportedFormat, // bit count other than 8 or 24, or compressed
    BadDimensions,     // width or height zero or negative, or pixel data over 1 GiB
    ShortPixelData,    // the file holds fewer pixel bytes than the header calls for
};

struct BmpFile {
    bool ok = false;
    BmpError error = BmpError::None;
    std::vector<uint8_t> info;   // BITMAPINFOHEADER followed by the colour table
    std::vector<uint8_t> pixels; // rowBytes * height bytes, bottom row first
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
};

// Bytes per pixel row, padded to a multiple of 4; width and bitCount non-negative.
constexpr int64_t BmpRowBytes(int64_t width, int64_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// Reads and validates a whole BMP file. On failure ok is false, error says why,
// and the buffers are empty.
BmpFile ReadBmpFile(const std::string& path);
