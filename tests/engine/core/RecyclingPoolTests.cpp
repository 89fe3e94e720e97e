#include "engine/core/InsertionSort.h"
#include "engine/core/RecyclingPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

using namespace engine;

namespace {

TEST(RecyclingPool, FreedBlock_ServesTheNextOfItsSizeClass_LargeOnesBypassThePool) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the pool hands every block to the heap under the address sanitizer";
#else
    void* first = RecyclingPool::Allocate(100);
    RecyclingPool::Release(first, 100);
    const size_t kept = RecyclingPool::KeptCount();
    void* other = RecyclingPool::Allocate(20);
    EXPECT_NE(other, first) << "20 bytes is another class than 100";
    void* again = RecyclingPool::Allocate(128);
    EXPECT_EQ(again, first) << "100 and 128 bytes share a class";
    EXPECT_EQ(RecyclingPool::KeptCount(), kept - 1);
    RecyclingPool::Release(again, 128);
    RecyclingPool::Release(other, 20);

    const size_t before = RecyclingPool::KeptCount();
    void* large = RecyclingPool::Allocate(RecyclingPool::LARGEST + 1);
    RecyclingPool::Release(large, RecyclingPool::LARGEST + 1);
    EXPECT_EQ(RecyclingPool::KeptCount(), before);
#endif
}

// Past SMALLEST_WIDE the classes double, so a long list freed and grown again to a size of the
// same class is served from the pool, and says so.
TEST(RecyclingPool, WideBlocks_ShareAClassPerPowerOfTwo_AndReportWhetherTheHeapWasReached) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the pool hands every block to the heap under the address sanitizer";
#else
    struct Row {
        size_t freed, asked;
        bool reused;
    };
    const Row rows[] = {
        {RecyclingPool::SMALLEST_WIDE, RecyclingPool::SMALLEST_WIDE - RecyclingPool::GRANULE + 1, true},
        {RecyclingPool::SMALLEST_WIDE + 1, 8192, true},
        {8193, 8192, false},
        {20000, 32768, true},
        {32769, 20000, false},
        {RecyclingPool::LARGEST / 2 + 1, RecyclingPool::LARGEST, true},
    };
    for (const Row& row : rows) {
        void* first = RecyclingPool::Allocate(row.freed);
        RecyclingPool::Release(first, row.freed);
        bool fromHeap = true;
        void* again = RecyclingPool::Allocate(row.asked, fromHeap);
        EXPECT_EQ(again == first, row.reused) << row.freed << " then " << row.asked;
        if (row.reused) {
            EXPECT_FALSE(fromHeap) << row.freed << " then " << row.asked;
        }
        RecyclingPool::Release(again, row.asked);
    }
#endif
}

// Topped up at a quiet moment, a class serves its busiest moment so far and the spare share more
// (at least the minimum in a narrow class) from the free list; only the block past those reaches
// the heap. Topping up again adds nothing. Each row's size is a class no other test uses.
TEST(RecyclingPool, KeepSpare_ServesThePeakAndItsSpareFromTheFreeList) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the pool hands every block to the heap under the address sanitizer";
#else
    struct Row {
        size_t size;
        int peak;
        int served;
    };
    // Spare: half the peak, at least 4 in a narrow class.
    const Row rows[] = {
        {4000, 10, 15},
        {3900, 2, 6},
        {100000, 2, 3},
    };
    for (const Row& row : rows) {
        std::vector<void*> blocks;
        for (int i = 0; i < row.peak; ++i) blocks.push_back(RecyclingPool::Allocate(row.size));
        for (void* block : blocks) RecyclingPool::Release(block, row.size);
        blocks.clear();
        RecyclingPool::KeepSpare(0.5, 4);
        const size_t kept = RecyclingPool::KeptCount();
        RecyclingPool::KeepSpare(0.5, 4);
        EXPECT_EQ(RecyclingPool::KeptCount(), kept) << row.size;
        int fromFreeList = 0;
        for (int i = 0; i <= row.served; ++i) {
            bool fromHeap = true;
            blocks.push_back(RecyclingPool::Allocate(row.size, fromHeap));
            if (fromHeap) break;
            ++fromFreeList;
        }
        EXPECT_EQ(fromFreeList, row.served) << row.size;
        for (void* block : blocks) RecyclingPool::Release(block, row.size);
    }
#endif
}

TEST(StableInsertionSort, OrdersAsStableSortDoes_EqualKeysKeepTheirOrder) {
    std::mt19937 random(5);
    for (int size : {0, 1, 2, 7, 40}) {
        std::vector<std::pair<int, int>> items;
        for (int i = 0; i < size; ++i) items.emplace_back(static_cast<int>(random() % 4), i);
        auto expected = items;
        auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(expected.begin(), expected.end(), byKey);
        StableInsertionSort(items.begin(), items.end(), byKey);
        EXPECT_EQ(items, expected) << size;
    }
}

} // namespace
