// Frame-cost figures shared by the game benchmarks: percentiles of a sample and the process's
// resident memory.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace bench {

// The value below which `fraction` of the sample lies (nearest rank); 0 for an empty one.
inline double Percentile(std::vector<double> sample, double fraction) {
    if (sample.empty()) return 0;
    std::sort(sample.begin(), sample.end());
    const double rank = std::ceil(fraction * static_cast<double>(sample.size()));
    const size_t index = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(sample.size()))) - 1;
    return sample[index];
}

// CPU time the calling thread has used: unlike the wall clock it leaves out the time another
// process held the core, so a frame's cost reads the same on a busy machine.
inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU time of the whole process, every thread.
inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM"); reads without allocating.
inline double StatusMegabytes(const char* field) {
    char text[4096];
    const int fd = open("/proc/self/status", O_RDONLY);
    if (fd < 0) return 0;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    const char* line = std::strstr(text, field);
    long kilobytes = 0;
    if (line && std::sscanf(line + std::strlen(field), ": %ld", &kilobytes) == 1)
        return static_cast<double>(kilobytes) / 1024.0;
    return 0;
}

inline double ResidentMegabytes() {
    return StatusMegabytes("VmRSS");
}
inline double PeakResidentMegabytes() {
    return StatusMegabytes("VmHWM");
}

} // namespace bench
