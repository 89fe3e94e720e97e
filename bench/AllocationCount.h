// The allocation counters that bench/CountingNew.h feeds, for any source file of a program that
// includes CountingNew.h in one other file (a test of its own beside another that counts).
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

#endif
