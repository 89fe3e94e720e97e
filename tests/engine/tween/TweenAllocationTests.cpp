// A burst of tweens started at once (a boss's block wave) joins its system's list without
// allocating. Counting replaces the global operator new for this test binary (not under the
// address sanitizer, which keeps its own).
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/tween/TweenSystem.h"
#include "engine/tween/Tweens.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bench/CountingNew.h"

using namespace engine;

TEST(TweenAllocation, BurstOfTweensAtOnce_JoinsTheSystemWithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    Time::Reset();
    Scene scene;
    scene.AddSystem(std::make_unique<TweenSystem>());
    Transform* target = GameObject::Create("block")->transform();
    constexpr int BURST = 64;
    std::vector<std::shared_ptr<Tween>> tweens;
    for (int i = 0; i < BURST; ++i) tweens.push_back(DOMove(target, {float(i), 0, 0}, 1.0f));
    TweenSystem system;
    const uint64_t before = bench::Allocations();
    for (const auto& tween : tweens) system.Add(tween);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(system.ActiveCount(), size_t(BURST));
}
