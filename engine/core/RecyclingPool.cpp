#include "engine/core/RecyclingPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace engine {
namespace {

constexpr std::size_t NARROW_CLASSES = RecyclingPool::SMALLEST_WIDE / RecyclingPool::GRANULE;
// log2(LARGEST / SMALLEST_WIDE) doublings above the narrow classes.
constexpr std::size_t WIDE_CLASSES = 8;
static_assert(RecyclingPool::SMALLEST_WIDE << WIDE_CLASSES == RecyclingPool::LARGEST);
constexpr std::size_t CLASS_COUNT = NARROW_CLASSES + WIDE_CLASSES;

// A kept block holds the link to the next one of its class.
struct FreeBlock {
    FreeBlock* next;
};

struct Pools {
    std::mutex mutex;
    FreeBlock* heads[CLASS_COUNT] = {};
    std::size_t kept = 0;
    // Per class: blocks in the free list, blocks handed out and not yet back, and the most of
    // those at once.
    std::size_t keptIn[CLASS_COUNT] = {};
    std::size_t live[CLASS_COUNT] = {};
    std::size_t peak[CLASS_COUNT] = {};
};

// Never destroyed: frames may be released by objects that outlive every static.
Pools& State() {
    static Pools* pools = new Pools();
    return *pools;
}

std::size_t ClassOf(std::size_t size) {
    if (size <= RecyclingPool::SMALLEST_WIDE) return size == 0 ? 0 : (size - 1) / RecyclingPool::GRANULE;
    std::size_t c = NARROW_CLASSES;
    for (std::size_t top = RecyclingPool::SMALLEST_WIDE * 2; top < size; top *= 2) ++c;
    return c;
}

// The bytes a block of class `c` really has.
std::size_t ClassSize(std::size_t c) {
    if (c < NARROW_CLASSES) return (c + 1) * RecyclingPool::GRANULE;
    return RecyclingPool::SMALLEST_WIDE << (c - NARROW_CLASSES + 1);
}

// The address sanitizer must see every block freed, or a use after the end of a routine would
// land in a recycled frame unnoticed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool RECYCLE = false;
#else
constexpr bool RECYCLE = true;
#endif

} // namespace

void* RecyclingPool::Allocate(std::size_t size) {
    bool fromHeap = false;
    return Allocate(size, fromHeap);
}

void* RecyclingPool::Allocate(std::size_t size, bool& fromHeap) {
    fromHeap = true;
    if (!RECYCLE || size > LARGEST) return ::operator new(size);
    const std::size_t c = ClassOf(size);
    Pools& pools = State();
    {
        std::lock_guard<std::mutex> lock(pools.mutex);
        if (++pools.live[c] > pools.peak[c]) pools.peak[c] = pools.live[c];
        if (FreeBlock* block = pools.heads[c]) {
            pools.heads[c] = block->next;
            --pools.kept;
            --pools.keptIn[c];
            fromHeap = false;
            return block;
        }
    }
    return ::operator new(ClassSize(c));
}

void RecyclingPool::Release(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (!RECYCLE || size > LARGEST) {
        ::operator delete(block);
        return;
    }
    const std::size_t c = ClassOf(size);
    Pools& pools = State();
    std::lock_guard<std::mutex> lock(pools.mutex);
    auto* kept = static_cast<FreeBlock*>(block);
    kept->next = pools.heads[c];
    pools.heads[c] = kept;
    ++pools.kept;
    ++pools.keptIn[c];
    if (pools.live[c] > 0) --pools.live[c];
}

std::size_t RecyclingPool::KeptCount() {
    Pools& pools = State();
    std::lock_guard<std::mutex> lock(pools.mutex);
    return pools.kept;
}

void RecyclingPool::KeepSpare(double spareShare, std::size_t spareMinimum) {
    if (!RECYCLE) return;
    Pools& pools = State();
    std::lock_guard<std::mutex> lock(pools.mutex);
    for (std::size_t c = 0; c < CLASS_COUNT; ++c) {
        const std::size_t peak = pools.peak[c];
        if (peak == 0) continue;
        std::size_t spare = static_cast<std::size_t>(std::ceil(static_cast<double>(peak) * spareShare));
        if (c < NARROW_CLASSES) spare = std::max(spare, spareMinimum);
        const std::size_t wanted = peak + spare;
        const std::size_t held = pools.live[c] + pools.keptIn[c];
        for (std::size_t n = held; n < wanted; ++n) {
            auto* block = static_cast<FreeBlock*>(::operator new(ClassSize(c)));
            block->next = pools.heads[c];
            pools.heads[c] = block;
            ++pools.kept;
            ++pools.keptIn[c];
        }
    }
}

} // namespace engine
