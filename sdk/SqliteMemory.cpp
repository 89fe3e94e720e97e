/*
 * Serves SQLite's memory calls from the engine's recycling pool through a table of plain
 * functions. Allocate puts a 16-byte header in front of each block, and the other functions step
 * back to it, because the pool wants the full size on release. Install has to run first:
 * sqlite3_config refuses a new allocator once SQLite is initialised.
 */
#include "sdk/SqliteMemory.h"

#include "engine/core/RecyclingPool.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <sqlite3.h>

namespace sdk::SqliteMemory {
namespace {

// The size SQLite asked for, kept before the block: SQLite frees and asks sizes without one.
struct alignas(16) Header {
    std::size_t size;
};

// A plain tally that orders no other data, so relaxed access is enough.
std::atomic<uint64_t> heapAllocations{0};
std::atomic<bool> installed{false};

// A request for 20 bytes takes 36 from the pool and returns the address 16 bytes in.
void* Allocate(int size) {
    const std::size_t n = size > 0 ? static_cast<std::size_t>(size) : 0;
    bool fromHeap = false;
    auto* header = static_cast<Header*>(engine::RecyclingPool::Allocate(sizeof(Header) + n, fromHeap));
    if (fromHeap) heapAllocations.fetch_add(1, std::memory_order_relaxed);
    header->size = n;
    return header + 1;
}

Header* HeaderOf(void* block) {
    return static_cast<Header*>(block) - 1;
}

void Release(void* block) {
    if (!block) return;
    Header* header = HeaderOf(block);
    engine::RecyclingPool::Release(header, sizeof(Header) + header->size);
}

// Moves the block even when it shrinks; 40 to 24 bytes copies 24. The block must not be null, as
// its header is read.
void* Reallocate(void* block, int size) {
    void* grown = Allocate(size);
    const std::size_t n = static_cast<std::size_t>(size > 0 ? size : 0);
    const std::size_t old = HeaderOf(block)->size;
    std::memcpy(grown, block, old < n ? old : n);
    Release(block);
    return grown;
}

int Size(void* block) {
    return block ? static_cast<int>(HeaderOf(block)->size) : 0;
}

// Next multiple of 8: 13 gives 16, and 16 stays 16.
int Roundup(int size) {
    return (size + 7) & ~7;
}

int Init(void*) {
    return SQLITE_OK;
}

void Shutdown(void*) {}

} // namespace

bool Install() {
    static const sqlite3_mem_methods methods = {&Allocate, &Release, &Reallocate, &Size,
                                                &Roundup,  &Init,    &Shutdown,   nullptr};
    const bool ok = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    if (ok) installed.store(true);
    return ok;
}

bool Installed() {
    return installed.load();
}

uint64_t HeapAllocations() {
    return heapAllocations.load(std::memory_order_relaxed);
}

} // namespace sdk::SqliteMemory
