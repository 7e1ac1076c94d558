// An interlaced PNG's seven Adam7 passes kept in the reader's temporary file:
// each pass's reduced picture stored whole, one after the other, 4 bytes a
// pixel as 0xAARRGGBB, in the order the passes come from the file. A band of
// the picture's rows is then put together by reading, for each pass, its rows
// inside the band (one stretch of the file) and scattering their pixels into
// place, so that neither the decoding nor the reading holds more than a band.
#pragma once

#include "texture/picture_spool.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int ADAM7_PASSES = 7;

struct Adam7Layout {
    int64_t width = 0;
    int64_t height = 0;
    int64_t passWidth[ADAM7_PASSES] = {};
    int64_t passHeight[ADAM7_PASSES] = {};
    int64_t offset[ADAM7_PASSES] = {}; // in the spool, past base
    int64_t base = 0;
};

Adam7Layout Adam7LayoutOf(int64_t width, int64_t height);

// The column of the picture where pass's pixel k of a row lies, and its row's
// first pixel, step between pixels.
int64_t Adam7Column(int pass, int64_t k);
// The row of the picture where pass's row r lies.
int64_t Adam7Row(int pass, int64_t r);

// Bytes of the whole spooled picture: 4 a pixel.
inline int64_t Adam7Bytes(const Adam7Layout& layout) {
    return layout.width * layout.height * 4;
}

// Rows first .. first + count - 1 of the picture from the spooled passes into
// pixels (count * width of them); scratch is reused between calls.
bool ReadAdam7Rows(PictureSpool& spool, const Adam7Layout& layout, int32_t first, int32_t count,
                   uint32_t* pixels, std::vector<uint32_t>& scratch, std::string& message);
