// Counts the heap bytes that the program requests while CountHeap is on, by
// replacing the global operator new: shows that an operation's memory does not
// grow with its input. Include in one source file of a benchmark program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> CountHeap{false};
std::atomic<size_t> HeapBytes{0};
} // namespace

void* operator new(size_t size) {
    if (CountHeap.load(std::memory_order_relaxed)) {
        HeapBytes.fetch_add(size, std::memory_order_relaxed);
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
