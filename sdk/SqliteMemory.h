// SQLite's memory comes from the engine's size-class free lists (RecyclingPool): the blocks a
// stored row's transaction takes and gives back are taken again by the next row, so a warm
// analytics store reaches the heap no more.
#pragma once

#include <cstdint>

namespace sdk::SqliteMemory {

// Routes SQLite's allocator here; SQLite must not have been used yet. AnalyticsStore.cpp calls it
// from a static constructor that runs before all others. False when SQLite refused.
bool Install();
// True once SQLite allocates through the free lists.
bool Installed();
// Blocks SQLite asked for that had to come from the heap (every thread).
uint64_t HeapAllocations();

} // namespace sdk::SqliteMemory
