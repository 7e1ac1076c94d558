// PNG pictures through libspng's progressive decoding: one row at a time, as
// RGBA of 8 bits a channel, or 16 taken down to 8 here, rounded to nearest
// (v * 255 / 65535) as ImageMagick does, where libspng would cut. An
// interlaced picture's rows come in seven passes: at the first read they go
// into the reader's temporary file pass by pass (picture_passes.h), and bands
// are put together from there.
#include "fileio/stop_request.h"
#include "texture/picture_passes.h"
#include "texture/picture_reader_internal.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Any ancillary chunk beyond these is refused: no real picture's metadata
// comes near, and a hostile one (a zTXt that inflates to gigabytes) cannot
// make libspng allocate without bound. IDAT data is not counted: it streams.
// (libspng itself keeps at most 1000 ancillary chunks.)
constexpr size_t PNG_CHUNK_LIMIT = size_t{16} << 20;
constexpr size_t PNG_CACHE_LIMIT = size_t{64} << 20;
// An interlaced picture's pass pixels go to the temporary file this many at a time.
constexpr size_t PNG_PASS_CHUNK_PIXELS = size_t{1} << 20;
// Rows of the passes between two looks at a stop request.
constexpr int64_t PNG_ROWS_BETWEEN_STOP_CHECKS = 64;

struct PngDecoder {
    spng_ctx* context = nullptr;
    int32_t width = 0;
    bool sixteen = false;
    bool interlaced = false;
    std::vector<uint16_t> row16; // one 16-bit row
    PictureSpool* spool = nullptr;
    int64_t memoryBytes = 0;
    bool spooled = false; // an interlaced picture's passes are in the spool
    Adam7Layout passes;
    std::vector<uint32_t> scratch; // the pass pixels of a band
};

int Format(const PngDecoder& decoder) {
    return decoder.sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
}

std::string SpngMessage(int code) {
    if (code == SPNG_IO_EOF) {
        return CUT_SHORT_MESSAGE;
    }
    return DamagedMessage(spng_strerror(code));
}

// RGBA bytes in place to 0xAARRGGBB.
void PackRgba8(uint32_t* pixels, size_t count) {
    auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (size_t i = 0; i < count; ++i, bytes += 4) {
        const uint32_t r = bytes[0], g = bytes[1], b = bytes[2], a = bytes[3];
        pixels[i] = a << 24 | r << 16 | g << 8 | b;
    }
}

uint32_t To8(uint32_t value) {
    return (value * 255 + 32767) / 65535;
}

void PackRgba16(const uint16_t* channels, uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i, channels += 4) {
        pixels[i] = To8(channels[3]) << 24 | To8(channels[0]) << 16 | To8(channels[1]) << 8 |
                    To8(channels[2]);
    }
}

// The pixels of one decoded row that belong to pass, appended to out.
void TakePassPixels(const PngDecoder& decoder, const void* row, int pass,
                    std::vector<uint32_t>& out) {
    const int64_t count = decoder.passes.passWidth[pass];
    for (int64_t k = 0; k < count; ++k) {
        const size_t x = static_cast<size_t>(Adam7Column(pass, k));
        uint32_t pixel = 0;
        if (decoder.sixteen) {
            PackRgba16(static_cast<const uint16_t*>(row) + 4 * x, &pixel, 1);
        } else {
            std::memcpy(&pixel, static_cast<const uint8_t*>(row) + 4 * x, 4);
            PackRgba8(&pixel, 1);
        }
        out.push_back(pixel);
    }
}

// Decodes every pass row into the spool. libspng hands out the rows of
// the passes in order, each spread over a whole row at its pixels' places,
// so the pass pixels go into the file one after the other.
bool SpoolPasses(PngDecoder& decoder, std::string& message) {
    int64_t at = 0;
    if (!ReserveSpool(*decoder.spool, Adam7Bytes(decoder.passes), at, message)) {
        return false;
    }
    decoder.passes.base = at;
    std::vector<uint8_t> row(static_cast<size_t>(decoder.width) * (decoder.sixteen ? 8 : 4));
    // The pass pixels are written a chunk at a time, within the memory budget.
    const size_t chunkPixels = static_cast<size_t>(
        std::clamp<int64_t>(decoder.memoryBytes / 4, decoder.width, PNG_PASS_CHUNK_PIXELS));
    std::vector<uint32_t> chunk;
    chunk.reserve(chunkPixels + static_cast<size_t>(decoder.width));
    int64_t rows = 0;
    for (int pass = 0; pass < ADAM7_PASSES; ++pass) {
        rows += decoder.passes.passHeight[pass];
    }
    for (int64_t done = 0; done < rows; ++done) {
        if (done % PNG_ROWS_BETWEEN_STOP_CHECKS == 0 && StopRequested()) {
            message = STOPPED_MESSAGE;
            return false;
        }
        spng_row_info info{};
        int code = spng_get_row_info(decoder.context, &info);
        if (code == 0) {
            code = spng_decode_row(decoder.context, row.data(), row.size());
        }
        // The last row may come with SPNG_EOI, or the end after it.
        if ((code != 0 && !(code == SPNG_EOI && done == rows - 1)) || info.pass >= ADAM7_PASSES) {
            message = code != 0 ? SpngMessage(code) : DamagedMessage("a pass out of order");
            return false;
        }
        TakePassPixels(decoder, row.data(), info.pass, chunk);
        if (chunk.size() >= chunkPixels || done == rows - 1) {
            if (!WriteSpool(*decoder.spool, at, chunk.data(), chunk.size() * 4, message)) {
                return false;
            }
            at += static_cast<int64_t>(chunk.size()) * 4;
            chunk.clear();
        }
    }
    if (at != decoder.passes.base + Adam7Bytes(decoder.passes)) {
        message = DamagedMessage("its passes do not fill the picture");
        return false;
    }
    decoder.spooled = true;
    return true;
}

