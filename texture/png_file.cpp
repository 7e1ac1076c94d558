#include "texture/png_file.h"

#include "fileio/file_io.h"
#include "fileio/stop_request.h"
#include "fileio/temporary_names.h"
#include "fileio/thread_start.h"
#include "tileset/tile_set_names.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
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

// How often a wait for the encoding looks at a stop request.
constexpr auto STOP_POLL = std::chrono::milliseconds(20);

// The picture's bytes for stb and what stb made of them, shared by the
// encoding thread and its caller, so that either may go first.
struct EncodeJob {
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    EncodedPng png;
    bool encoded = false;
    std::atomic<bool> done{false};

    void Run() {
        encoded = stbi_write_png_to_func(AppendPng, &png, width, height, RGBA, rgba.data(),
                                         width * RGBA) != 0 &&
                  !png.failed;
        done.store(true, std::memory_order_release);
    }
};

// Encodes on a thread of its own while this one waits for it or for a stop
// request; stb's encoder cannot be stopped in its course, and a large picture
// takes it a long while.
PngResult RunEncoding(const std::shared_ptr<EncodeJob>& job) {
    std::thread worker;
    if (!StartThread(worker, [job] { job->Run(); })) {
        job->Run(); // no thread to be had: encode here, unstoppable
        return PngResult::Written;
    }
    while (!job->done.load(std::memory_order_acquire)) {
        if (StopRequested()) {
            worker.detach(); // it holds the job; the program ends before it does
            return PngResult::Stopped;
        }
        std::this_thread::sleep_for(STOP_POLL);
    }
    worker.join();
    return PngResult::Written;
}

// The PNG's bytes in memory, in bytes; CannotEncode when the picture cannot
// be encoded.
PngResult EncodePng(const uint32_t* pixels, int32_t width, int32_t height,
                    std::vector<uint8_t>& bytes) {
    // stb counts the bytes of the filtered rows in an int.
    if (width <= 0 || height <= 0 || (int64_t{width} * RGBA + 1) * height > int64_t{0x7FFFFFFF}) {
        return PngResult::CannotEncode;
    }
    try {
        const auto job = std::make_shared<EncodeJob>();
        job->width = width;
        job->height = height;
        job->rgba.resize(static_cast<size_t>(width) * height * RGBA);
        uint8_t* to = job->rgba.data();
        for (int32_t y = 0; y < height; ++y) {
            if (StopRequested()) {
                return PngResult::Stopped;
            }
            const uint32_t* row = pixels + static_cast<size_t>(y) * width;
            for (int32_t x = 0; x < width; ++x, to += RGBA) {
                const uint32_t pixel = row[x];
                to[0] = static_cast<uint8_t>(pixel >> 16);
                to[1] = static_cast<uint8_t>(pixel >> 8);
                to[2] = static_cast<uint8_t>(pixel);
                to[3] = static_cast<uint8_t>(pixel >> 24);
            }
        }
        const PngResult result = RunEncoding(job);
        if (result != PngResult::Written) {
            return result;
        }
        if (!job->encoded) {
            return PngResult::CannotEncode;
        }
        bytes = std::move(job->png.bytes);
        return PngResult::Written;
    } catch (const std::bad_alloc&) {
        return PngResult::CannotEncode;
    }
}

// The temporary file is named <title>.velmora-<process id>.tmp, and
// CreateFirstFreeFile may add a count of up to two digits.
constexpr std::string_view TEMPORARY_MARK = ".velmora-";
constexpr std::string_view TEMPORARY_EXTENSION = ".tmp";
constexpr size_t TEMPORARY_TAIL_BYTES =
    TEMPORARY_MARK.size() + 20 + TEMPORARY_EXTENSION.size() + 2; // 20: a 64-bit id's digits

// Writes in pieces, so that a stop request is heard during a long write.
PngResult WriteInPieces(std::FILE* file, const std::vector<uint8_t>& bytes) {
    constexpr size_t PIECE = size_t{4} << 20;
    for (size_t at = 0; at < bytes.size(); at += PIECE) {
        if (StopRequested()) {
            return PngResult::Stopped;
        }
        if (!WriteAll(file, bytes.data() + at, std::min(PIECE, bytes.size() - at))) {
            return PngResult::CannotWrite;
        }
    }
    return FlushToDisk(file) ? PngResult::Written : PngResult::CannotWrite;
}

} // namespace

PngFile::~PngFile() {
    file.reset();
    if (!temporary.empty()) {
        RemoveFile(temporary);
    }
}

PngResult BeginPngFile(const std::string& path, bool replace, PngFile& png) {
    if (IsFolder(path)) {
        return PngResult::TargetIsFolder;
    }
    if (PathExists(path)) {
        if (!IsRegularFile(path)) {
            return PngResult::TargetNotRegular;
        }
        if (!replace) {
            return PngResult::TargetExists;
        }
        if (!CanReplaceFile(path)) {
            return PngResult::TargetReadOnly;
        }
    }
    // The temporary file carries this process's id, so that the next render
    // beside it removes one that a killed run left; a long title is cut to
    // leave room for the rest.
    const std::string folder = path.substr(0, path.size() - FileTitleOf(path).size());
    const std::string prefix =
        TemporaryStem(FileTitleOf(path), TEMPORARY_TAIL_BYTES) + std::string(TEMPORARY_MARK);
    RemoveFilesOfEndedProcesses(folder, prefix);
    std::string temporary;
    FileHandle file = CreateFirstFreeFile(folder + prefix + std::to_string(CurrentProcessId()) +
                                              std::string(TEMPORARY_EXTENSION),
                                          PNG_PATH_MAX, temporary);
    if (!file) {
        return PngResult::CannotCreate;
    }
    png.path = path;
    png.temporary = std::move(temporary);
    png.file = std::move(file);
    png.replace = replace;
    return PngResult::Written;
}

PngResult FinishPngFile(PngFile& png, const uint32_t* pixels, int32_t width, int32_t height) {
    if (!png.file) {
        return PngResult::CannotWrite;
    }
    std::vector<uint8_t> bytes;
    PngResult result = EncodePng(pixels, width, height, bytes);
    if (result == PngResult::Written) {
        result = WriteInPieces(png.file.get(), bytes);
    }
    // Closed before the rename, which Windows refuses for an open file.
    const bool closed = std::fclose(png.file.release()) == 0;
    if (result != PngResult::Written) {
        return result;
    }
    if (!closed) {
        return PngResult::CannotWrite;
    }
    if (StopRequested()) {
        return PngResult::Stopped;
    }
    if (png.replace ? !ReplaceExistingFile(png.temporary, png.path)
                    : !RenameNoReplace(png.temporary, png.path)) {
        return !png.replace && PathExists(png.path) ? PngResult::TargetExists
                                                    : PngResult::CannotReplace;
    }
    png.temporary.clear(); // it is the picture now
    return PngResult::Written;
}

PngResult WritePngFile(const std::string& path, const uint32_t* pixels, int32_t width,
                       int32_t height) {
    PngFile png;
    const PngResult result = BeginPngFile(path, true, png);
    return result == PngResult::Written ? FinishPngFile(png, pixels, width, height) : result;
}

const char* PngResultText(PngResult result) {
    switch (result) {
    case PngResult::Written:
        return "written";
    case PngResult::TargetIsFolder:
        return "it is a folder";
    case PngResult::TargetNotRegular:
        return "it is not a regular file";
    case PngResult::TargetExists:
        return "it exists already";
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
    case PngResult::Stopped:
        return "stopped";
    }
    return "unknown error";
}
