#include "texture/png_file.h"

#include "fileio/file_io.h"

#include <cstddef>
#include <new>
#include <vector>

// stb's own code does not meet the project's warnings; as static functions, the
// writers not used here would be reported too.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#elif defined(_MSC_VER)
#pragma warning(push, 0)
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

namespace {

// stb hands the encoded file over in pieces; an allocation that fails here is
// remembered rather than thrown through stb's C code.
struct EncodedPng {
    std::vector<uint8_t> bytes;
    bool failed = false;
};

void AppendPng(void* context, void* data, int size) {
    auto& png = *static_cast<EncodedPng*>(context);
    const auto* from = static_cast<const uint8_t*>(data);
    try {
        png.bytes.insert(png.bytes.end(), from, from + size);
    } catch (const std::bad_alloc&) {
        png.failed = true;
    }
}

constexpr int RGBA = 4;

// The PNG's bytes in memory; empty when the picture cannot be encoded.
std::vector<uint8_t> EncodePng(const uint32_t* pixels, int32_t width, int32_t height) {
    // stb counts the bytes of the filtered rows in an int.
    if (width <= 0 || height <= 0 || (int64_t{width} * RGBA + 1) * height > int64_t{0x7FFFFFFF}) {
        return {};
    }
    try {
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * RGBA);
        for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
            const uint32_t pixel = pixels[i];
            rgba[RGBA * i] = static_cast<uint8_t>(pixel >> 16);
            rgba[RGBA * i + 1] = static_cast<uint8_t>(pixel >> 8);
            rgba[RGBA * i + 2] = static_cast<uint8_t>(pixel);
            rgba[RGBA * i + 3] = static_cast<uint8_t>(pixel >> 24);
        }
        EncodedPng png;
        if (stbi_write_png_to_func(AppendPng, &png, width, height, RGBA, rgba.data(),
                                   width * RGBA) == 0 ||
            png.failed) {
            return {};
        }
        return std::move(png.bytes);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace

PngResult WritePngFile(const std::string& path, const uint32_t* pixels, int32_t width,
                       int32_t height) {
    if (IsFolder(path)) {
        return PngResult::TargetIsFolder;
    }
    if (!CanReplaceFile(path)) {
        return PngResult::TargetReadOnly;
    }
    const std::vector<uint8_t> png = EncodePng(pixels, width, height);
    if (png.empty()) {
        return PngResult::CannotEncode;
    }
    std::string temporary;
    FileHandle file = CreateFirstFreeFile(path + ".tmp", PNG_PATH_MAX, temporary);
    if (!file) {
        return PngResult::CannotCreate;
    }
    const bool written = WriteAll(file.get(), png.data(), png.size()) && FlushToDisk(file.get());
    // Closed before the rename, which Windows refuses for an open file.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        RemoveFile(temporary);
        return PngResult::CannotWrite;
    }
    if (!ReplaceExistingFile(temporary, path)) {
        RemoveFile(temporary);
        return PngResult::CannotReplace;
    }
    return PngResult::Written;
}

const char* PngResultText(PngResult result) {
    switch (result) {
    case PngResult::Written:
        return "written";
    case PngResult::TargetIsFolder:
        return "it is a folder";
    case PngResult::TargetReadOnly:
        return "it is read-only";
    case PngResult::CannotCreate:
        return "cannot create a file in its folder (missing or not writable)";
    case PngResult::CannotEncode:
        return "not enough memory to encode the picture";
    case PngResult::CannotWrite:
        return "writing the file failed (is the disk full?)";
    case PngResult::CannotReplace:
        return "cannot put the new file in its place";
    }
    return "unknown error";
}
