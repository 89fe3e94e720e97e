// Replaces the global operator new and delete with versions that count allocations, so a
// benchmark can tell how many heap allocations a frame makes. Include it in exactly one source
// file of a program: the replacements are ordinary (non-inline) definitions. The address sanitizer
// keeps its own operator new: there nothing is replaced and nothing counted (COUNTING is false).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <cstdint>

namespace bench {
inline constexpr bool COUNTING = false;
inline uint64_t Allocations() {
    return 0;
}
inline uint64_t ThreadAllocations() {
    return 0;
}
} // namespace bench
#else

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {

inline constexpr bool COUNTING = true;
inline std::atomic<uint64_t> allocationCount{0};
inline thread_local uint64_t threadAllocationCount = 0;

// Allocations made through operator new so far, on every thread.
inline uint64_t Allocations() {
    return allocationCount.load(std::memory_order_relaxed);
}
// Those made on the calling thread.
inline uint64_t ThreadAllocations() {
    return threadAllocationCount;
}

inline void* CountedAlloc(std::size_t size, std::size_t alignment) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocationCount;
    if (size == 0) size = 1;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size);
    else if (posix_memalign(&p, alignment, size) != 0)
        p = nullptr;
    return p;
}

// Out of line, so the compiler does not pair an inlined free with operator new and warn.
[[gnu::noinline]] inline void Release(void* p) noexcept {
    std::free(p);
}

} // namespace bench

void* operator new(std::size_t size) {
    if (void* p = bench::CountedAlloc(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = bench::CountedAlloc(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = bench::CountedAlloc(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* p = bench::CountedAlloc(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return bench::CountedAlloc(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return bench::CountedAlloc(size, 0);
}
void operator delete(void* p) noexcept {
    bench::Release(p);
}
void operator delete[](void* p) noexcept {
    bench::Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    bench::Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    bench::Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    bench::Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    bench::Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    bench::Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    bench::Release(p);
}

#endif
