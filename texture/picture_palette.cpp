// Colour indices widened through a palette, for every decoder that meets them.
#include "texture/picture_reader_internal.h"

namespace {

// Returns false so that a caller can return its result directly.
bool ReportBeyond(uint32_t index, const PicturePalette& palette, std::string& message) {
    message = DamagedMessage("a pixel's colour index " + std::to_string(index) +
                             " is beyond its palette of " + std::to_string(palette.count) +
                             (palette.count == 1 ? " colour" : " colours"));
    return false;
}

} // namespace

// bits must be 1, 2, 4 or 8: below 8, pixels are packed from the high bits down and none straddles
// two bytes. A bad index stops the row with the earlier pixels already in out.
bool ExpandIndexedRow(const uint8_t* row, int bits, int64_t width, const PicturePalette& palette,
                      uint32_t* out, std::string& message) {
    if (bits == 8) {
        for (int64_t x = 0; x < width; ++x) {
            if (row[x] >= palette.count) {
                return ReportBeyond(row[x], palette, message);
            }
            out[x] = palette.colours[row[x]];
        }
        return true;
    }
    const int perByte = 8 / bits;
    const uint32_t mask = (1u << bits) - 1;
    for (int64_t x = 0; x < width; ++x) {
        // At 2 bits, pixel 5 is the second of four in byte 1, so shift is 8 - 2 * 2 = 4 and the
        // mask keeps bits 5 and 4.
        const int shift = 8 - bits * (1 + static_cast<int>(x % perByte));
        const uint32_t index = static_cast<uint32_t>(row[x / perByte] >> shift) & mask;
        if (index >= static_cast<uint32_t>(palette.count)) {
            return ReportBeyond(index, palette, message);
        }
        out[x] = palette.colours[index];
    }
    return true;
}
