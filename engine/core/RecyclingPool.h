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
    // Blocks up to SMALLEST_WIDE are kept in classes of GRANULE bytes, larger ones in classes of
    // powers of two up to LARGEST (a physics body's long child lists); larger ones still go to the
    // heap and back.
    static constexpr std::size_t GRANULE = 64;
    static constexpr std::size_t SMALLEST_WIDE = 4096;
    static constexpr std::size_t LARGEST = std::size_t(1) << 20;

    static void* Allocate(std::size_t size);
    // The same, telling whether the block had to come from the heap.
    static void* Allocate(std::size_t size, bool& fromHeap);
    // `size` must be the size the block was allocated with.
    static void Release(void* block, std::size_t size) noexcept;
    // Blocks waiting in the free lists (all classes).
    static std::size_t KeptCount();
    // Tops up the free lists at a quiet moment (a level's start): each class used so far keeps
    // enough blocks to serve its high-water mark of live blocks again and `spareShare` of it more,
    // at least `spareMinimum` more in the narrow classes, so that a busier moment than any before
    // (a boss's next phase) is still served without the heap.
    static void KeepSpare(double spareShare, std::size_t spareMinimum);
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
