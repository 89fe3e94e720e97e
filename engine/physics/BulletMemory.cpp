/*
 * Serves Bullet's allocation hooks from RecyclingPool and counts the traffic. Both allocation
 * hooks end in Allocate, which writes a Header just before the pointer it returns; Release reads
 * that header to give the pool its original block and size. The counters are atomics, so they can
 * be read from any thread.
 */
#include "engine/physics/BulletMemory.h"

#include "engine/core/RecyclingPool.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <new>

namespace engine::BulletMemory {
namespace {

// Each block carries its size and its offset from the start of the pool block just before the
// pointer Bullet gets, since Bullet frees without a size.
struct alignas(16) Header {
    // The full size asked of the pool, header and slack included; Release must hand back the same
    // number.
    std::size_t total;
    std::size_t offset;
};
static_assert(sizeof(Header) == 16);

std::atomic<uint64_t> requests{0};
std::atomic<uint64_t> heapAllocations{0};
std::atomic<bool> installed{false};

// For size 100 and alignment 64 the total is 16 + 64 + 100 = 180. A base at 0x1000 puts the first
// candidate at 0x1010, which rounds up to 0x1040, so offset is 64 and the block ends within the
// total.
void* Allocate(std::size_t size, std::size_t alignment) {
    requests.fetch_add(1, std::memory_order_relaxed);
    if (alignment < alignof(Header)) alignment = alignof(Header);
    // The pool's blocks are aligned for max_align_t (16); a larger alignment needs room to move up.
    const std::size_t slack = alignment > alignof(std::max_align_t) ? alignment : 0;
    const std::size_t total = sizeof(Header) + slack + size;
    bool fromHeap = false;
    auto* base = static_cast<unsigned char*>(RecyclingPool::Allocate(total, fromHeap));
    if (fromHeap) heapAllocations.fetch_add(1, std::memory_order_relaxed);
    auto start = reinterpret_cast<std::uintptr_t>(base + sizeof(Header));
    // Rounding up with a mask works only when alignment is a power of two.
    start = (start + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    auto* user = reinterpret_cast<unsigned char*>(start);
    auto* header = reinterpret_cast<Header*>(user - sizeof(Header));
    header->total = total;
    header->offset = static_cast<std::size_t>(user - base);
    return user;
}

void* AllocateUnaligned(std::size_t size) {
    return Allocate(size, alignof(Header));
}

void* AllocateAligned(std::size_t size, int alignment) {
    // A zero or negative alignment falls back to the header's.
    return Allocate(size, alignment > 0 ? static_cast<std::size_t>(alignment) : alignof(Header));
}

void Release(void* block) {
    if (!block) return;
    auto* user = static_cast<unsigned char*>(block);
    const Header* header = reinterpret_cast<const Header*>(user - sizeof(Header));
    const std::size_t total = header->total;
    RecyclingPool::Release(user - header->offset, total);
}

} // namespace

void Install() {
    btAlignedAllocSetCustom(&AllocateUnaligned, &Release);
    btAlignedAllocSetCustomAligned(&AllocateAligned, &Release);
    installed.store(true);
}

bool Installed() {
    return installed.load();
}

uint64_t HeapAllocations() {
    return heapAllocations.load(std::memory_order_relaxed);
}

uint64_t Requests() {
    return requests.load(std::memory_order_relaxed);
}

} // namespace engine::BulletMemory
