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
