// A plain line logged in the middle of play (a vibration pulse at a hit) reaches the file and the
// listeners without allocating once a line as long has been logged. Counting replaces the global
// operator new for this test binary (not under the address sanitizer, which keeps its own).
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/CountingNew.h"

using namespace engine;

namespace {

TEST(LogAllocation, PlainLineToFileAndListener_AllocatesNothingOnceWarm) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocations are counted only without the address sanitizer";
#else
    const std::string path =
        (std::filesystem::temp_directory_path() / ("log_alloc_" + std::to_string(::getpid()) + ".txt"))
            .string();
    ASSERT_TRUE(Log::OpenFile(path));
    size_t heard = 0;
    const int listener = Log::Subscribe([&](const LogMessage& m) { heard += m.text.size(); });
    Log::Debug("Vibration pulse 1: 100 ms");
    const uint64_t before = bench::Allocations();
    for (int i = 0; i < 10; ++i) Log::Debug("Vibration pulse 2: 100 ms");
    const uint64_t allocations = bench::Allocations() - before;
    Log::Unsubscribe(listener);
    Log::OpenFile("");
    std::remove(path.c_str());
    EXPECT_EQ(heard, 11 * std::string("Vibration pulse 1: 100 ms").size());
    EXPECT_EQ(allocations, 0u);
#endif
}

} // namespace
