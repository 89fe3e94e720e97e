// The once-per-frame guard of sound names: each name passes once until the next clear, and names
// first asked for mid-level (a boss's next phase) allocate nothing. Every operator new of this
// test binary is counted (AwaitAllocationTests.cpp replaces it).
#include "bench/AllocationCount.h"
#include "framework/SoundChecker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using Corvane::SoundChecker;

TEST(SoundChecker, EachNamePassesOncePerFrame_AgainAfterTheClear) {
    SoundChecker& checker = SoundChecker::Singleton();
    checker.Clear();
    EXPECT_TRUE(checker.Check("Lab/chain-hit4"));
    EXPECT_FALSE(checker.Check("Lab/chain-hit4"));
    EXPECT_TRUE(checker.Check("Lab/chain-hit"));
    EXPECT_TRUE(checker.Check("Lab/chain-hit44"));
    EXPECT_FALSE(checker.Check("Lab/chain-hit"));
    checker.Clear();
    EXPECT_TRUE(checker.Check("Lab/chain-hit4"));
    EXPECT_TRUE(checker.Check("Lab/chain-hit"));
    EXPECT_FALSE(checker.Check("Lab/chain-hit4"));
}

TEST(SoundChecker, NamesFirstAskedMidLevel_AllocateNothing) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    SoundChecker& checker = SoundChecker::Singleton();
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "Boss/block-king-phase-%02d-roar", i);
        names.emplace_back(name);
    }
    checker.Clear();
    const uint64_t before = bench::Allocations();
    int passed = 0;
    for (const std::string& name : names) passed += checker.Check(name) ? 1 : 0;
    for (const std::string& name : names) passed += checker.Check(name) ? 1 : 0;
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(passed, 40);
}
