// The virtual block arrays of libjpeg's memory manager, replaced by arrays
// that keep only a window of their block rows in memory and the rest in the
// reader's temporary file, as libjpeg's own manager does where it has a
// backing store (Debian's build has none). A progressive JPEG keeps all its
// DCT coefficients in such arrays until its last scan is read; this way they
// cost the file about 2 bytes a pixel and channel before subsampling, and the
// memory a fixed budget.
//
// The library calls the arrays through its memory manager's function
// pointers, with the decompressor's client_data pointing at the arrays'
// state; a failure (the temporary file cannot be written) is kept in failure
// and reported through the library's error exit.
#pragma once

#include "texture/picture_spool.h"

#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

struct JpegBlockArray;

struct JpegBlockArrays {
    PictureSpool* spool = nullptr;
    int64_t memoryBytes = 0; // what the arrays' windows may take together
    std::vector<std::unique_ptr<JpegBlockArray>> arrays;
    std::string failure; // why the last access failed, when it did
    // The library's own realize, which the arrays of samples still need.
    void (*realizeSamples)(j_common_ptr) = nullptr;

    JpegBlockArrays();
    ~JpegBlockArrays();
};

// Installs arrays on info's memory manager; info must be created already and
// arrays outlive it. Sets info.client_data.
void InstallJpegBlockArrays(jpeg_decompress_struct& info, JpegBlockArrays& arrays);
