/*
 * Checks the random generator against fixed tables, by replay and at the ends of its ranges. A
 * Xorshift128 object holds its own state, while the Random functions share one static state, so
 * tests seed or restore that state before relying on what it yields. Each draw advances the state,
 * which makes the order of draws part of every expected result.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace engine;

namespace {

// Worked out from the seeding recurrence and the Xorshift128 step.
struct SeedCase {
    // The seed is the first state word and each next word is the previous times 0x6c078965 plus 1,
    // modulo 2^32: seed 0 gives 0, 1, 0x6c078966. A negative seed enters as its unsigned bits.
    int seed;
    Xorshift128::State state;
    uint32_t first[5];
};
const SeedCase SEED_CASES[] = {
    {0,
     {0x0u, 0x1u, 0x6c078966u, 0x714acb3fu},
     {1900725526u, 1900725046u, 559298752u, 107093222u, 556206921u}},
    {42,
     {0x2au, 0xb93c8a93u, 0x49105700u, 0xf3015301u},
     {4076870683u, 2922739962u, 1700172395u, 2620808347u, 1864723394u}},
    {-1,
     {0xffffffffu, 0x93f8769cu, 0x66c4478du, 0x0695afa2u},
     {110471304u, 1451848272u, 305508131u, 3111582328u, 302830646u}},
};

// States whose next output has all 23 value bits clear or set, to reach the range ends exactly.
const Xorshift128::State LOWEST{0, 0, 0, 0};
// With the first word zero, the step yields w ^ (w >> 19). Here 0x7FFFF0 >> 19 is 0xF, which fills
// the low four bits and gives 0x7FFFFF.
const Xorshift128::State HIGHEST{0, 0, 0, 0x7FFFF0u};

} // namespace

TEST(Xorshift128, SeedsAndFirstOutputsMatchTable) {
    for (const SeedCase& c : SEED_CASES) {
        SCOPED_TRACE(c.seed);
        Xorshift128 own(c.seed);
        EXPECT_EQ(own.GetState(), c.state);
        Random::InitState(c.seed);
        EXPECT_EQ(Random::GetState(), c.state);
        for (uint32_t expected : c.first) {
            EXPECT_EQ(own.NextUInt(), expected);
            EXPECT_EQ(Random::NextUInt(), expected);
        }
    }
}

TEST(Random, SameSeedSameSequence_StateRestoresExactly) {
    Random::InitState(7);
    float a[8];
    for (float& v : a) v = Random::Value();
    Random::InitState(7);
    for (float v : a) EXPECT_EQ(Random::Value(), v);

    Random::InitState(8);
    EXPECT_NE(Random::Value(), a[0]);

    Random::State saved = Random::GetState();
    int ints[5];
    for (int& v : ints) v = Random::Range(0, 1000);
    Vector3 point = Random::InsideUnitSphere();
    // The replay must draw in the recorded order, five ints and then the point, because all of
    // them consume the same stream.
    Random::SetState(saved);
    for (int v : ints) EXPECT_EQ(Random::Range(0, 1000), v);
    EXPECT_EQ(Random::InsideUnitSphere(), point);
}

TEST(Random, IntRangeExcludesMax) {
    Xorshift128 rng(3);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        int v = rng.Range(-1, 2);
        ASSERT_GE(v, -1);
        ASSERT_LT(v, 2);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(rng.Range(5, 5), 5);
    // An empty or reversed range gives back its first argument.
    EXPECT_EQ(rng.Range(5, 2), 5);
    EXPECT_EQ(rng.Range(4, 5), 4);
    // The whole int range must not overflow.
    for (int i = 0; i < 100; ++i) EXPECT_LT(rng.Range(INT_MIN, INT_MAX), INT_MAX);
    rng.SetState(HIGHEST);
    // The span, 2^32 - 1, does not fit in an int. The raw output 0x7FFFFF is below it and is added
    // to the minimum unchanged.
    EXPECT_EQ(rng.Range(INT_MIN, INT_MAX), INT_MIN + 0x7FFFFF);
}

TEST(Random, FloatRangeIncludesBothEnds) {
    Xorshift128 rng;
    rng.SetState(LOWEST);
    EXPECT_EQ(rng.Value(), 0.0f);
    rng.SetState(HIGHEST);
    EXPECT_EQ(rng.Value(), 1.0f);
    // The state is set again before each draw, since the draw before has moved it on.
    rng.SetState(LOWEST);
    EXPECT_EQ(rng.Range(0.1f, 0.7f), 0.1f);
    rng.SetState(HIGHEST);
    EXPECT_EQ(rng.Range(0.1f, 0.7f), 0.7f);
    rng.SetState(HIGHEST);
    EXPECT_EQ(rng.Range(-3.3f, 1e-3f), 1e-3f);
    Xorshift128 many(11);
    for (int i = 0; i < 1000; ++i) {
        float v = many.Range(2.0f, 3.0f);
        ASSERT_GE(v, 2.0f);
        ASSERT_LE(v, 3.0f);
    }
}

TEST(Random, GeometricDrawsStayOnOrInsideUnitShapes) {
    Xorshift128 rng(5);
    Vector3 sum(0);
    for (int i = 0; i < 4000; ++i) {
        ASSERT_LE(Vec3::Magnitude(rng.InsideUnitSphere()), 1.0f + 1e-6f);
        Vector3 on = rng.OnUnitSphere();
        ASSERT_NEAR(Vec3::Magnitude(on), 1.0f, 1e-5f);
        sum += on;
        ASSERT_LE(glm::length(rng.InsideUnitCircle()), 1.0f + 1e-6f);
        ASSERT_NEAR(glm::length(rng.RotationUniform()), 1.0f, 1e-5f);
    }
    // Directions spread evenly: their mean sits near the centre.
    EXPECT_LT(Vec3::Magnitude(sum / 4000.0f), 0.05f);
}
