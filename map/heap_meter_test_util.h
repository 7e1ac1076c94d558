// Test helper: a heap meter. It replaces the global operator new and delete to
// track the bytes live on the heap, so a test can show the most a call holds
// at once. The replacements are definitions: include this header in one source
// file of a test program only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// Kept out of line: inlined into a caller, the size read in front of a block
// looks to the optimiser like a read before the object, and free like the
// wrong partner of operator new.
#if defined(_MSC_VER)
#define HEAP_METER_NOINLINE __declspec(noinline)
#else
#define HEAP_METER_NOINLINE __attribute__((noinline))
#endif

namespace heap_meter {

// Each block carries its size in front of it; 16 bytes keep the block aligned
// as operator new promises.
constexpr size_t PREFIX = 16;
static_assert(PREFIX >= sizeof(size_t) && PREFIX % alignof(std::max_align_t) == 0);

inline size_t Live = 0;
inline size_t Peak = 0;

HEAP_METER_NOINLINE inline void* Allocate(size_t size) {
    void* block = std::malloc(size + PREFIX);
    if (block == nullptr) {
        return nullptr;
    }
    *static_cast<size_t*>(block) = size;
    Live += size;
    if (Live > Peak) {
        Peak = Live;
    }
    return static_cast<char*>(block) + PREFIX;
}

HEAP_METER_NOINLINE inline void Free(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    void* block = static_cast<char*>(pointer) - PREFIX;
    Live -= *static_cast<size_t*>(block);
    std::free(block);
}

} // namespace heap_meter

// The most heap bytes that were live at once during call, beyond those live
// before it.
template <typename Call> size_t PeakHeapBytes(Call&& call) {
    const size_t before = heap_meter::Live;
    heap_meter::Peak = before;
    call();
    return heap_meter::Peak - before;
}

void* operator new(size_t size) {
    if (void* block = heap_meter::Allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return heap_meter::Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return heap_meter::Allocate(size);
}
void operator delete(void* pointer) noexcept {
    heap_meter::Free(pointer);
}
void operator delete[](void* pointer) noexcept {
    heap_meter::Free(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
    heap_meter::Free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
    heap_meter::Free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    heap_meter::Free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    heap_meter::Free(pointer);
}
