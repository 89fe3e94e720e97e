// Bullet allocates through malloc, out of sight of the counting operator new: this routes its
// allocations through the same counter. Include it beside CountingNew.h in a benchmark's main file.
#pragma once

#include "CountingNew.h"

#include <LinearMath/btAlignedAllocator.h>

namespace bench {

inline void* CountedBulletAlloc(std::size_t size) {
    return CountedAlloc(size, 0);
}
inline void* CountedBulletAlignedAlloc(std::size_t size, int alignment) {
    return CountedAlloc(size, alignment > 0 ? static_cast<std::size_t>(alignment) : 0);
}
inline void ReleaseBullet(void* p) {
    std::free(p);
}

// Counts Bullet's allocations with the others from now on. Call it first thing in main, before
// anything Bullet made is alive: a block allocated before it must not be freed through it.
inline void CountBulletAllocations() {
    btAlignedAllocSetCustom(&CountedBulletAlloc, &ReleaseBullet);
    btAlignedAllocSetCustomAligned(&CountedBulletAlignedAlloc, &ReleaseBullet);
}

} // namespace bench
