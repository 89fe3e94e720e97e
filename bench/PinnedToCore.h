// Helpers of the interleaved-pair benchmarks: pinning a thread to one core, and the median.
#pragma once

#include <algorithm>
#include <sched.h>
#include <vector>

namespace bench {

// Pins the calling thread to the core it runs on while it lives, so that the pairs compare like
// with like; -1 as the core when that is refused.
class PinnedToCore {
public:
    PinnedToCore() {
        if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
        const int current = sched_getcpu();
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(current, &set);
        if (current >= 0 && sched_setaffinity(0, sizeof set, &set) == 0) cpu = current;
    }
    ~PinnedToCore() {
        if (cpu >= 0) sched_setaffinity(0, sizeof before_, &before_);
    }
    PinnedToCore(const PinnedToCore&) = delete;
    PinnedToCore& operator=(const PinnedToCore&) = delete;

    int cpu = -1;

private:
    cpu_set_t before_{};
};

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

} // namespace bench
