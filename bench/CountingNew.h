// Replaces the global operator new and delete with versions that count allocations, so a
// benchmark can tell how many heap allocations a frame makes. Include it in exactly one source
// file of a program: the replacements are ordinary (non-inline) definitions. The address sanitizer
// keeps its own operator new: there nothing is replaced and nothing counted (COUNTING is false).
// The counters themselves are in AllocationCount.h.
#pragma once

#include "bench/AllocationCount.h"

#if !defined(__SANITIZE_ADDRESS__)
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
