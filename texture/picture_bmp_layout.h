// The headers of a BMP picture as the picture reader takes them: Windows
// headers of 40, 52, 56, 108 and 124 bytes and OS/2 headers of 12 and 64
// bytes; 1, 2, 4 and 8 bits a pixel through a colour table, 24 bits, and 16
// and 32 bits with colour masks (the default ones, or any of contiguous bits);
// rows bottom-up or top-down. Compressed pictures (RLE, Huffman, an embedded
// JPEG or PNG) are named as not supported. Every field is checked, and the
// colour table and the pixel rows must lie inside the file, before a row is read.
#pragma once

#include "texture/picture_reader_internal.h"

#include <cstdint>
#include <string>

struct BmpLayout {
    int64_t width = 0;
    int64_t height = 0; // positive, also for top-down rows
    bool topDown = false;
    int bits = 0;           // a pixel
    int64_t offBits = 0;    // where the rows start in the file
    int64_t rowBytes = 0;   // padded to 4 bytes
    PicturePalette palette; // at up to 8 bits, opaque colours
    // At 16 and 32 bits: red, green, blue, alpha; a mask of 0 gives 0 (alpha: opaque).
    uint32_t masks[4] = {};
};

// Reads and checks the headers and the colour table. False with error and
// message (Damaged, Unsupported, or cut short) when the picture cannot be read.
bool ReadBmpLayout(const PictureInput& input, BmpLayout& layout, PictureError& error,
                   std::string& message);
