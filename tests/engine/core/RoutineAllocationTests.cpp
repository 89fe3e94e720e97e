// Routines ending together, more of them in one frame than ever before, are put away without
// allocating once as many have run at once. Every operator new of this test binary is counted.
#include "bench/AllocationCount.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class Host : public Component {};

Routine WaitFrames(int frames) {
    for (int i = 0; i < frames; ++i) co_yield WaitInstruction{};
}

} // namespace

TEST(RoutineAllocation, ManyEndingInOneFrame_OnceAsManyHaveRun_AllocatesNothing) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    constexpr int COUNT = 16;
    Time::Reset();
    Scene scene;
    Host* host = GameObject::Create("host")->AddComponent<Host>();
    // As many at once as later, but ending one a frame.
    for (int i = 1; i <= COUNT; ++i) host->StartRoutine(WaitFrames(i));
    for (int i = 0; i <= COUNT; ++i) scene.Step(1.0f / 60.0f);
    ASSERT_EQ(scene.Routines().Count(), 0u);
    const uint64_t before = bench::Allocations();
    for (int i = 0; i < COUNT; ++i) host->StartRoutine(WaitFrames(1));
    scene.Step(1.0f / 60.0f);
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(scene.Routines().Count(), 0u);
}
