// PNG pictures through libspng's progressive decoding: one row at a time, as
// RGBA of 8 bits a channel, or 16 taken down to 8 here, rounded to nearest
// (v * 255 / 65535) as ImageMagick does, where libspng would cut. An
// interlaced picture's rows come in seven passes: at the first read they go
// into the reader's temporary file pass by pass (picture_passes.h), and bands
// are put together from there.
#include "fileio/stop_request.h"
#include "texture/picture_passes.h"
#include "texture/picture_png_stream.h"
#include "texture/picture_reader_internal.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The ancillary chunks that reach libspng (tRNS, eXIf: see picture_png_stream.h)
// beyond these are refused; no real picture's come near. IDAT data is not
// counted: it streams. (libspng itself keeps at most 1000 ancillary chunks.)
constexpr size_t PNG_CHUNK_LIMIT = size_t{16} << 20;
constexpr size_t PNG_CACHE_LIMIT = size_t{64} << 20;
// An interlaced picture's pass pixels go to the temporary file this many at a time.
constexpr size_t PNG_PASS_CHUNK_PIXELS = size_t{1} << 20;
// Rows of the passes between two looks at a stop request.
constexpr int64_t PNG_ROWS_BETWEEN_STOP_CHECKS = 64;

struct PngDecoder {
    spng_ctx* context = nullptr;
    PngStream stream;
    int32_t width = 0;
    int32_t height = 0;
    bool sixteen = false;
    bool interlaced = false;
    int indexBits = 0;             // a paletted picture's bits a pixel, else 0
    PicturePalette palette;        // its colours, tRNS's alpha in them
    std::vector<uint16_t> row16;   // one 16-bit row
    std::vector<uint8_t> indexRow; // one row of colour indices
    PictureSpool* spool = nullptr;
    int64_t memoryBytes = 0;
    bool spooled = false; // an interlaced picture's passes are in the spool
    Adam7Layout passes;
    std::vector<uint32_t> scratch; // the pass pixels of a band
};

// A paletted picture comes as its indices, widened here, so that an index
// beyond the palette is found (libspng would make it black).
int Format(const PngDecoder& decoder) {
    if (decoder.indexBits != 0) {
        return SPNG_FMT_PNG;
    }
    return decoder.sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
}

int DecodeFlags(const PngDecoder& decoder) {
    return decoder.indexBits != 0 ? 0 : SPNG_DECODE_TRNS;
}

