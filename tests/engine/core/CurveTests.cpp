/*
 * Checks AnimationCurve evaluation and key editing against values that can be worked out by hand.
 * Evaluation finds the segment around a time and blends its two keys with their tangents, so the
 * editing test also evaluates, to show that the order of keys drives the right segment.
 */
#include "engine/core/Curve.h"

#include <gtest/gtest.h>

#include <limits>

using namespace engine;

TEST(AnimationCurve, HermiteSegment_MatchesValuesWorkedByHand) {
    // Segment of length 2: tangents are scaled by the length before the Hermite basis.
    AnimationCurve curve({Keyframe(0, 0, 0, 1), Keyframe(2, 1, -1, 0)});
    // At t = 0.5 the segment is a quarter done. The scaled tangents are 2 and -2, so the sum is
    // 0.140625 * 2 + 0.15625 * 1 + 0.046875 * 2 = 0.53125.
    struct Case {
        float t, expected;
    } cases[] = {{0, 0}, {0.5f, 0.53125f}, {1, 1.0f}, {2, 1}};
    for (const Case& c : cases) EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-6f) << c.t;
}

TEST(AnimationCurve, EndsClampToFirstAndLastValues) {
    // The steep tangents would show at once if the curve ran on past its ends instead of holding
    // the end values.
    AnimationCurve curve({Keyframe(1, 5, 3, 3), Keyframe(2, 7, 3, 3)});
    EXPECT_EQ(curve.Evaluate(-10), 5.0f);
    EXPECT_EQ(curve.Evaluate(1), 5.0f);
    EXPECT_EQ(curve.Evaluate(2), 7.0f);
    EXPECT_EQ(curve.Evaluate(99), 7.0f);
    // An empty curve evaluates to 0, and a single key gives its value at any time.
    EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0.0f);
    EXPECT_EQ(AnimationCurve({Keyframe(3, 4)}).Evaluate(0), 4.0f);
    EXPECT_EQ(AnimationCurve({Keyframe(3, 4)}).Evaluate(10), 4.0f);
}

TEST(AnimationCurve, FactoryShapes) {
    AnimationCurve linear = AnimationCurve::Linear(0, 0, 2, 4);
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    AnimationCurve constant = AnimationCurve::Constant(0, 1, 3);
    struct Case {
        // The ease has flat ends, so it follows 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 =
        // 0.15625.
        float t, linear, ease;
    } cases[] = {{0.25f, 0.5f, 0.15625f}, {0.5f, 1, 0.5f}, {0.75f, 1.5f, 0.84375f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(linear.Evaluate(c.t), c.linear, 1e-6f) << c.t;
        EXPECT_NEAR(ease.Evaluate(c.t), c.ease, 1e-6f) << c.t;
        EXPECT_EQ(constant.Evaluate(c.t), 3.0f);
    }
    EXPECT_NEAR(linear.Evaluate(1.9f), 3.8f, 1e-5f);
    // Equal start and end times leave a single key, since two keys cannot share a time.
    EXPECT_EQ(AnimationCurve::Linear(1, 2, 1, 5).Length(), 1);
}

TEST(AnimationCurve, KeysStaySortedAndPickTheRightSegment) {
    AnimationCurve curve;
    // AddKey returns the index where the key landed, or -1 when the time is taken, in which case
    // the curve is unchanged.
    EXPECT_EQ(curve.AddKey(2, 20), 0);
    EXPECT_EQ(curve.AddKey(0, 0), 0);
    EXPECT_EQ(curve.AddKey(1, 10), 1);
    EXPECT_EQ(curve.AddKey(1, 99), -1);
    ASSERT_EQ(curve.Length(), 3);
    EXPECT_EQ(curve.Keys()[2].time, 2.0f);
    // Zero tangents: each midpoint lies halfway between its own two keys.
    EXPECT_NEAR(curve.Evaluate(0.5f), 5.0f, 1e-6f);
    EXPECT_NEAR(curve.Evaluate(1.5f), 15.0f, 1e-6f);

    // Moving the key at time 0 to time 3 re-sorts the keys to 1, 2, 3, so its new index is 2.
    EXPECT_EQ(curve.MoveKey(0, Keyframe(3, 30)), 2);
    EXPECT_EQ(curve.Keys().front().time, 1.0f);
    // Time 2 belongs to another key, so the move is refused and the key at time 1 keeps its value.
    EXPECT_EQ(curve.MoveKey(0, Keyframe(2, 0)), -1);
    EXPECT_EQ(curve.Keys()[0], Keyframe(1, 10));
    curve.RemoveKey(0);
    // An index out of range is ignored, so just one of the three keys is gone.
    curve.RemoveKey(7);
    EXPECT_EQ(curve.Length(), 2);
}

TEST(AnimationCurve, InfiniteTangent_HoldsLeftValueAsAStep) {
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite tangent cannot go through the Hermite sum, so the segment holds 1 right up to
    // the key at time 1, where the value jumps to 2.
    AnimationCurve curve({Keyframe(0, 1, 0, inf), Keyframe(1, 2, inf, 0)});
    EXPECT_EQ(curve.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(curve.Evaluate(1), 2.0f);
}
