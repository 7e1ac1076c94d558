// JPEG pictures through libjpeg-turbo's scanline interface, delivered as BGRA
// rows straight from the library. A baseline picture is decoded as its rows
// are asked for; a progressive one keeps its DCT coefficients until the last
// scan is read (about 2 bytes a pixel and channel before subsampling), which
// libjpeg gathers at the first read into block arrays of our own that page
// to the reader's temporary file beyond its memory budget
// (jpeg_block_arrays.h).
//
// CMYK and YCCK pictures are converted, not refused: Photoshop (and every
// program that copied it) stores CMYK inverted and says so in its Adobe
// marker; without the marker the values are taken as they stand.
//
// libjpeg reports a fatal error by calling error_exit, which must not return:
// it long-jumps back into Guarded, the one function that calls setjmp. The
// steps run under it hold nothing with a destructor.
#include "fileio/stop_request.h"
#include "texture/jpeg_block_arrays.h"
#include "texture/picture_reader_internal.h"

#include <bit>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <vector>

#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

static_assert(std::endian::native == std::endian::little,
              "JCS_EXT_BGRA gives 0xAARRGGBB only on a little-endian machine");

namespace {

// What the library may allocate besides the block arrays.
constexpr long JPEG_MAX_MEMORY = 256L << 20;
// Progressive scans: real pictures have about ten, a hostile file may have
// millions of tiny ones that each cost a pass over the coefficients.
constexpr int JPEG_MAX_SCANS = 1000;

struct JpegError {
    jpeg_error_mgr manager; // first, so the library's pointer is ours
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX] = {};
    bool cutShort = false; // the data ended early (libjpeg pads and warns)
    bool corrupt = false;  // the entropy-coded data is broken (it warns and guesses)
};

struct JpegDecoder {
    jpeg_decompress_struct info{};
    jpeg_progress_mgr progress{};
    JpegError error{};
    JpegBlockArrays arrays; // a progressive picture's coefficients
    bool created = false;
    bool started = false;
    bool cmyk = false;
    bool inverted = false; // Adobe CMYK
    std::vector<uint8_t> cmykRow;
    // The arguments of the step that runs under Guarded.
    uint32_t* out = nullptr;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->text);
    std::longjmp(error->jump, 1);
}

// Warnings are kept quiet; those that mean lost pixels fail the read.
void EmitMessage(j_common_ptr info, int level) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    if (level >= 0) {
        return; // trace messages
    }
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF) {
        error->cutShort = true;
    } else if (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) {
        error->corrupt = true;
        info->err->format_message(info, error->text);
    }
    info->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}

// Between rows of the input and output passes: a stop request, or data cut
// short or broken (a progressive picture would otherwise go on through every
// scan of made-up coefficients) ends the decoding.
void MonitorProgress(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    auto* error = reinterpret_cast<JpegError*>(info->err);
    if (StopRequested()) {
        static_cast<JpegBlockArrays*>(info->client_data)->failure = STOPPED_MESSAGE;
        std::longjmp(error->jump, 1);
    }
    if (error->cutShort || error->corrupt) {
        std::longjmp(error->jump, 1);
    }
    if (decompress->input_scan_number > JPEG_MAX_SCANS) {
        std::snprintf(reinterpret_cast<JpegError*>(info->err)->text, JMSG_LENGTH_MAX,
                      "more than %d scans", JPEG_MAX_SCANS);
        std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
    }
}

// Runs step; false when libjpeg gave up inside it.
bool Guarded(JpegDecoder& decoder, void (*step)(JpegDecoder&)) {
    if (setjmp(decoder.error.jump) != 0) {
        return false;
    }
    step(decoder);
    return true;
}

void ReadHeader(JpegDecoder& decoder) {
    jpeg_read_header(&decoder.info, TRUE);
    const J_COLOR_SPACE space = decoder.info.jpeg_color_space;
    decoder.cmyk = space == JCS_CMYK || space == JCS_YCCK;
    decoder.inverted = decoder.cmyk && decoder.info.saw_Adobe_marker;
    decoder.info.out_color_space = decoder.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&decoder.info);
}

void Start(JpegDecoder& decoder) {
    jpeg_start_decompress(&decoder.info);
}

void ReadRow(JpegDecoder& decoder) {
    JSAMPROW row = decoder.cmyk ? decoder.cmykRow.data() : reinterpret_cast<JSAMPROW>(decoder.out);
    if (jpeg_read_scanlines(&decoder.info, &row, 1) != 1) {
        // Only a suspending source returns no row; ours never suspend.
        std::snprintf(decoder.error.text, JMSG_LENGTH_MAX, "no row where one belongs");
        std::longjmp(decoder.error.jump, 1);
    }
}

