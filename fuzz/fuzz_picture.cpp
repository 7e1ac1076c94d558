// The picture reader on hostile bytes: opened from memory and from a file,
// which must come to the same answer (success, error, size, pixels, and the
// row at which a damaged picture fails). The rows are read in bands of a size
// taken from the input, so every band size gets tried; pictures beyond a few
// million pixels are only opened, their rows would merely take time. The
// reader gets a temporary place in the scratch folder and a memory budget of
// a few kilobytes, so that interlaced PNGs, progressive JPEGs (their block
// arrays paged) and JPEGs turned by their Exif go through the temporary file,
// which must be gone once the reader is.
#include "fuzz/fuzz_support.h"
#include "texture/picture_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int64_t MAX_READ_PIXELS = int64_t{1} << 22;
constexpr int64_t MEMORY_BYTES = 4096;

struct Outcome {
    bool opened = false;
    PictureError error = PictureError::None;
    int32_t width = 0;
    int32_t height = 0;
    bool complete = false;
    int32_t failedAt = -1;
    std::vector<uint32_t> pixels;
};

Outcome Read(PictureReader& reader, bool opened, PictureError error, int32_t band) {
    Outcome outcome;
    outcome.opened = opened;
    outcome.error = error;
    if (!opened) {
        fuzz::Check(reader.decoder == nullptr, "a refused picture leaves no decoder");
        return outcome;
    }
    fuzz::Check(error == PictureError::None, "an opened picture has no error");
    fuzz::Check(reader.width >= 1 && reader.width <= PICTURE_MAX_SIDE && reader.height >= 1 &&
                    reader.height <= PICTURE_MAX_SIDE,
                "an opened picture has a size within the limits");
    outcome.width = reader.width;
    outcome.height = reader.height;
    if (int64_t{reader.width} * reader.height > MAX_READ_PIXELS) {
        return outcome;
    }
    outcome.pixels.assign(static_cast<size_t>(reader.width) * reader.height, 0);
    std::string message;
    while (reader.nextRow < reader.height) {
        const int32_t count = std::min(band, reader.height - reader.nextRow);
        const int32_t row = reader.nextRow;
        if (!ReadPictureRows(reader, count,
                             outcome.pixels.data() + static_cast<size_t>(row) * reader.width,
                             message)) {
            fuzz::Check(!message.empty(), "a failed read says why");
            fuzz::Check(reader.nextRow == row, "a failed read hands out no rows");
            std::string again;
            uint32_t pixel = 0;
            fuzz::Check(reader.width != 1 || !ReadPictureRows(reader, 1, &pixel, again),
                        "no rows follow a failure");
            outcome.failedAt = row;
            outcome.pixels.resize(static_cast<size_t>(row) * reader.width);
            return outcome;
        }
    }
    outcome.complete = true;
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t band = size > 0 ? 1 + data[size - 1] % 16 : 1;
    PictureOptions options;
    options.temporaryPrefix = fuzz::ScratchPath("spool");
    options.memoryBytes = MEMORY_BYTES;
    const std::string spool = options.temporaryPrefix + ".picture.tmp";

    PictureReader fromMemory;
    PictureError memoryError = PictureError::None;
    std::string memoryMessage;
    const bool memoryOpened =
        OpenPictureBytes(data, size, fromMemory, memoryError, memoryMessage, options);
    fuzz::Check(memoryOpened || !memoryMessage.empty(), "a refusal says why");
    const Outcome memory = Read(fromMemory, memoryOpened, memoryError, band);
    fromMemory.decoder.reset();
    fuzz::Check(!std::filesystem::exists(spool), "the temporary file goes with its reader");

    PictureReader fromFile;
    PictureError fileError = PictureError::None;
    std::string fileMessage;
    const bool fileOpened = OpenPicture(fuzz::WriteScratchFile("picture", data, size), fromFile,
                                        fileError, fileMessage, options);
    const Outcome file = Read(fromFile, fileOpened, fileError, band);
    fromFile.decoder.reset();
    fuzz::Check(!std::filesystem::exists(spool), "the temporary file goes with its reader");

    fuzz::Check(memory.opened == file.opened, "memory and file agree on opening");
    fuzz::Check(memory.error == file.error, "memory and file give the same error");
    fuzz::Check(memoryMessage == fileMessage, "memory and file give the same message");
    fuzz::Check(memory.width == file.width && memory.height == file.height,
                "memory and file give the same size");
    fuzz::Check(memory.complete == file.complete && memory.failedAt == file.failedAt,
                "memory and file fail at the same row");
    fuzz::Check(memory.pixels == file.pixels, "memory and file give the same pixels");
    return 0;
}
