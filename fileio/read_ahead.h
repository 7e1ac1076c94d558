// Reading a long stretch of a file in chunks while the caller works on the
// previous ones: a second thread reads up to two chunks ahead, so that the
// copying out of the system's cache and the caller's work overlap. Used where
// a large file is scanned once from start to end (a big BMP map).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

// Called with each chunk in file order; false stops the reading.
using ChunkConsumer = std::function<bool(const uint8_t* bytes, size_t size)>;

// Reads totalBytes from the file's current position in chunks of chunkBytes
// (the last one shorter) and hands each to consume. True when every chunk was
// read whole and consumed; false when the file ends early, a read fails or
// consume says stop. Without a second thread to be had, reads in turn.
bool ReadAhead(std::FILE* file, size_t chunkBytes, uint64_t totalBytes,
               const ChunkConsumer& consume);
