// Bullet allocates through the engine's free lists (engine/physics/BulletMemory), which take new
// blocks with operator new: the counting operator new of CountingNew.h sees each block that really
// comes from the heap, and a block served from a free list is no heap allocation. Include it
// beside CountingNew.h in a benchmark's main file.
#pragma once

#include "CountingNew.h"

#include "engine/physics/BulletMemory.h"

namespace bench {

// False when Bullet's allocator is not the engine's: its mallocs would go uncounted then.
inline bool BulletAllocationsCounted() {
    return engine::BulletMemory::Installed();
}
// Blocks Bullet took from the heap so far (these are among Allocations()).
inline uint64_t BulletHeapAllocations() {
    return engine::BulletMemory::HeapAllocations();
}

} // namespace bench
