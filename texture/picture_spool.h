// The temporary file of a picture that cannot be handed out as it is decoded
// (an interlaced PNG's passes, a progressive JPEG's coefficients, a turned
// picture's rows): created exclusively when first needed, written and read
// back with checked binary I/O, and removed when the spool is freed, which
// the reader does when it is closed, fails or is stopped.
//
// It goes where the caller says (a path prefix beside the output, to which
// ".picture.tmp" is added), or into the system's temporary folder as
// "velmora-picture-<process id>.tmp". A failure names the file and the cause:
// "cannot write the temporary file <name>: the disk is full".
#pragma once

#include "fileio/file_io.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct PictureSpool {
    std::string prefix; // empty: the system's temporary folder
    bool (*write)(std::FILE* file, const void* bytes, size_t size) = WriteAll;
    std::string path;  // once created
    FileHandle writer; // written through this handle,
    FileHandle reader; // read back through this one
    int64_t reserved = 0;

    PictureSpool() = default;
    PictureSpool(const PictureSpool&) = delete;
    PictureSpool& operator=(const PictureSpool&) = delete;
    ~PictureSpool();
};

// Closes the spool's file and removes it; the spool may be used again.
void CloseSpool(PictureSpool& spool);

// Reserves bytes at the end of the spool, creating its file the first time;
// offset receives where they start. False with message when the file cannot
// be made.
bool ReserveSpool(PictureSpool& spool, int64_t bytes, int64_t& offset, std::string& message);

// Writes or reads size bytes at offset within what was reserved.
bool WriteSpool(PictureSpool& spool, int64_t offset, const void* bytes, size_t size,
                std::string& message);
bool ReadSpool(PictureSpool& spool, int64_t offset, void* bytes, size_t size, std::string& message);

// The name of the spool file in the system's temporary folder starts with
// this, followed by the process's id.
inline constexpr const char* SPOOL_TEMP_PREFIX = "velmora-picture-";
