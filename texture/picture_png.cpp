// PNG pictures through libspng's progressive decoding: one row at a time, as
// RGBA of 8 bits a channel, or 16 taken down to 8 here, rounded to nearest
// (v * 255 / 65535) as ImageMagick does, where libspng would cut.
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
// An interlaced picture's rows arrive in seven passes, so it is decoded whole
// before its top row can be handed out: it costs width * height * 4 bytes (8
// at 16 bits). Beyond this it is refused (21600 x 10800 at 8 bits still fits).
constexpr uint64_t PNG_INTERLACED_MAX_BYTES = uint64_t{1} << 30;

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
    std::vector<uint8_t> whole;    // an interlaced picture, decoded at the first read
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

bool DecodeWhole(PngDecoder& decoder, std::string& message) {
    size_t bytes = 0;
    int code = spng_decoded_image_size(decoder.context, Format(decoder), &bytes);
    if (code == 0) {
        decoder.whole.resize(bytes);
        code = spng_decode_image(decoder.context, decoder.whole.data(), bytes, Format(decoder),
                                 DecodeFlags(decoder));
    }
    if (code != 0) {
        message = SpngMessage(code);
        return false;
    }
    return true;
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

// How many bytes a row takes as decoded.
size_t DecodedRowBytes(const PngDecoder& decoder) {
    return decoder.indexBits != 0 ? IndexRowBytes(decoder)
                                  : static_cast<size_t>(decoder.width) * (decoder.sixteen ? 8 : 4);
}

bool ReadPngRows(void* state, int32_t first, int32_t count, uint32_t* pixels,
                 std::string& message) {
    PngDecoder& decoder = *static_cast<PngDecoder*>(state);
    const size_t width = static_cast<size_t>(decoder.width);
    const size_t rowBytes = DecodedRowBytes(decoder);
    if (decoder.interlaced && decoder.whole.empty() && !DecodeWhole(decoder, message)) {
        return false;
    }
    for (int32_t r = 0; r < count; ++r) {
        uint32_t* out = pixels + static_cast<size_t>(r) * width;
        const uint8_t* decoded = nullptr;
        if (decoder.interlaced) {
            decoded = decoder.whole.data() + static_cast<size_t>(first + r) * rowBytes;
        } else {
            uint8_t* row = decoder.indexBits != 0 ? decoder.indexRow.data()
                           : decoder.sixteen      ? reinterpret_cast<uint8_t*>(decoder.row16.data())
                                                  : reinterpret_cast<uint8_t*>(out);
            // The last row comes with SPNG_EOI.
            const int code = spng_decode_row(decoder.context, row, rowBytes);
            if (code != 0 && code != SPNG_EOI) {
                message = SpngMessage(code);
                return false;
            }
            decoded = row;
        }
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
        const uint64_t bytes = uint64_t{ihdr.width} * ihdr.height * (state->sixteen ? 8 : 4);
        if (bytes > PNG_INTERLACED_MAX_BYTES) {
            error = PictureError::Unsupported;
            message = "is an interlaced PNG too large to read (" + std::to_string(ihdr.width) +
                      " x " + std::to_string(ihdr.height) + " pixels); save it without interlacing";
            return false;
        }
    } else {
        // Reads the chunks up to the image data, so a damaged header shows now.
        code = spng_decode_image(context, nullptr, 0, Format(*state),
                                 DecodeFlags(*state) | SPNG_DECODE_PROGRESSIVE);
        if (code != 0) {
            error = PictureError::Damaged;
            message = SpngMessage(code);
            return false;
        }
    }
    width = static_cast<int32_t>(ihdr.width);
    height = static_cast<int32_t>(ihdr.height);
    return true;
}
