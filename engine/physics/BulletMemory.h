// Bullet's memory comes from the engine's size-class free lists (RecyclingPool): a pooled rig's
// bodies added to the world again, its joints rebuilt and compound pairs regrown take back the
// blocks the last round freed, so a warm level's steps reach the heap no more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::BulletMemory {

// Routes Bullet's allocator here. PhysicsWorld.cpp calls it from a static constructor that runs
// before all others, so a block Bullet's own allocator made is never handed to the free lists.
void Install();
// True once Bullet allocates through the free lists.
bool Installed();
// Blocks Bullet asked for that had to come from the heap: the free list of their class was empty,
// or they were too large to keep. Every thread.
uint64_t HeapAllocations();
// Blocks Bullet asked for in all.
uint64_t Requests();

} // namespace engine::BulletMemory
