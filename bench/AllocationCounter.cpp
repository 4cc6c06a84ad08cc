/*
 * Replaces the allocation functions of the whole process with versions that add to one shared
 * atomic counter and then allocate through glibc's own entry points. The operators share New, and
 * the nothrow forms reach it through NewNoThrow. Since New calls `__libc_malloc` rather than the
 * malloc defined here, a C++ allocation is not counted a second time. Frees leave the counter
 * alone, so it only rises, and a caller measures a section by subtracting two readings of
 * AllocationCount.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <new>

// The C library's allocator under its own names (glibc exports them for
// exactly this use).
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Constant-initialized, so it is ready for allocations made before the program's dynamic
// initializers run.
std::atomic<std::uint64_t> gAllocations{0};

// Runs inside malloc, so it must never allocate. Relaxed order is enough because no other data is
// published through the counter.
void Count() { gAllocations.fetch_add(1, std::memory_order_relaxed); }

// operator new: counted once, retried through the new handler as the
// standard asks.
void* New(std::size_t size, std::size_t alignment) {
    Count();
    // operator new must return a non-null pointer even for zero bytes, and the loop below takes
    // null as failure.
    if (size == 0) size = 1;
    for (;;) {
        // Where max_align_t is aligned to 16, a request for 16 goes to malloc and one for 64 to
        // memalign.
        void* p = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size)
                                                        : __libc_malloc(size);
        if (p) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* NewNoThrow(std::size_t size, std::size_t alignment) noexcept {
    // A new handler may throw too, and anything escaping this noexcept function would terminate
    // the program.
    try {
        return New(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

std::uint64_t tvek_bench::AllocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

extern "C" {
void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    // One count per call, whether the block grows, shrinks or moves.
    Count();
    return __libc_realloc(pointer, size);
}
void free(void* pointer) { __libc_free(pointer); }
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t size) { return New(size, kPlain); }
void* operator new[](std::size_t size) { return New(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewNoThrow(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewNoThrow(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) { return New(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return New(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return NewNoThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return NewNoThrow(size, static_cast<std::size_t>(a));
}

// `__libc_free` takes blocks from both malloc and memalign, so every form of delete can ignore its
// size and alignment.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
