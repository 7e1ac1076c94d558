#include "texture/picture_spool.h"

#include "fileio/system_error.h"

namespace {

constexpr const char* SPOOL_EXTENSION = ".picture.tmp";
// Paths on Windows reach up to this many characters in the \\?\ form.
constexpr size_t SPOOL_PATH_MAX = 32767;

std::string Cause() {
    const std::string text = LastFileErrorText();
    return text.empty() ? "an input or output error" : text;
}

bool Failed(const std::string& what, const std::string& path, std::string& message) {
    message = "cannot " + what + " the temporary file " + path + ": " + Cause();
    return false;
}

// Creates the file exclusively and opens it a second time for reading; both
// handles must reach the file that was created.
bool CreateSpool(PictureSpool& spool, std::string& message) {
    std::string name = spool.prefix;
    if (name.empty()) {
        // A run that was killed left its file; this one takes it away.
        RemoveFilesOfEndedProcesses(TempFolder(), SPOOL_TEMP_PREFIX);
        name = TempFolder() + SPOOL_TEMP_PREFIX + std::to_string(CurrentProcessId()) + ".tmp";
    } else {
        name += SPOOL_EXTENSION;
    }
    RecordFileError(FileErrorKind::None);
    spool.writer = CreateFirstFreeFile(name, SPOOL_PATH_MAX, spool.path);
    if (!spool.writer) {
        spool.path.clear();
        return Failed("create", name, message);
    }
    spool.reader = OpenRegularFile(spool.path);
    FileStamp written;
    FileStamp read;
    if (!spool.reader || !GetOpenFileStamp(spool.writer.get(), written) ||
        !GetOpenFileStamp(spool.reader.get(), read) || !(written.id == read.id)) {
        return Failed("open", spool.path, message);
    }
    // Unbuffered: every write is at the file before it is read back.
    std::setvbuf(spool.writer.get(), nullptr, _IONBF, 0);
    std::setvbuf(spool.reader.get(), nullptr, _IONBF, 0);
    return true;
}

} // namespace

PictureSpool::~PictureSpool() {
    CloseSpool(*this);
}

void CloseSpool(PictureSpool& spool) {
    spool.writer.reset(); // Windows removes no open file
    spool.reader.reset();
    if (!spool.path.empty()) {
        RemoveFile(spool.path);
    }
    spool.path.clear();
    spool.reserved = 0;
}

bool ReserveSpool(PictureSpool& spool, int64_t bytes, int64_t& offset, std::string& message) {
    if (!spool.writer && !CreateSpool(spool, message)) {
        return false;
    }
    offset = spool.reserved;
    spool.reserved += bytes;
    return true;
}

bool WriteSpool(PictureSpool& spool, int64_t offset, const void* bytes, size_t size,
                std::string& message) {
    RecordFileError(FileErrorKind::None);
    if (!SeekTo(spool.writer.get(), offset) || !spool.write(spool.writer.get(), bytes, size) ||
        std::fflush(spool.writer.get()) != 0) {
        if (LastFileError() == FileErrorKind::None) {
            RecordFileError();
        }
        return Failed("write", spool.path, message);
    }
    return true;
}

bool ReadSpool(PictureSpool& spool, int64_t offset, void* bytes, size_t size,
               std::string& message) {
    RecordFileError(FileErrorKind::None);
    if (!SeekTo(spool.reader.get(), offset) || !ReadExact(spool.reader.get(), bytes, size)) {
        if (LastFileError() == FileErrorKind::None) {
            RecordFileError();
        }
        return Failed("read", spool.path, message);
    }
    return true;
}
