#include "fileio/read_ahead.h"

#include "fileio/file_io.h"
#include "fileio/thread_start.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Chunks in flight: the one being consumed and two read ahead.
constexpr size_t SLOTS = 3;

bool ReadInTurn(std::FILE* file, std::vector<uint8_t>& buffer, size_t chunkBytes,
                uint64_t totalBytes, const ChunkConsumer& consume) {
    for (uint64_t done = 0; done < totalBytes;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(chunkBytes, totalBytes - done));
        if (!ReadExact(file, buffer.data(), size) || !consume(buffer.data(), size)) {
            return false;
        }
        done += size;
    }
    return true;
}

// State shared by the reading thread and the consumer; every field but the
// buffers' contents under mutex. A buffer belongs to the reader from when its
// chunk has been consumed until the next chunk in it is counted as read.
struct Pipe {
    std::mutex mutex;
    std::condition_variable changed;
    std::array<std::vector<uint8_t>, SLOTS> buffers;
    std::array<size_t, SLOTS> sizes{};
    uint64_t read = 0;     // chunks read
    uint64_t consumed = 0; // chunks consumed
    bool failed = false;   // a read failed
    bool stop = false;     // the consumer is done
};

void ReadChunks(Pipe& pipe, std::FILE* file, size_t chunkBytes, uint64_t totalBytes) {
    for (uint64_t k = 0; k * chunkBytes < totalBytes; ++k) {
        {
            std::unique_lock<std::mutex> lock(pipe.mutex);
            pipe.changed.wait(lock, [&] { return pipe.stop || k - pipe.consumed < SLOTS; });
            if (pipe.stop) {
                return;
            }
        }
        const size_t size =
            static_cast<size_t>(std::min<uint64_t>(chunkBytes, totalBytes - k * chunkBytes));
        const bool ok = ReadExact(file, pipe.buffers[k % SLOTS].data(), size);
        {
            std::lock_guard<std::mutex> lock(pipe.mutex);
            pipe.sizes[k % SLOTS] = size;
            pipe.failed = !ok;
            pipe.read += ok ? 1 : 0;
        }
        pipe.changed.notify_all();
        if (!ok) {
            return;
        }
    }
}

// Ends the reading thread however the consumer leaves, exceptions included.
struct ReaderThread {
    Pipe& pipe;
    std::thread thread;
    ~ReaderThread() {
        if (thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(pipe.mutex);
                pipe.stop = true;
            }
            pipe.changed.notify_all();
            thread.join();
        }
    }
};

} // namespace

bool ReadAhead(std::FILE* file, size_t chunkBytes, uint64_t totalBytes,
               const ChunkConsumer& consume) {
    if (chunkBytes == 0) {
        return totalBytes == 0;
    }
    const size_t bufferBytes = static_cast<size_t>(std::min<uint64_t>(chunkBytes, totalBytes));
    Pipe pipe;
    pipe.buffers[0].resize(bufferBytes);
    ReaderThread reader{pipe, {}};
    for (size_t slot = 1; slot < SLOTS; ++slot) {
        pipe.buffers[slot].resize(bufferBytes);
    }
    if (!StartThread(reader.thread, [&pipe, file, chunkBytes, totalBytes] {
            ReadChunks(pipe, file, chunkBytes, totalBytes);
        })) {
        return ReadInTurn(file, pipe.buffers[0], chunkBytes, totalBytes, consume);
    }
    for (uint64_t k = 0; k * chunkBytes < totalBytes; ++k) {
        size_t size = 0;
        {
            std::unique_lock<std::mutex> lock(pipe.mutex);
            pipe.changed.wait(lock, [&] { return pipe.failed || pipe.read > k; });
            if (pipe.read <= k) {
                return false;
            }
            size = pipe.sizes[k % SLOTS];
        }
        if (!consume(pipe.buffers[k % SLOTS].data(), size)) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(pipe.mutex);
            ++pipe.consumed;
        }
        pipe.changed.notify_all();
    }
    return true;
}
