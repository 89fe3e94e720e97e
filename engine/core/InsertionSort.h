// A stable sort that allocates nothing, for short or nearly sorted lists sorted every frame
// (std::stable_sort takes a buffer from the heap at every call).
#pragma once

#include <iterator>
#include <utility>

namespace engine {

template <class It, class Less>
void StableInsertionSort(It first, It last, Less less) {
    if (first == last) return;
    for (It i = std::next(first); i != last; ++i) {
        auto moving = std::move(*i);
        It j = i;
        for (; j != first && less(moving, *std::prev(j)); --j) *j = std::move(*std::prev(j));
        *j = std::move(moving);
    }
}

} // namespace engine