size_t IndexRowBytes(const PngDecoder& decoder) {
    return (static_cast<size_t>(decoder.width) * decoder.indexBits + 7) / 8;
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

// After the last row: the chunks up to IEND, so that the checksum of the
// last image data is checked too (libspng stops reading once it has the
// rows). A file that ends after whole chunks, without IEND, is read as other
// readers read it.
bool FinishPng(PngDecoder& decoder, std::string& message) {
    const int code = spng_decode_chunks(decoder.context);
    if (code == 0 || (code == SPNG_IO_EOF && decoder.stream.endedBetweenChunks)) {
        return true;
    }
    message = SpngMessage(code);
    return false;
}

// Pixel x of a decoded row as 0xAARRGGBB; false with the message for a
// colour index beyond the palette.
bool PixelOfRow(const PngDecoder& decoder, const void* row, size_t x, uint32_t& pixel,
                std::string& message) {
    if (decoder.indexBits != 0) {
        const int bits = decoder.indexBits;
        const size_t bit = x * static_cast<size_t>(bits);
        const uint32_t byte = static_cast<const uint8_t*>(row)[bit / 8];
        const uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        const uint8_t alone = static_cast<uint8_t>(index << (8 - bits));
        return ExpandIndexedRow(&alone, bits, 1, decoder.palette, &pixel, message);
    }
    if (decoder.sixteen) {
        PackRgba16(static_cast<const uint16_t*>(row) + 4 * x, &pixel, 1);
    } else {
        std::memcpy(&pixel, static_cast<const uint8_t*>(row) + 4 * x, 4);
        PackRgba8(&pixel, 1);
    }
    return true;
}

// The pixels of one decoded row that belong to pass, appended to out.
bool TakePassPixels(const PngDecoder& decoder, const void* row, int pass,
                    std::vector<uint32_t>& out, std::string& message) {
    const int64_t count = decoder.passes.passWidth[pass];
    for (int64_t k = 0; k < count; ++k) {
        uint32_t pixel = 0;
        if (!PixelOfRow(decoder, row, static_cast<size_t>(Adam7Column(pass, k)), pixel, message)) {
            return false;
        }
        out.push_back(pixel);
    }
    return true;
}

// How many bytes a row takes as decoded.
size_t DecodedRowBytes(const PngDecoder& decoder) {
    return decoder.indexBits != 0 ? IndexRowBytes(decoder)
                                  : static_cast<size_t>(decoder.width) * (decoder.sixteen ? 8 : 4);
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
    std::vector<uint8_t> row(DecodedRowBytes(decoder));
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
        // Indices of fewer than 8 bits are or-ed into their bytes in place.
        std::fill(row.begin(), row.end(), uint8_t{0});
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
        if (!TakePassPixels(decoder, row.data(), info.pass, chunk, message)) {
            return false;
        }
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
    return FinishPng(decoder, message);
}

// The bytes of one decoded row (at decoded, which may be out itself) to out.
bool WidenRow(const PngDecoder& decoder, const uint8_t* decoded, uint32_t* out,
              std::string& message) {
    const size_t width = static_cast<size_t>(decoder.width);
    if (decoder.indexBits != 0) {
        return ExpandIndexedRow(decoded, decoder.indexBits, decoder.width, decoder.palette, out,
                                message);
    }
    if (decoder.sixteen) {
        PackRgba16(reinterpret_cast<const uint16_t*>(decoded), out, width);
        return true;
    }
    if (decoded != reinterpret_cast<const uint8_t*>(out)) {
        std::memcpy(out, decoded, width * 4);
    }
    PackRgba8(out, width);
    return true;
}

bool ReadPngRows(void* state, int32_t first, int32_t count, uint32_t* pixels,
                 std::string& message) {
    PngDecoder& decoder = *static_cast<PngDecoder*>(state);
    const size_t width = static_cast<size_t>(decoder.width);
    const size_t rowBytes = DecodedRowBytes(decoder);
    if (decoder.interlaced) {
        if (!decoder.spooled && !SpoolPasses(decoder, message)) {
            return false;
        }
        return ReadAdam7Rows(*decoder.spool, decoder.passes, first, count, pixels, decoder.scratch,
                             message);
    }
    for (int32_t r = 0; r < count; ++r) {
        uint32_t* out = pixels + static_cast<size_t>(r) * width;
        uint8_t* row = decoder.indexBits != 0 ? decoder.indexRow.data()
                       : decoder.sixteen      ? reinterpret_cast<uint8_t*>(decoder.row16.data())
                                              : reinterpret_cast<uint8_t*>(out);
        // The last row comes with SPNG_EOI.
        const int code = spng_decode_row(decoder.context, row, rowBytes);
        if (code != 0 && code != SPNG_EOI) {
            message = SpngMessage(code);
            return false;
        }
        const uint8_t* decoded = row;
        if (!WidenRow(decoder, decoded, out, message)) {
            return false;
        }
    }
    return first + count < decoder.height || FinishPng(decoder, message);
}

// PLTE's colours with tRNS's alpha, read with the chunks before the image.
int ReadPalette(spng_ctx* context, PicturePalette& palette) {
    int code = spng_decode_chunks(context);
    spng_plte plte{};
    if (code == 0) {
        code = spng_get_plte(context, &plte);
    }
    if (code != 0) {
        return code == SPNG_ECHUNKAVAIL ? SPNG_ENOPLTE : code;
    }
    spng_trns trns{};
    const bool alpha = spng_get_trns(context, &trns) == 0;
    palette.count = static_cast<int>(std::min<uint32_t>(plte.n_entries, 256));
    for (int i = 0; i < palette.count; ++i) {
        const spng_plte_entry& entry = plte.entries[i];
        const uint32_t a =
            alpha && static_cast<uint32_t>(i) < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
        palette.colours[i] =
            a << 24 | uint32_t{entry.red} << 16 | uint32_t{entry.green} << 8 | entry.blue;
    }
    return 0;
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
        state->stream.input = &decoder.input;
        code = spng_set_png_stream(context, ReadPngStream, &state->stream);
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
    state->height = static_cast<int32_t>(ihdr.height);
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
        state->indexBits = ihdr.bit_depth;
        state->indexRow.resize(IndexRowBytes(*state));
        code = ReadPalette(context, state->palette);
        if (code != 0) {
            error = PictureError::Damaged;
            message = SpngMessage(code);
            return false;
        }
    }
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
                             DecodeFlags(*state) | SPNG_DECODE_PROGRESSIVE);
    if (code != 0) {
        error = PictureError::Damaged;
        message = SpngMessage(code);
        return false;
    }
    width = static_cast<int32_t>(ihdr.width);
    height = static_cast<int32_t>(ihdr.height);
    return true;
}
