// Chunk by chunk: a chunk is its length (4 bytes, big-endian), type (4),
// data and CRC (4). Bit 5 of the type's first letter marks it ancillary.
#include "texture/picture_png_stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t SIGNATURE_BYTES = 8;
constexpr int64_t CHUNK_HEAD_BYTES = 8;
constexpr int64_t CHUNK_CRC_BYTES = 4;

bool Kept(const uint8_t* type) {
    const bool critical = (type[0] & 0x20) == 0;
    return critical || std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "eXIf", 4) == 0;
}

// Moves on to the next chunk that is kept; false at the end of the input or
// in a chunk cut short.
bool NextKeptChunk(PngStream& stream) {
    for (;;) {
        uint8_t head[CHUNK_HEAD_BYTES];
        if (!ReadPictureInput(*stream.input, stream.at, head, sizeof head)) {
            stream.endedBetweenChunks = stream.at == stream.input->size;
            return false;
        }
        const int64_t length = int64_t{head[0]} << 24 | head[1] << 16 | head[2] << 8 | head[3];
        const int64_t whole = CHUNK_HEAD_BYTES + length + CHUNK_CRC_BYTES;
        if (Kept(head + 4)) {
            stream.chunkLeft = whole;
            return true;
        }
        if (whole > stream.input->size - stream.at) {
            return false;
        }
        stream.at += whole;
    }
}

} // namespace

int ReadPngStream(spng_ctx*, void* user, void* dest, size_t length) {
    PngStream& stream = *static_cast<PngStream*>(user);
    auto* out = static_cast<uint8_t*>(dest);
    while (length > 0) {
        if (stream.at >= SIGNATURE_BYTES && stream.chunkLeft == 0 && !NextKeptChunk(stream)) {
            return SPNG_IO_EOF;
        }
        const int64_t left =
            stream.at < SIGNATURE_BYTES ? SIGNATURE_BYTES - stream.at : stream.chunkLeft;
        const size_t count =
            static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(length)));
        if (!ReadPictureInput(*stream.input, stream.at, out, count)) {
            return SPNG_IO_EOF;
        }
        if (stream.at >= SIGNATURE_BYTES) {
            stream.chunkLeft -= static_cast<int64_t>(count);
        }
        stream.at += static_cast<int64_t>(count);
        out += count;
        length -= count;
    }
    return 0;
}