// (C, M, Y, K) to 0xFFRRGGBB: each channel times the key, as ImageMagick
// converts CMYK to sRGB.
void ConvertCmyk(const uint8_t* cmyk, uint32_t* out, size_t width, bool inverted) {
    const uint32_t flip = inverted ? 0 : 255;
    for (size_t x = 0; x < width; ++x, cmyk += 4) {
        const uint32_t k = cmyk[3] ^ flip;
        const uint32_t r = ((cmyk[0] ^ flip) * k + 127) / 255;
        const uint32_t g = ((cmyk[1] ^ flip) * k + 127) / 255;
        const uint32_t b = ((cmyk[2] ^ flip) * k + 127) / 255;
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

std::string FailureMessage(const JpegDecoder& decoder) {
    // The temporary file of the block arrays, or a stop.
    if (!decoder.arrays.failure.empty()) {
        return decoder.arrays.failure;
    }
    if (decoder.error.cutShort) {
        return CUT_SHORT_MESSAGE;
    }
    return DamagedMessage(decoder.error.text);
}

bool ReadJpegRows(void* state, int32_t, int32_t count, uint32_t* pixels, std::string& message) {
    JpegDecoder& decoder = *static_cast<JpegDecoder*>(state);
    if (!decoder.started) {
        if (!Guarded(decoder, Start)) {
            message = FailureMessage(decoder);
            return false;
        }
        decoder.started = true;
    }
    const size_t width = decoder.info.output_width;
    decoder.cmykRow.resize(decoder.cmyk ? width * 4 : 0);
    for (int32_t r = 0; r < count; ++r) {
        decoder.out = pixels + static_cast<size_t>(r) * width;
        if (!Guarded(decoder, ReadRow)) {
            message = FailureMessage(decoder);
            return false;
        }
        // Missing data is padded with grey and warned about: not a picture.
        if (decoder.error.cutShort || decoder.error.corrupt) {
            message = FailureMessage(decoder);
            return false;
        }
        if (decoder.cmyk) {
            ConvertCmyk(decoder.cmykRow.data(), decoder.out, width, decoder.inverted);
        }
    }
    return true;
}

void FreeJpeg(void* state) {
    auto* decoder = static_cast<JpegDecoder*>(state);
    if (decoder->created) {
        jpeg_destroy_decompress(&decoder->info);
    }
    delete decoder;
}

} // namespace

bool OpenJpegDecoder(PictureDecoder& decoder, int32_t& width, int32_t& height, PictureError& error,
                     std::string& message) {
    auto* state = new JpegDecoder;
    decoder.state = state;
    decoder.freeState = FreeJpeg;
    decoder.readRows = ReadJpegRows;
    jpeg_decompress_struct& info = state->info;
    info.err = jpeg_std_error(&state->error.manager);
    state->error.manager.error_exit = ErrorExit;
    state->error.manager.emit_message = EmitMessage;
    state->error.manager.output_message = OutputMessage;
    if (decoder.input.file != nullptr && !SeekTo(decoder.input.file, 0)) {
        error = PictureError::CannotOpen;
        message = "cannot be read";
        return false;
    }
    const auto create = [](JpegDecoder& jpeg) {
        jpeg_create_decompress(&jpeg.info);
        jpeg.created = true;
    };
    if (!Guarded(*state, create)) {
        error = PictureError::Damaged;
        message = DamagedMessage(state->error.text);
        return false;
    }
    info.mem->max_memory_to_use = JPEG_MAX_MEMORY;
    state->arrays.spool = &decoder.spool;
    state->arrays.memoryBytes = decoder.memoryBytes;
    InstallJpegBlockArrays(info, state->arrays);
    state->progress.progress_monitor = MonitorProgress;
    info.progress = &state->progress;
    if (decoder.input.file != nullptr) {
        jpeg_stdio_src(&info, decoder.input.file);
    } else {
        jpeg_mem_src(&info, decoder.input.bytes, static_cast<unsigned long>(decoder.input.size));
    }
    if (!Guarded(*state, ReadHeader) || state->error.cutShort) {
        error = PictureError::Damaged;
        message = FailureMessage(*state);
        return false;
    }
    width = static_cast<int32_t>(info.output_width);
    height = static_cast<int32_t>(info.output_height);
    return true;
}
