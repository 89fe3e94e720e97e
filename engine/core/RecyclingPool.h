// Size-class free lists for the small blocks that routines, tasks and awaited waits make on the
// frames where something happens: a freed block is kept for the next one of its class, so once a
// level has been through its busiest moment, starting and ending them allocates nothing.
// Coroutine frames (Routine, Task), routine entries and the shared states of waits use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

class RecyclingPool {
public:
    // Blocks are kept in classes of this many bytes; larger ones go to the heap and back.
    static constexpr std::size_t GRANULE = 64;
    static constexpr std::size_t LARGEST = 4096;

    static void* Allocate(std::size_t size);
    // `size` must be the size the block was allocated with.
    static void Release(void* block, std::size_t size) noexcept;
    // Blocks waiting in the free lists (all classes).
    static std::size_t KeptCount();
};

// A standard allocator over the pool, for std::allocate_shared and containers of small nodes.
template <class T>
struct RecyclingAllocator {
    using value_type = T;
    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(RecyclingPool::Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { RecyclingPool::Release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace engine
