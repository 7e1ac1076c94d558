// Reader for the navigator map's BMP files: uncompressed Windows bitmaps of 8 or
// 24 bits per pixel with bottom-up rows, scaled to the 1024 x 512 map by area
// averaging as they are read, from a file or from bytes in memory.
//
// Every header field is checked, with sizes computed so that they cannot
// overflow, before anything big is allocated, so a damaged or hostile file is
// refused at the cost of a few small reads. Only the fields used, the colour
// table and the pixel rows are read; the rows a bounded chunk at a time, so the
// memory used does not grow with the picture (a few MiB for the widest one).
//
// Layout: a 14-byte file header ("BM", ..., bfOffBits at offset 10), the info
// block (the bfOffBits - 14 bytes after the file header: a BITMAPINFOHEADER of at
// least 40 bytes, then the colour table), the pixel data at bfOffBits, rows
// padded to multiples of 4 bytes. All numbers little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int64_t BMP_FILE_HEADER_BYTES = 14;
constexpr int64_t BMP_INFO_HEADER_BYTES = 40; // BITMAPINFOHEADER
constexpr int64_t BMP_COLOUR_ENTRY_BYTES = 4; // RGBQUAD
constexpr int64_t BMP_MAX_COLOURS = 256;
// Largest width and height taken. Generous for world maps (21600 x 10800), and
// small enough that the column sums stay in 32 bits and the row buffers small.
constexpr int64_t BMP_MAX_SIDE = 65536;
// The pixel rows are read in chunks of whole rows of at most this many bytes,
// the next chunks on a second thread while one is scaled.
constexpr int64_t BMP_CHUNK_BYTES = int64_t{1} << 19;

// Why a file was refused; the caller shows one message for all of them.
enum class BmpError {
    None,
    CannotOpen,        // missing, a folder, or unreadable
    ShortFileHeader,   // fewer than 14 bytes
    NotBmp,            // does not begin with "BM"
    BadInfoBlock,      // bfOffBits off the file, or header or colour table outside the block
    UnsupportedFormat, // bit count other than 8 or 24, compressed, or planes other than 1
    BadDimensions,     // width or height zero, negative or over BMP_MAX_SIDE
    ShortPixelData,    // the file holds fewer pixel bytes than the header calls for
};

// The map picture: MAP_WIDTH x MAP_HEIGHT colours 0x00RRGGBB, top row first,
// which is also the memory layout of a top-down 32-bit DIB.
using MapPixels = std::vector<uint32_t>;

// Bytes per pixel row, padded to a multiple of 4; width and bitCount non-negative.
constexpr int64_t BmpRowBytes(int64_t width, int64_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// The headers' checks, shared with the picture reader, which takes more kinds
// of BMP than the map does.
struct BmpKinds {
    bool bits32 = false;  // 32 bits a pixel: BI_RGB, or BI_BITFIELDS as B, G, R (, A) bytes
    bool topDown = false; // a negative height: rows stored top row first
};

// What reading the pixels needs from the headers, all checked.
struct BmpHeader {
    int64_t width = 0;
    int64_t height = 0; // positive, also for a top-down file
    bool topDown = false;
    int64_t bitCount = 0;
    bool alpha = false; // 32 bits with an alpha mask of 0xFF000000
    int64_t offBits = 0;
    int64_t rowBytes = 0;
    int64_t tableOffset = 0; // in the file
    int64_t colours = 0;     // colour table entries to read (8 bits only)
};

// The first bytes of a BMP file that the checks look at: the file header, a
// BITMAPINFOHEADER and the four colour masks after it.
constexpr int64_t BMP_HEAD_BYTES = BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES + 16;

// Checks the headers of a file of fileSize bytes from its first
// min(fileSize, BMP_HEAD_BYTES) bytes, head, counting in head's size: every
// field used, and that the colour table and the pixel rows lie in the file.
// 8 and 24 bits a pixel and bottom-up rows are always taken, the rest as kinds
// says.
BmpError CheckBmpHead(const uint8_t* head, size_t headSize, int64_t fileSize, BmpKinds kinds,
                      BmpHeader& bmp);

// Reads the BMP file at path and scales it to the map: every map pixel is the
// area-weighted mean of the picture pixels it covers, rounded to nearest, so a
// 1024 x 512 file comes out unchanged. On failure returns false, sets error and
// leaves map as it was.
bool ReadBmpMap(const std::string& path, MapPixels& map, BmpError& error);

// The same for a BMP file's size bytes already in memory (a picture built into
// the program): the same checks, errors and map. CannotOpen only for null
// bytes with a size.
bool DecodeBmpMap(const uint8_t* bytes, size_t size, MapPixels& map, BmpError& error);
