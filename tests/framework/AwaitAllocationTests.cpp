// A hit starts a hit-stop task that awaits two delays on its component's token, and routines with
// nested waits: once their frames, entries and wait states have been made once, doing it again
// allocates nothing. Counting replaces the global operator new for this test binary (not under
// the address sanitizer, which keeps its own).
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "framework/CoroutioneManager.h"
#include "framework/Promise.h"

#include <gtest/gtest.h>

#include "bench/CountingNew.h"

using namespace Corvane;

namespace {

constexpr float FRAME = 1.0f / 60.0f;

class Striker : public engine::Component {
public:
    // Shaped as the main system's hit stop: a slow phase and an interval, both cancellable.
    engine::Task HitStop(int& ended) {
        const engine::CancellationToken token = DestroyCancellationToken();
        co_await Promise::Delay(50, token);
        co_await Promise::Delay(20, token);
        ++ended;
    }
    engine::Routine Inner(int& ended) {
        co_yield engine::WaitForSeconds(0.03f);
        ++ended;
    }
    engine::Routine Swing(int& ended) {
        co_yield engine::WaitForSeconds(0.02f);
        co_yield Inner(ended);
        co_yield engine::NextFrame{};
        ++ended;
    }
};

TEST(AwaitAllocation, HitStopTaskAndNestedRoutines_AllocateNothingOnceWarm) {
    engine::Time::Reset();
    engine::Scene scene("Await");
    engine::GameObject::Create("Host")->AddComponent<CoroutioneManager>();
    auto* striker = engine::GameObject::Create("Striker")->AddComponent<Striker>();
    // Three strikes in the same frame, as a volley of links gives, then frames until all ended.
    auto strike = [&] {
        int ended = 0;
        for (int i = 0; i < 3; ++i) {
            striker->HitStop(ended);
            striker->StartRoutine(striker->Swing(ended));
        }
        for (int frame = 0; frame < 30 && ended < 9; ++frame) scene.Step(FRAME);
        return ended;
    };
    ASSERT_EQ(strike(), 9);
    ASSERT_EQ(strike(), 9);
    const uint64_t before = bench::Allocations();
    const int ended = strike();
    const uint64_t allocations = bench::Allocations() - before;
    ASSERT_EQ(ended, 9);
#if defined(__SANITIZE_ADDRESS__)
    (void)allocations;
    GTEST_SKIP() << "the strikes ran; allocations are counted only without the address sanitizer";
#else
    EXPECT_EQ(allocations, 0u);
#endif
}

} // namespace
