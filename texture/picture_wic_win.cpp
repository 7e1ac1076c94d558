// On Windows every format goes through the system's imaging component (WIC):
// a decoder on the file (or on the bytes in memory), its first frame, and a
// format converter to 32bppBGRA, whose memory layout is 0xAARRGGBB, asked for
// a rectangle of rows at a time. A picture of 16 bits a channel in one of the
// plain layouts is read from the frame itself and rounded to 8 bits here, as
// natively, where the converter would cut. Colour indices are read from the
// frame too and widened here through the frame's palette, so that an index
// beyond it is damage, as natively (the converter would make it transparent).
// How much of the picture a codec keeps in memory is the codec's business.
//
// COM is initialised on the opening thread when it is not yet, and
// uninitialised when the reader is freed: open, read and free a reader on one
// thread.
#include "texture/picture_reader_internal.h"

#include "fileio/system_path_win.h"

#include <windows.h>

#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Rows are copied at most this many bytes at a time: CopyPixels counts in 32 bits.
constexpr uint64_t WIC_BAND_BYTES = uint64_t{64} << 20;

template <typename T> void Release(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// The layouts of 16 bits a channel that are read from the frame itself and
// rounded here; channels: 1 grey, 3 or 4 colour (+ alpha), bgr: blue first.
struct SixteenBits {
    const GUID* format;
    int channels;
    bool bgr;
};
constexpr SixteenBits SIXTEEN_BITS[] = {
    {&GUID_WICPixelFormat16bppGray, 1, false}, {&GUID_WICPixelFormat48bppRGB, 3, false},
    {&GUID_WICPixelFormat48bppBGR, 3, true},   {&GUID_WICPixelFormat64bppRGBA, 4, false},
    {&GUID_WICPixelFormat64bppBGRA, 4, true},
};

// The layouts of colour indices, read from the frame and widened here.
struct Indexed {
    const GUID* format;
    int bits;
};
constexpr Indexed INDEXED[] = {
    {&GUID_WICPixelFormat1bppIndexed, 1},
    {&GUID_WICPixelFormat2bppIndexed, 2},
    {&GUID_WICPixelFormat4bppIndexed, 4},
    {&GUID_WICPixelFormat8bppIndexed, 8},
};

struct WicDecoder {
    bool uninitialize = false; // this reader initialised COM on its thread
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT width = 0;
    UINT height = 0;
    const PictureInput* png = nullptr;    // a PNG's bytes, whose checksums are checked at the end
    const SixteenBits* sixteen = nullptr; // rows straight from the frame, or
    int indexBits = 0;                    // colour indices from the frame, or
    IWICBitmapSource* source = nullptr;   // the converter's 32bppBGRA rows
    std::vector<uint16_t> band16;
    PicturePalette palette;
    std::vector<uint8_t> bandIndices;
};

void FreeWic(void* state) {
    auto* wic = static_cast<WicDecoder*>(state);
    Release(wic->converter);
    Release(wic->frame);
    Release(wic->decoder);
    Release(wic->stream);
    Release(wic->factory);
    if (wic->uninitialize) {
        CoUninitialize();
    }
    delete wic;
}

std::string HresultText(HRESULT result) {
    char text[64];
    std::snprintf(text, sizeof text, "the imaging component's error 0x%08lX",
                  static_cast<unsigned long>(result));
    return text;
}

// The failure of a WIC call in the words of the picture reader.
bool Fail(HRESULT result, PictureError& error, std::string& message) {
    // HRESULT_FROM_WIN32 is a function for MSVC, so no switch.
    const auto win32 = [&](DWORD code) { return result == HRESULT_FROM_WIN32(code); };
    if (result == WINCODEC_ERR_COMPONENTNOTFOUND || result == WINCODEC_ERR_UNKNOWNIMAGEFORMAT) {
        error = PictureError::NotPicture;
        message = "is not a picture that Windows can read";
    } else if (win32(ERROR_FILE_NOT_FOUND) || win32(ERROR_PATH_NOT_FOUND) ||
               win32(ERROR_ACCESS_DENIED) || win32(ERROR_SHARING_VIOLATION)) {
        error = PictureError::CannotOpen;
        message = "cannot be read";
    } else if (result == WINCODEC_ERR_STREAMREAD || result == WINCODEC_ERR_STREAMNOTAVAILABLE ||
               win32(ERROR_HANDLE_EOF)) {
        error = PictureError::Damaged;
        message = CUT_SHORT_MESSAGE;
    } else if (result == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT ||
               result == WINCODEC_ERR_UNSUPPORTEDOPERATION) {
        error = PictureError::Unsupported;
        message = UnsupportedMessage("a kind of picture that Windows cannot convert: " +
                                     HresultText(result));
    } else {
        error = PictureError::Damaged;
        message = DamagedMessage(HresultText(result));
    }
    return false;
}

uint32_t To8(uint32_t value) {
    return (value * 255 + 32767) / 65535;
}

// 16-bit channels to 0xAARRGGBB, each rounded to nearest.
void Pack16(const SixteenBits& layout, const uint16_t* channels, uint32_t* out, size_t count) {
    const int r = layout.bgr ? 2 : 0;
    const int b = layout.bgr ? 0 : 2;
    for (size_t i = 0; i < count; ++i, channels += layout.channels) {
        if (layout.channels == 1) {
            const uint32_t grey = To8(channels[0]);
            out[i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
            continue;
        }
        const uint32_t alpha = layout.channels == 4 ? To8(channels[3]) : 255;
        out[i] = alpha << 24 | To8(channels[r]) << 16 | To8(channels[1]) << 8 | To8(channels[b]);
    }
}

// The frame's palette, for pictures of colour indices.
HRESULT ReadWicPalette(WicDecoder& wic) {
    IWICPalette* palette = nullptr;
    HRESULT result = wic.factory->CreatePalette(&palette);
    if (SUCCEEDED(result)) {
        result = wic.frame->CopyPalette(palette);
    }
    UINT count = 0;
    if (SUCCEEDED(result)) {
        result = palette->GetColors(256, wic.palette.colours, &count);
    }
    Release(palette);
    wic.palette.count = static_cast<int>(count);
    return result;
}

// Rows of colour indices, count of them from first, widened through the palette.
bool ReadIndexedRows(WicDecoder& wic, int32_t first, int32_t count, uint32_t* pixels,
                     std::string& message) {
    const UINT stride = (wic.width * static_cast<UINT>(wic.indexBits) + 7) / 8;
    for (int32_t done = 0; done < count;) {
        const uint64_t bandRows = std::max<uint64_t>(1, WIC_BAND_BYTES / stride);
        const auto rows =
            static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(count - done), bandRows));
        const WICRect rect = {0, first + done, static_cast<INT>(wic.width), rows};
        wic.bandIndices.resize(static_cast<size_t>(stride) * rows);
        const HRESULT result = wic.frame->CopyPixels(
            &rect, stride, static_cast<UINT>(wic.bandIndices.size()), wic.bandIndices.data());
        if (FAILED(result)) {
            PictureError ignored = PictureError::None;
            return Fail(result, ignored, message);
        }
        for (int32_t r = 0; r < rows; ++r) {
            if (!ExpandIndexedRow(wic.bandIndices.data() + static_cast<size_t>(r) * stride,
                                  wic.indexBits, wic.width, wic.palette,
                                  pixels + static_cast<size_t>(done + r) * wic.width, message)) {
                return false;
            }
        }
        done += rows;
    }
    return true;
}

