/*
 * Checks easing curves, single tweens and sequences by advancing them in known time steps and
 * comparing transforms, elapsed times and callback counts with values worked out by hand. The
 * fixture gives each test a fresh scene with a TweenSystem, so scene->Step drives the registered
 * tweens. Tests that need exact control use UpdateType::Manual or an unregistered sequence and
 * call Step themselves. Several tests keep stepping after a tween has ended, to show that
 * callbacks do not run again and transforms stay put.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/TweenSystem.h"
#include "engine/tween/Tweens.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        scene = std::make_unique<Scene>();
        scene->AddSystem(std::make_unique<TweenSystem>());
        go = GameObject::Create("target");
    }
    // Time is global and one test changes its scale, so it is reset on the way out as well.
    void TearDown() override { Time::Reset(); }

    std::unique_ptr<Scene> scene;
    GameObject* go = nullptr;
};

// Compares each component on its own, so a failure names the axis that is off. The checks are not
// fatal and the test goes on.
void ExpectVec(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOne) {
    // Walks the enum by number, which relies on InOutBounce being the last value; an ease added
    // after it would not be covered.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        // The comparison is exact on purpose: a tween must start and land on its values without a
        // rounding remainder.
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 0), 0.0f) << e;
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 1), 1.0f) << e;
        EXPECT_FALSE(std::isnan(EaseValue(static_cast<Ease>(e), 0.37f))) << e;
    }
}

TEST(Ease, ShapesOfTheGameEases) {
    // Expected values follow from the formulas: OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75, and
    // InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125.
    struct Case {
        Ease ease;
        float t, expected;
    } cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InQuad, 0.9f, 0.81f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        // u = t - 1 = -0.5: 0.25 * (2.70158 * -0.5 + 1.70158) + 1
        {Ease::OutBack, 0.5f, 1.0876975f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f) << static_cast<int>(c.ease);
}

TEST(Ease, OutBack_OvershootsByAboutTenPercentBeforeSettling) {
    float peak = 0;
    // Samples 1001 points, fine enough to catch the peak, which lies near t = 0.58.
    for (int i = 0; i <= 1000; ++i) peak = std::max(peak, EaseValue(Ease::OutBack, i / 1000.0f));
    EXPECT_NEAR(peak, 1.1f, 0.005f);
    // By the formula OutBack is still about 1.014 here, on its way down to 1, and InBack at 0.2 is
    // about -0.046, the mirrored dip below the start.
    EXPECT_GT(EaseValue(Ease::OutBack, 0.9f), 1.0f);
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0.0f);
}

TEST_F(TweenTest, ScaleWithOutBack_PassesItsTargetAndLandsOnIt) {
    go->transform()->SetLocalScale(Vec3::Zero);
    auto tween = DOScale(go->transform(), 2.0f, 1.0f);
    tween->SetEase(Ease::OutBack).SetUpdate(UpdateType::Manual);
    float peak = 0;
    // Twenty steps of 0.05 make up the one-second duration. The ten percent overshoot takes a
    // scale of 2 to about 2.2, so a sampled peak above 2.1 proves that the ease is not clamped at
    // the target.
    for (int i = 0; i < 20; ++i) {
        tween->Step(0.05f);
        peak = std::max(peak, go->transform()->LocalScale().x);
    }
    EXPECT_GT(peak, 2.1f);
    ExpectVec(go->transform()->LocalScale(), {2, 2, 2});
    EXPECT_FALSE(tween->IsActive());
}

TEST_F(TweenTest, Jump_RisesJumpPowerAboveTheLineAndEndsOnTheEndPoint) {
    // Each hop is a parabola of height 4 * 3 * p * (1 - p), where p is the progress within that
    // hop. One jump at 0.25 gives 2.25; two jumps at 0.5 are at the landing between hops, which
    // gives 0.
    struct Case {
        int jumps;
        float at, expectedLift;
    } cases[] = {{1, 0.5f, 3}, {1, 0.25f, 2.25f}, {2, 0.25f, 3}, {2, 0.5f, 0}, {2, 0.75f, 3}};
    const Vector3 start(0, 1, 0), end(4, 3, -2);
    for (const Case& c : cases) {
        go->transform()->SetPosition(start);
        auto tween = DOJump(go->transform(), end, 3, c.jumps, 1.0f);
        tween->SetEase(Ease::Linear).SetUpdate(UpdateType::Manual);
        tween->Step(c.at);
        // The lift is added to the straight line from start to end, which climbs by itself:
        // halfway the line is at (2, 2, -1), so a single jump is at (2, 5, -1).
        const Vector3 line = start + (end - start) * c.at;
        ExpectVec(go->transform()->Position(), line + Vector3(0, c.expectedLift, 0));
        // Steps far past the end, which must stop at the end point and not carry the motion on.
        tween->Step(1.0f);
        ExpectVec(go->transform()->Position(), end);
        EXPECT_TRUE(tween->IsComplete()) << c.jumps;
    }
}

TEST_F(TweenTest, RotateFastBeyond360_TurnsTwiceWhereFastDoesNotTurn) {
    struct Case {
        RotateMode mode;
        float expectedTurn;
    } cases[] = {{RotateMode::FastBeyond360, 720}, {RotateMode::Fast, 0}, {RotateMode::LocalAxisAdd, 720}};
    for (const Case& c : cases) {
        go->transform()->SetLocalRotation(Quat::Identity);
        auto tween = DOLocalRotate(go->transform(), Vector3(0, 720, 0), 1.0f, c.mode);
        tween->SetEase(Ease::Linear).SetUpdate(UpdateType::Manual);
        // Two full turns end where they began, so the final rotation cannot tell 720 from 0. The
        // turn is summed from small steps instead: 7.2 degrees each, far below the 180 at which a
        // signed angle becomes ambiguous.
        float turned = 0;
        Vector3 forward = go->transform()->Forward();
        for (int i = 0; i < 100; ++i) {
            tween->Step(0.01f);
            const Vector3 next = go->transform()->Forward();
            turned += Vec3::SignedAngle(forward, next, Vec3::Up);
            forward = next;
        }
        EXPECT_NEAR(turned, c.expectedTurn, 0.5f) << static_cast<int>(c.mode);
        EXPECT_NEAR(Quat::Angle(go->transform()->LocalRotation(), Quat::Identity), 0, 0.1f);
    }
}

TEST_F(TweenTest, RunsOnGameTime_NormalPerFrameScaledAndFixedPerFixedStep) {
    auto normal = DOMove(go->transform(), Vector3(10, 0, 0), 10.0f);
    normal->SetEase(Ease::Linear);
    auto* other = GameObject::Create("other");
    auto fixed = DOMove(other->transform(), Vector3(10, 0, 0), 10.0f);
    fixed->SetEase(Ease::Linear).SetUpdate(UpdateType::Fixed);
    // Half speed turns the 0.1 s step into 0.05 s of game time.
    Time::SetTimeScale(0.5f);
    scene->Step(0.1f);
    EXPECT_NEAR(normal->Elapsed(), 0.05f, 1e-5f);
    // 0.05 s of game time holds two whole fixed steps of 0.02 s.
    EXPECT_NEAR(fixed->Elapsed(), 0.04f, 1e-5f);
    // Ten units in ten seconds is one unit per second, so the position equals the elapsed time.
    EXPECT_NEAR(other->transform()->Position().x, 0.04f, 1e-5f);
}

// With no duration, progress would be 0 / 0, so the end values must be applied without that
// division. The two completions come from the scale tween and the empty sequence; the jump has no
// callback.
TEST_F(TweenTest, ZeroDuration_CompletesOnItsFirstStepWithoutNaN) {
    int completions = 0;
    auto scale = DOScale(go->transform(), 2.0f, 0);
    scale->OnComplete([&] { ++completions; });
    auto jump = DOJump(GameObject::Create("j")->transform(), Vector3(1, 2, 3), 5, 1, 0);
    auto sequence = Sequence::Create();
    sequence->OnComplete([&] { ++completions; });
    scene->Step(1 / 60.0f);
    ExpectVec(go->transform()->LocalScale(), {2, 2, 2});
    // If the target is gone, the NaN vector makes the comparison fail instead of dereferencing
    // null.
    ExpectVec(jump->Target() ? jump->Target()->Position() : Vector3(NAN), {1, 2, 3});
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(scale->IsActive());
    EXPECT_FALSE(sequence->IsActive());
    scene->Step(1 / 60.0f);
    EXPECT_EQ(completions, 2);
}

TEST_F(TweenTest, Sequence_AppendJoinInsertPlaceChildrenOnOneTimeline) {
    auto* a = GameObject::Create("a");
    auto* b = GameObject::Create("b");
    auto* c = GameObject::Create("c");
    auto* d = GameObject::Create("d");
    // Unregistered, so the scene's step below leaves it at time zero and the later steps add up
    // from there.
    auto sequence = Sequence::CreateUnregistered();
    auto tweenC = DOLocalMove(c->transform(), Vector3(1, 0, 0), 1.0f);
    tweenC->SetEase(Ease::Linear);
    // Join starts b together with a, Append waits for the longest so far, and Insert uses an
    // absolute time. So a runs 0 to 1, b 0 to 2, c 2 to 3 and d 0.5 to 0.75, three seconds in all.
    sequence->Append(DOLocalMove(a->transform(), Vector3(1, 0, 0), 1.0f))
        .Join(DOLocalMove(b->transform(), Vector3(1, 0, 0), 2.0f))
        .Append(tweenC)
        .Insert(0.5f, DOLocalMove(d->transform(), Vector3(1, 0, 0), 0.25f));
    EXPECT_FLOAT_EQ(sequence->Duration(), 3.0f);
    // Nested tweens are stepped by the sequence only, not by the scene's system.
    scene->Step(0.1f);
    ExpectVec(a->transform()->LocalPosition(), Vec3::Zero);

    // The steps reach 0.4, before d starts; then 1.9, with a and d finished and c still waiting;
    // then 2.5, halfway through c.
    sequence->Step(0.4f);
    ExpectVec(d->transform()->LocalPosition(), Vec3::Zero);
    sequence->Step(1.5f);
    ExpectVec(a->transform()->LocalPosition(), {1, 0, 0});
    ExpectVec(d->transform()->LocalPosition(), {1, 0, 0});
    ExpectVec(c->transform()->LocalPosition(), Vec3::Zero);
    sequence->Step(0.6f);
    ExpectVec(c->transform()->LocalPosition(), {0.5f, 0, 0});
    EXPECT_TRUE(sequence->IsPlaying());
}

TEST_F(TweenTest, SequenceComplete_JumpsToTheEndAndRunsItsCallbackOnce) {
    auto* other = GameObject::Create("spin");
    int completions = 0, childCompletions = 0;
    auto spin = DOLocalRotate(other->transform(), Vector3(0, 90, 0), 4.0f, RotateMode::FastBeyond360);
    spin->OnComplete([&] { ++childCompletions; });
    auto holder = Sequence::Create();
    holder->Append(DOJump(go->transform(), Vector3(5, 0, 5), 3, 1, 4.0f)).Insert(0, spin);
    // The completion drops the only outside reference, as a pooled block forgetting its throw does.
    holder->OnComplete([&] {
        ++completions;
        holder.reset();
    });
    // Watches the sequence without keeping it alive. The callback resets holder while Complete is
    // still running, and the system must later let go too, or the final expired check fails.
    std::weak_ptr<Sequence> watch = holder;
    scene->Step(0.5f);
    ASSERT_TRUE(holder);
    holder->Complete();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(childCompletions, 1);
    ExpectVec(go->transform()->Position(), {5, 0, 5});
    EXPECT_NEAR(Quat::Angle(other->transform()->LocalRotation(), Quat::Euler(0, 90, 0)), 0, 0.01f);
    // Ten seconds is well past the four-second length, so a sequence that was still running would
    // complete a second time here.
    for (int i = 0; i < 10; ++i) scene->Step(1.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(watch.expired());
}

TEST_F(TweenTest, KillStopsWithoutCompletingAndDropsTheCallbacks) {
    int completions = 0, kills = 0;
    auto tween = DOMove(go->transform(), Vector3(10, 0, 0), 1.0f);
    tween->OnComplete([&] { ++completions; }).OnKill([&] { ++kills; });
    scene->Step(0.25f);
    const Vector3 stopped = go->transform()->Position();
    // The return value is the number of tweens killed on that transform.
    EXPECT_EQ(DOKill(go->transform()), 1);
    scene->Step(1.0f);
    ExpectVec(go->transform()->Position(), stopped);
    // Completing a killed tween must neither move the target nor run the callback.
    tween->Complete();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(kills, 1);
}

TEST_F(TweenTest, DestroyedTarget_KillsTheTweenAndItsSequenceSafely) {
    int completions = 0, kills = 0;
    auto tween = DOMove(go->transform(), Vector3(10, 0, 0), 1.0f);
    tween->OnComplete([&] { ++completions; }).OnKill([&] { ++kills; });
    auto* blockObject = GameObject::Create("block");
    auto* survivor = GameObject::Create("survivor");
    auto sequence = Sequence::Create();
    sequence->Append(DOJump(blockObject->transform(), Vector3(0, 0, 9), 2, 1, 1.0f))
        .Join(DOScale(survivor->transform(), 3.0f, 1.0f));
    sequence->OnComplete([&] { ++completions; });
    scene->Step(0.1f);
    Destroy(go);
    Destroy(blockObject);
    scene->Step(0.1f);
    // Taken after the step that follows the destruction, so the next step shows whether the
    // sequence's surviving child was stopped along with the destroyed one.
    const Vector3 survivorScale = survivor->transform()->LocalScale();
    scene->Step(0.1f);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_FALSE(sequence->IsActive());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(kills, 1);
    ExpectVec(survivor->transform()->LocalScale(), survivorScale);
    EXPECT_EQ(scene->GetSystem<TweenSystem>()->ActiveCount(), 0u);
    // Both are dead by now, so neither Complete nor Kill(true) may still run a completion
    // callback.
    sequence->Complete();
    tween->Kill(true);
    EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, Sequence_RefusesChildrenThatAlreadyRan) {
    auto running = DOMove(go->transform(), Vector3(1, 0, 0), 1.0f);
    // One step is enough to count as started, and the sequence must then leave the tween out and
    // not mark it as nested.
    scene->Step(0.1f);
    auto sequence = Sequence::CreateUnregistered();
    sequence->Append(running);
    EXPECT_EQ(sequence->ChildCount(), 0u);
    EXPECT_FALSE(running->IsNested());
}
