/*
 * Drives the game clock by passing chosen frame lengths to Scene::Step, so the results do not
 * depend on real time. A counting component records how many fixed steps ran and what the clock
 * read inside them. The clock is static state shared by the tests, so each one resets it before
 * building its scene. The last test uses the same stepping to find the phase in which a newly
 * added system gets its first call.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
class FixedCounter : public Component {
public:
    void FixedUpdate() override {
        ++steps;
        // This has to be read inside the callback, because the same function returns the frame's
        // delta once the step is over.
        lastDelta = Time::deltaTime();
        lastTime = Time::time();
    }
    int steps = 0;
    float lastDelta = 0;
    float lastTime = 0;
};
} // namespace

TEST(Time, TimeScaleSlowsGameTimeAndFixedStepsButNotUnscaledTime) {
    Time::Reset();
    Scene scene;
    auto* counter = GameObject::Create("c")->AddComponent<FixedCounter>();
    for (int i = 0; i < 50; ++i) scene.Step(0.02f);
    EXPECT_EQ(counter->steps, 50);
    EXPECT_NEAR(Time::time(), 1.0f, 1e-4);
    EXPECT_FLOAT_EQ(counter->lastDelta, 0.02f) << "deltaTime reads the fixed step inside FixedUpdate";

    Time::SetTimeScale(0.1f);
    for (int i = 0; i < 50; ++i) scene.Step(0.02f);
    // 50 frames of 0.02 s at scale 0.1 give 0.1 s of game time, which is 5 more fixed steps on top
    // of the first 50.
    EXPECT_EQ(counter->steps, 55);
    EXPECT_NEAR(Time::time(), 1.1f, 1e-4);
    // Unscaled time ignores the scale: 100 frames of 0.02 s make 2 s.
    EXPECT_NEAR(Time::unscaledTime(), 2.0f, 1e-4);
    EXPECT_NEAR(Time::deltaTime(), 0.002f, 1e-6);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 0.02f, 1e-6);
    EXPECT_EQ(Time::frameCount(), 100);

    Time::SetTimeScale(0);
    scene.Step(0.02f);
    // At scale zero no game time builds up, so the count stays at 55 although a frame was stepped.
    EXPECT_EQ(counter->steps, 55);
}

TEST(Time, MaximumDeltaTimeCapsAFrameAndItsFixedSteps) {
    Time::Reset();
    Scene scene;
    auto* counter = GameObject::Create("c")->AddComponent<FixedCounter>();
    scene.Step(2.0f);
    // The 2 s frame is cut to 1/3 s of game time, while unscaledTime below keeps the full 2 s.
    EXPECT_NEAR(Time::deltaTime(), 1.0f / 3.0f, 1e-6);
    EXPECT_EQ(counter->steps, 16) << "1/3 s of game time holds 16 whole steps of 0.02 s";
    EXPECT_NEAR(Time::unscaledTime(), 2.0f, 1e-6);
}

TEST(Time, FixedStepsCatchUpAcrossUnevenFrames) {
    Time::Reset();
    Time::SetFixedDeltaTime(0.02f);
    Scene scene;
    auto* counter = GameObject::Create("c")->AddComponent<FixedCounter>();
    const float frames[] = {0.016f, 0.016f, 0.05f, 0.001f, 0.017f};
    // The frame totals are 0.016, 0.032, 0.082, 0.083 and 0.100 s. Divided by 0.02 and rounded
    // down they give these counts, so the remainder of each frame has to carry over to the next.
    const int expected[] = {0, 1, 4, 4, 5};
    for (int i = 0; i < 5; ++i) {
        scene.Step(frames[i]);
        EXPECT_EQ(counter->steps, expected[i]) << "after frame " << i;
    }
    EXPECT_LE(Time::fixedTime(), Time::time());
}

namespace {
class PhaseCounter : public SceneSystem {
public:
    void OnUpdate() override {
        ++updates;
        // The spawned check limits this to one new system, and that one keeps spawn false, so it
        // adds none itself.
        if (spawn && !spawned)
            spawned = static_cast<PhaseCounter*>(spawnInto->AddSystem(std::make_unique<PhaseCounter>()));
    }
    void OnLateUpdate() override { ++lateUpdates; }
    int updates = 0, lateUpdates = 0;
    bool spawn = false;
    Scene* spawnInto = nullptr;
    PhaseCounter* spawned = nullptr;
};
} // namespace

TEST(SceneSystems, SystemAddedDuringAPhaseJoinsAtTheNextPhase) {
    Time::Reset();
    Scene scene;
    auto* first = static_cast<PhaseCounter*>(scene.AddSystem(std::make_unique<PhaseCounter>()));
    first->spawn = true;
    first->spawnInto = &scene;
    scene.Step(0.02f);
    ASSERT_NE(first->spawned, nullptr);
    // The new system was added during the update phase, so it misses that phase but takes part in
    // the late update of the same frame.
    EXPECT_EQ(first->spawned->updates, 0);
    EXPECT_EQ(first->spawned->lateUpdates, 1);
    scene.Step(0.02f);
    EXPECT_EQ(first->spawned->updates, 1);
    // Two systems of this type now exist, and the lookup returns the one added first.
    EXPECT_EQ(scene.GetSystem<PhaseCounter>(), first);
}
