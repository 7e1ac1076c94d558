// The bytes of a PNG as libspng is given them: the chunks it needs (the
// critical ones, tRNS and eXIf) and no others. Text, colour profiles and
// every other ancillary chunk are stepped over by their length before
// libspng sees them, so however many there are (5000 text chunks of a
// program's history) they cost no memory and never reach its chunk limits,
// and a hostile zTXt is never inflated.
#pragma once

#include "texture/picture_reader_internal.h"

#include <spng.h>

#include <cstddef>
#include <cstdint>

struct PngStream {
    const PictureInput* input = nullptr;
    int64_t at = 0;        // the next byte of the input to hand out or look at
    int64_t chunkLeft = 0; // bytes of the chunk being handed out, after at
    // The input ended where a chunk would begin: no byte of a chunk is missing.
    bool endedBetweenChunks = false;
};

// libspng's read callback (spng_rw_fn) over a PngStream: 0 with length bytes
// in dest, or SPNG_IO_EOF when the input ends before them.
int ReadPngStream(spng_ctx* ctx, void* user, void* dest, size_t length);