bool ReadPngRows(void* state, int32_t first, int32_t count, uint32_t* pixels,
                 std::string& message) {
    PngDecoder& decoder = *static_cast<PngDecoder*>(state);
    const size_t width = static_cast<size_t>(decoder.width);
    if (decoder.interlaced) {
        if (!decoder.spooled && !SpoolPasses(decoder, message)) {
            return false;
        }
        return ReadAdam7Rows(*decoder.spool, decoder.passes, first, count, pixels, decoder.scratch,
                             message);
    }
    for (int32_t r = 0; r < count; ++r) {
        uint32_t* out = pixels + static_cast<size_t>(r) * width;
        int code = 0;
        if (decoder.sixteen) {
            code = spng_decode_row(decoder.context, decoder.row16.data(), width * 8);
        } else {
            code = spng_decode_row(decoder.context, out, width * 4);
        }
        // The last row comes with SPNG_EOI.
        if (code != 0 && code != SPNG_EOI) {
            message = SpngMessage(code);
            return false;
        }
        if (decoder.sixteen) {
            PackRgba16(decoder.row16.data(), out, width);
        } else {
            PackRgba8(out, width);
        }
    }
    return true;
}

void FreePng(void* state) {
    auto* decoder = static_cast<PngDecoder*>(state);
    spng_ctx_free(decoder->context);
    delete decoder;
}

} // namespace

bool OpenPngDecoder(PictureDecoder& decoder, int32_t& width, int32_t& height, PictureError& error,
                    std::string& message) {
    auto* state = new PngDecoder;
    state->context = spng_ctx_new(0);
    decoder.state = state;
    decoder.freeState = FreePng;
    decoder.readRows = ReadPngRows;
    spng_ctx* context = state->context;
    if (context == nullptr) {
        error = PictureError::Damaged;
        message = "cannot be read (out of memory)";
        return false;
    }
    int code = spng_set_image_limits(context, PICTURE_MAX_SIDE, PICTURE_MAX_SIDE);
    if (code == 0) {
        code = spng_set_chunk_limits(context, PNG_CHUNK_LIMIT, PNG_CACHE_LIMIT);
    }
    if (code == 0) {
        if (decoder.input.file != nullptr) {
            code = SeekTo(decoder.input.file, 0) ? spng_set_png_file(context, decoder.input.file)
                                                 : SPNG_IO_ERROR;
        } else {
            code = spng_set_png_buffer(context, decoder.input.bytes,
                                       static_cast<size_t>(decoder.input.size));
        }
    }
    spng_ihdr ihdr{};
    if (code == 0) {
        code = spng_get_ihdr(context, &ihdr);
    }
    if (code != 0) {
        error = PictureError::Damaged;
        message = SpngMessage(code);
        return false;
    }
    state->width = static_cast<int32_t>(ihdr.width);
    state->sixteen = ihdr.bit_depth == 16;
    state->interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    if (state->sixteen) {
        state->row16.resize(static_cast<size_t>(ihdr.width) * 4);
    }
    if (state->interlaced) {
        state->passes = Adam7LayoutOf(ihdr.width, ihdr.height);
        state->spool = &decoder.spool;
        state->memoryBytes = decoder.memoryBytes;
    }
    // Reads the chunks up to the image data, so a damaged header shows now.
    code = spng_decode_image(context, nullptr, 0, Format(*state),
                             SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    if (code != 0) {
        error = PictureError::Damaged;
        message = SpngMessage(code);
        return false;
    }
    width = static_cast<int32_t>(ihdr.width);
    height = static_cast<int32_t>(ihdr.height);
    return true;
}