// count rows from first into pixels, through whichever path the frame takes.
bool ReadWicBand(WicDecoder& wic, int32_t first, int32_t count, uint32_t* pixels,
                 std::string& message) {
    if (wic.indexBits != 0) {
        return ReadIndexedRows(wic, first, count, pixels, message);
    }
    const uint64_t rowBytes = uint64_t{wic.width} * (wic.sixteen ? 2 * wic.sixteen->channels : 4);
    const int32_t bandRows = static_cast<int32_t>(
        std::max<uint64_t>(1, std::min<uint64_t>(count, WIC_BAND_BYTES / rowBytes)));
    for (int32_t done = 0; done < count;) {
        const int32_t rows = std::min(bandRows, count - done);
        const WICRect rect = {0, first + done, static_cast<INT>(wic.width), rows};
        uint32_t* out = pixels + static_cast<size_t>(done) * wic.width;
        const UINT bytes = static_cast<UINT>(rowBytes * static_cast<uint64_t>(rows));
        HRESULT result = S_OK;
        if (wic.sixteen) {
            wic.band16.resize(static_cast<size_t>(bytes / 2));
            result = wic.frame->CopyPixels(&rect, static_cast<UINT>(rowBytes), bytes,
                                           reinterpret_cast<BYTE*>(wic.band16.data()));
        } else {
            result = wic.source->CopyPixels(&rect, static_cast<UINT>(rowBytes), bytes,
                                            reinterpret_cast<BYTE*>(out));
        }
        if (FAILED(result)) {
            PictureError ignored = PictureError::None;
            return Fail(result, ignored, message);
        }
        if (wic.sixteen) {
            Pack16(*wic.sixteen, wic.band16.data(), out, static_cast<size_t>(rows) * wic.width);
        }
        done += rows;
    }
    return true;
}

