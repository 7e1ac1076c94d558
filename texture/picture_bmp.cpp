// BMP pictures through the map reader's header checks (map/bmp_file.h), with
// 32 bits a pixel and top-down rows taken too. A band of rows is one stretch of
// the file, bottom-up or not, so it is read with one seek, a chunk at a time.
#include "map/bmp_file.h"
#include "texture/picture_reader_internal.h"

#include "fileio/little_endian.h"

#include <algorithm>
#include <vector>

namespace {

struct BmpDecoder {
    PictureInput input;
    BmpHeader bmp;
    uint32_t palette[BMP_MAX_COLOURS] = {}; // 0xAARRGGBB; entries past a short table black
    std::vector<uint8_t> chunk;             // rows read from a file
};

void ConvertRow(const BmpDecoder& decoder, const uint8_t* row, uint32_t* out) {
    const BmpHeader& bmp = decoder.bmp;
    const int64_t width = bmp.width;
    if (bmp.bitCount == 8) {
        for (int64_t x = 0; x < width; ++x) {
            out[x] = decoder.palette[row[x]];
        }
    } else if (bmp.bitCount == 24) {
        for (int64_t x = 0; x < width; ++x, row += 3) {
            out[x] = 0xFF000000u | uint32_t{row[2]} << 16 | uint32_t{row[1]} << 8 | row[0];
        }
    } else {
        // Without an alpha mask the fourth byte means nothing (BI_RGB).
        const uint32_t opaque = bmp.alpha ? 0 : 0xFF000000u;
        for (int64_t x = 0; x < width; ++x, row += 4) {
            out[x] = ReadLittleUint32(row) | opaque;
        }
    }
}

bool ReadBmpRows(void* state, int32_t first, int32_t count, uint32_t* pixels,
                 std::string& message) {
    BmpDecoder& decoder = *static_cast<BmpDecoder*>(state);
    const BmpHeader& bmp = decoder.bmp;
    const int64_t chunkRows = std::max<int64_t>(1, BMP_CHUNK_BYTES / bmp.rowBytes);
    for (int64_t done = 0; done < count;) {
        const int64_t rows = std::min<int64_t>(chunkRows, count - done);
        const int64_t top = first + done;
        // The stretch of file rows that holds picture rows top .. top + rows - 1.
        const int64_t fileRow = bmp.topDown ? top : bmp.height - top - rows;
        const int64_t offset = bmp.offBits + fileRow * bmp.rowBytes;
        const size_t bytes = static_cast<size_t>(rows * bmp.rowBytes);
        const uint8_t* stretch = nullptr;
        if (decoder.input.file != nullptr) {
            decoder.chunk.resize(bytes);
            if (!ReadPictureInput(decoder.input, offset, decoder.chunk.data(), bytes)) {
                message = CUT_SHORT_MESSAGE; // the file shrank since it was opened
                return false;
            }
            stretch = decoder.chunk.data();
        } else {
            stretch = decoder.input.bytes + offset; // checked against the size when opened
        }
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t inStretch = bmp.topDown ? r : rows - 1 - r;
            ConvertRow(decoder, stretch + inStretch * bmp.rowBytes,
                       pixels + static_cast<size_t>((done + r) * bmp.width));
        }
        done += rows;
    }
    return true;
}

void FreeBmp(void* state) {
    delete static_cast<BmpDecoder*>(state);
}

} // namespace

bool OpenBmpDecoder(PictureDecoder& decoder, int32_t& width, int32_t& height, PictureError& error,
                    std::string& message) {
    uint8_t head[BMP_HEAD_BYTES];
    const size_t headSize = static_cast<size_t>(std::min(decoder.input.size, BMP_HEAD_BYTES));
    BmpHeader bmp;
    BmpError bmpError = BmpError::ShortFileHeader;
    if (ReadPictureInput(decoder.input, 0, head, headSize)) {
        bmpError = CheckBmpHead(head, headSize, decoder.input.size, {true, true}, bmp);
    }
    switch (bmpError) {
    case BmpError::None:
        break;
    case BmpError::UnsupportedFormat:
        error = PictureError::Unsupported;
        message = "is a kind of BMP that is not read (only uncompressed 8, 24 and 32 bits a pixel)";
        return false;
    case BmpError::BadDimensions: // the sides were checked before; the height's sign remains
        error = PictureError::BadSize;
        message = "has a size that is not read (" + std::to_string(bmp.width) + " x " +
                  std::to_string(bmp.height) + ")";
        return false;
    case BmpError::BadInfoBlock:
        error = PictureError::Damaged;
        message = DamagedMessage("its headers do not fit together");
        return false;
    case BmpError::NotBmp:
    case BmpError::CannotOpen:
    case BmpError::ShortFileHeader:
    case BmpError::ShortPixelData:
        error = PictureError::Damaged;
        message = CUT_SHORT_MESSAGE;
        return false;
    }

    auto* state = new BmpDecoder;
    state->input = decoder.input;
    state->bmp = bmp;
    if (bmp.colours > 0) {
        uint8_t table[BMP_MAX_COLOURS * BMP_COLOUR_ENTRY_BYTES];
        if (!ReadPictureInput(decoder.input, bmp.tableOffset, table,
                              static_cast<size_t>(bmp.colours * BMP_COLOUR_ENTRY_BYTES))) {
            delete state;
            error = PictureError::Damaged;
            message = CUT_SHORT_MESSAGE;
            return false;
        }
        for (int64_t i = 0; i < bmp.colours; ++i) {
            // RGBQUAD: blue, green, red, unused.
            state->palette[i] = 0xFF000000u | (ReadLittleUint32(table + 4 * i) & 0xFFFFFF);
        }
    }
    for (int64_t i = bmp.colours; i < BMP_MAX_COLOURS; ++i) {
        state->palette[i] = 0xFF000000u;
    }
    decoder.state = state;
    decoder.readRows = ReadBmpRows;
    decoder.freeState = FreeBmp;
    width = static_cast<int32_t>(bmp.width);
    height = static_cast<int32_t>(bmp.height);
    return true;
}
