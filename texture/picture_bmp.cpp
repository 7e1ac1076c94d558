// BMP pictures through the picture reader's own header checks
// (picture_bmp_layout.h). A band of rows is one stretch of the file,
// bottom-up or not, so it is read with one seek, a chunk at a time.
#include "texture/picture_bmp_layout.h"
#include "texture/picture_reader_internal.h"

#include "fileio/little_endian.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// Rows are read from a file in chunks of whole rows of at most this many bytes.
constexpr int64_t BMP_CHUNK_BYTES = int64_t{1} << 19;

// One colour mask as a channel of 8 bits: its bits moved down and scaled
// to 0..255, rounded to nearest.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t largest = 0; // the channel's largest value; 0 for no mask
};

MaskChannel ChannelOf(uint32_t mask) {
    MaskChannel channel;
    channel.mask = mask;
    if (mask != 0) {
        channel.shift = std::countr_zero(mask);
        channel.largest = uint64_t{mask} >> channel.shift;
    }
    return channel;
}

uint32_t Channel8(const MaskChannel& channel, uint32_t pixel) {
    const uint64_t value = (pixel & channel.mask) >> channel.shift;
    return static_cast<uint32_t>((value * 255 + channel.largest / 2) / channel.largest);
}

struct BmpDecoder {
    PictureInput input;
    BmpLayout bmp;
    MaskChannel channels[4];    // red, green, blue, alpha at 16 and 32 bits
    bool plain32 = false;       // 32 bits as B, G, R and a byte that is alpha or nothing
    std::vector<uint8_t> chunk; // rows read from a file
};

// A row of 16 or 32 bits a pixel through its masks.
void ConvertMaskedRow(const BmpDecoder& decoder, const uint8_t* row, uint32_t* out) {
    const int bytes = decoder.bmp.bits / 8;
    const MaskChannel* channels = decoder.channels;
    for (int64_t x = 0; x < decoder.bmp.width; ++x, row += bytes) {
        const uint32_t pixel = bytes == 2 ? ReadLittleUint16(row) : ReadLittleUint32(row);
        const uint32_t alpha = channels[3].mask == 0 ? 255 : Channel8(channels[3], pixel);
        out[x] = alpha << 24 | (channels[0].mask == 0 ? 0 : Channel8(channels[0], pixel) << 16) |
                 (channels[1].mask == 0 ? 0 : Channel8(channels[1], pixel) << 8) |
                 (channels[2].mask == 0 ? 0 : Channel8(channels[2], pixel));
    }
}

bool ConvertRow(const BmpDecoder& decoder, const uint8_t* row, uint32_t* out,
                std::string& message) {
    const BmpLayout& bmp = decoder.bmp;
    const int64_t width = bmp.width;
    if (bmp.bits <= 8) {
        return ExpandIndexedRow(row, bmp.bits, width, bmp.palette, out, message);
    }
    if (bmp.bits == 24) {
        for (int64_t x = 0; x < width; ++x, row += 3) {
            out[x] = 0xFF000000u | uint32_t{row[2]} << 16 | uint32_t{row[1]} << 8 | row[0];
        }
    } else if (decoder.plain32) {
        const uint32_t opaque = bmp.masks[3] == 0 ? 0xFF000000u : 0;
        for (int64_t x = 0; x < width; ++x, row += 4) {
            out[x] = ReadLittleUint32(row) | opaque;
        }
    } else {
        ConvertMaskedRow(decoder, row, out);
    }
    return true;
}

bool ReadBmpRows(void* state, int32_t first, int32_t count, uint32_t* pixels,
                 std::string& message) {
    BmpDecoder& decoder = *static_cast<BmpDecoder*>(state);
    const BmpLayout& bmp = decoder.bmp;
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
            if (!ConvertRow(decoder, stretch + inStretch * bmp.rowBytes,
                            pixels + static_cast<size_t>((done + r) * bmp.width), message)) {
                return false;
            }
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
    BmpLayout bmp;
    if (!ReadBmpLayout(decoder.input, bmp, error, message)) {
        return false;
    }
    auto* state = new BmpDecoder;
    state->input = decoder.input;
    state->bmp = bmp;
    for (int i = 0; i < 4; ++i) {
        state->channels[i] = ChannelOf(bmp.masks[i]);
    }
    state->plain32 = bmp.bits == 32 && bmp.masks[0] == 0xFF0000 && bmp.masks[1] == 0xFF00 &&
                     bmp.masks[2] == 0xFF && (bmp.masks[3] == 0 || bmp.masks[3] == 0xFF000000u);
    decoder.state = state;
    decoder.readRows = ReadBmpRows;
    decoder.freeState = FreeBmp;
    width = static_cast<int32_t>(bmp.width);
    height = static_cast<int32_t>(bmp.height);
    return true;
}