bool ReadWicRows(void* state, int32_t first, int32_t count, uint32_t* pixels,
                 std::string& message) {
    WicDecoder& wic = *static_cast<WicDecoder*>(state);
    if (!ReadWicBand(wic, first, count, pixels, message)) {
        return false;
    }
    // WIC's PNG decoder stops at the last row, before the last checksum.
    const bool last = static_cast<UINT>(first + count) == wic.height;
    return !last || wic.png == nullptr || CheckPngChecksums(*wic.png, message);
}

} // namespace

bool OpenPictureDecoder(PictureDecoder& decoder, int32_t& width, int32_t& height,
                        PictureError& error, std::string& message) {
    auto* wic = new WicDecoder;
    decoder.state = wic;
    decoder.freeState = FreeWic;
    decoder.readRows = ReadWicRows;

    // A thread that has COM in another mode (a window's STA) keeps it.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    wic->uninitialize = SUCCEEDED(init);
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) {
        return Fail(init, error, message);
    }
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&wic->factory));
    if (SUCCEEDED(result)) {
        if (decoder.input.file != nullptr) {
            result = wic->factory->CreateDecoderFromFilename(
                SystemPath(decoder.input.path).c_str(), nullptr, GENERIC_READ,
                WICDecodeMetadataCacheOnDemand, &wic->decoder);
        } else if (decoder.input.size > 0xFFFFFFFF) {
            result = WINCODEC_ERR_UNSUPPORTEDOPERATION;
        } else {
            result = wic->factory->CreateStream(&wic->stream);
            if (SUCCEEDED(result)) {
                result = wic->stream->InitializeFromMemory(const_cast<BYTE*>(decoder.input.bytes),
                                                           static_cast<DWORD>(decoder.input.size));
            }
            if (SUCCEEDED(result)) {
                result = wic->factory->CreateDecoderFromStream(
                    wic->stream, nullptr, WICDecodeMetadataCacheOnDemand, &wic->decoder);
            }
        }
    }
    if (SUCCEEDED(result)) {
        result = wic->decoder->GetFrame(0, &wic->frame);
    }
    UINT frameWidth = 0;
    UINT frameHeight = 0;
    if (SUCCEEDED(result)) {
        result = wic->frame->GetSize(&frameWidth, &frameHeight);
    }
    if (FAILED(result)) {
        Fail(result, error, message);
        // Our own sniffing knew the format: the system's decoder refused what follows.
        if (error == PictureError::NotPicture && decoder.format != PictureFormat::Unknown) {
            error = PictureError::Damaged;
            message = DamagedMessage("Windows cannot decode it");
        }
        return false;
    }
    // Before any pixel is converted.
    if (!CheckPictureSize(frameWidth, frameHeight, error, message)) {
        return false;
    }
    WICPixelFormatGUID format{};
    result = wic->frame->GetPixelFormat(&format);
    if (SUCCEEDED(result)) {
        result = wic->factory->CreateFormatConverter(&wic->converter);
    }
    if (FAILED(result)) {
        return Fail(result, error, message);
    }
    for (const SixteenBits& layout : SIXTEEN_BITS) {
        if (IsEqualGUID(format, *layout.format)) {
            wic->sixteen = &layout;
        }
    }
    for (const Indexed& layout : INDEXED) {
        if (IsEqualGUID(format, *layout.format) && SUCCEEDED(ReadWicPalette(*wic))) {
            wic->indexBits = layout.bits;
        }
    }
    if (wic->sixteen == nullptr && wic->indexBits == 0) {
        result = wic->converter->Initialize(wic->frame, GUID_WICPixelFormat32bppBGRA,
                                            WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom);
        if (FAILED(result)) {
            return Fail(result, error, message);
        }
        wic->source = wic->converter;
    }
    wic->width = frameWidth;
    wic->height = frameHeight;
    wic->png = decoder.format == PictureFormat::Png ? &decoder.input : nullptr;
    width = static_cast<int32_t>(frameWidth);
    height = static_cast<int32_t>(frameHeight);
    return true;
}
