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
