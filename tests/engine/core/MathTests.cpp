/*
 * Checks the scalar, vector and quaternion helpers against values obtained independently: tables
 * worked by hand, rotation matrices built in double precision, and properties such as a round trip
 * giving back the same rotation. The comparison helpers at the top allow for rounding and for
 * different spellings of one angle or rotation. The tables also fix the conventions other code
 * relies on, such as the order of Euler turns, the sign of angles and the results for degenerate
 * input.
 */
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace engine;

namespace {

// The tolerance applies to each axis separately, not to the length of the difference.
void ExpectVecNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Angles equal modulo 360, so 359.9999 matches 0.
void ExpectAnglesNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-3f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Mathf::DeltaAngle(actual[i], expected[i]), 0.0f, tolerance) << "axis " << i;
        // The wrapped difference would accept 370 for 10, so the range from 0 up to but not
        // including 360 is checked separately.
        EXPECT_GE(actual[i], 0.0f);
        EXPECT_LT(actual[i], 360.0f);
    }
}

// Compares by the angle between the two, so q and -q, which turn vectors alike, count as equal.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float toleranceDeg = 1e-2f) {
    EXPECT_LT(Quat::Angle(a, b), toleranceDeg);
}

// Row-major rotation matrices written out from sines and cosines, independent of GLM.
using Mat3 = double[3][3];

// An array parameter is really a pointer and cannot be assigned, so the matrix is built locally
// and copied. At 90 degrees it takes (0, 1, 0) to (0, 0, 1).
void RotX(double deg, Mat3 m) {
    double c = std::cos(deg * M_PI / 180), s = std::sin(deg * M_PI / 180);
    double r[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}
// The minus sign sits at the lower left here, unlike in the other two, so that 90 degrees takes
// (0, 0, 1) to (1, 0, 0).
void RotY(double deg, Mat3 m) {
    double c = std::cos(deg * M_PI / 180), s = std::sin(deg * M_PI / 180);
    double r[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}
void RotZ(double deg, Mat3 m) {
    double c = std::cos(deg * M_PI / 180), s = std::sin(deg * M_PI / 180);
    double r[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}
// The product applies b first and then a. The output must be a different array from both inputs,
// as it is overwritten while they are still being read.
void Mul(const Mat3 a, const Mat3 b, Mat3 out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0;
            for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
        }
}
// Treats v as a column vector, which is what makes the rightmost matrix of a product act first.
Vector3 Apply(const Mat3 m, const Vector3& v) {
    return Vector3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                   m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                   m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

} // namespace

// The rows pin the signs: a positive x angle tips forward downwards, and a positive y angle turns
// forward towards right.
TEST(Euler, SingleAxisRotations_MoveBasisVectorsAsRightHandedTurns) {
    struct Case {
        Vector3 euler, input, expected;
    } cases[] = {
        {{90, 0, 0}, Vec3::Forward, {0, -1, 0}},  {{90, 0, 0}, Vec3::Up, {0, 0, 1}},
        {{0, 90, 0}, Vec3::Forward, {1, 0, 0}},   {{0, 90, 0}, Vec3::Right, {0, 0, -1}},
        {{0, 0, 90}, Vec3::Right, {0, 1, 0}},     {{0, 0, 90}, Vec3::Up, {-1, 0, 0}},
        {{0, 180, 0}, Vec3::Forward, {0, 0, -1}}, {{-90, 0, 0}, Vec3::Forward, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectVecNear(Quat::Euler(c.euler) * c.input, c.expected);
    }
}

TEST(Euler, CombinedAngles_ApplyZThenXThenY) {
    // The product is Ry * Rx * Rz. Three different angles are used so that a wrong order of turns
    // gives a different result.
    Mat3 rx, ry, rz, ryx, r;
    RotX(30, rx);
    RotY(45, ry);
    RotZ(60, rz);
    Mul(ry, rx, ryx);
    Mul(ryx, rz, r);
    Quaternion q = Quat::Euler(30, 45, 60);
    for (Vector3 v : {Vec3::Right, Vec3::Up, Vec3::Forward, Vector3(1, 2, 3)})
        ExpectVecNear(q * v, Apply(r, v));
    // The same order expressed with the engine's own axis rotations.
    Quaternion fromAxes =
        Quat::AngleAxis(45, Vec3::Up) * Quat::AngleAxis(30, Vec3::Right) * Quat::AngleAxis(60, Vec3::Forward);
    ExpectSameRotation(q, fromAxes);
}

// Angles read back may differ from those put in. An x of 100 goes past straight down, so it
// returns as 80 with y and z both turned by 180, which is the same rotation.
TEST(EulerAngles, ReadsBackIntoZeroTo360) {
    struct Case {
        Vector3 euler, expected;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},        {{10, 20, 30}, {10, 20, 30}},       {{30, 45, 60}, {30, 45, 60}},
        {{-10, 370, 0}, {350, 10, 0}}, {{0, -90, 0}, {0, 270, 0}},         {{0, 0, -45}, {0, 0, 315}},
        {{100, 0, 0}, {80, 180, 180}}, {{-60, 200, 300}, {300, 200, 300}}, {{45, 0, 720}, {45, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectAnglesNear(Quat::EulerAngles(Quat::Euler(c.euler)), c.expected);
    }
}

TEST(EulerAngles, RoundTripOverAngleGrid_GivesTheSameRotation) {
    // The x values run -180, -143, -106, -69, -32, 5, 42, 79, 116, 153, so they pass 90 on both
    // sides without hitting the gimbal lock tested below. Rotations are compared because several
    // angle triples describe the same one.
    for (float x = -180; x <= 180; x += 37)
        for (float y = -180; y <= 180; y += 41)
            for (float z = -180; z <= 180; z += 43) {
                Quaternion q = Quat::Euler(x, y, z);
                ExpectSameRotation(Quat::Euler(Quat::EulerAngles(q)), q);
            }
}

// With x at 90 or -90 only one combination of y and z can be recovered. The rows give 30 - 20 =
// 10, 30 + 20 = 50, and 0 - 45 = -45, which reads as 315.
TEST(EulerAngles, GimbalLock_SetsZToZeroAndFoldsTurnIntoY) {
    struct Case {
        Vector3 euler, expected;
    } cases[] = {
        // Looking straight down, y and z turn about the same axis: y keeps y - z.
        {{90, 30, 20}, {90, 10, 0}},
        // Straight up, they add.
        {{-90, 30, 20}, {270, 50, 0}},
        {{90, 0, 45}, {90, 315, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        Quaternion q = Quat::Euler(c.euler);
        Vector3 back = Quat::EulerAngles(q);
        ExpectAnglesNear(back, c.expected, 1e-2f);
        EXPECT_FALSE(std::isnan(back.x) || std::isnan(back.y) || std::isnan(back.z));
        // The angles differ from the input, so this confirms they still describe the same
        // rotation.
        ExpectSameRotation(Quat::Euler(back), q);
    }
}

TEST(LookRotation, ForwardAndUpTable) {
    // Each component of a unit vector halfway between two axes, about 0.7071.
    const float h = std::sqrt(0.5f);
    struct Case {
        Vector3 forward, up, expectedUp;
    } cases[] = {
        {{0, 0, 1}, {0, 1, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {{0, 0, -5}, {0, 1, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, -1}, {0, 0, -1}},
        // Up is only a hint: it is made perpendicular to forward.
        {{1, 0, 0}, {0, 1, 1}, {0, h, h}},
        {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "forward " << c.forward.x << "," << c.forward.y << "," << c.forward.z);
        Quaternion q = Quat::LookRotation(c.forward, c.up);
        ExpectVecNear(q * Vec3::Forward, Vec3::Normalized(c.forward));
        ExpectVecNear(q * Vec3::Up, c.expectedUp);
        // Right is up cross forward: (0, 1, 0) x (0, 0, 1) = (1, 0, 0). Swapping the operands
        // would flip its sign.
        ExpectVecNear(q * Vec3::Right, Vec3::Cross(c.expectedUp, Vec3::Normalized(c.forward)));
    }
}

// A zero forward gives the identity. When forward is parallel to up, the roll is undetermined, so
// only the direction, the unit length and the right angle between the axes are checked.
TEST(LookRotation, DegenerateInputs_FallBackWithoutNaN) {
    ExpectSameRotation(Quat::LookRotation(Vec3::Zero), Quat::Identity);
    for (Vector3 forward : {Vec3::Up, Vec3::Down, Vector3(0, 3, 0)}) {
        Quaternion q = Quat::LookRotation(forward, Vec3::Up);
        ExpectVecNear(q * Vec3::Forward, Vec3::Normalized(forward));
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        EXPECT_NEAR(Vec3::Dot(q * Vec3::Up, q * Vec3::Forward), 0.0f, 1e-5f);
    }
}

// For opposite vectors any perpendicular axis gives a valid half turn, so the test checks where
// the vector lands and not which rotation was chosen. Lengths do not matter, as (0, 1, 0) to (0,
// 2, 0) shows.
TEST(FromToRotation, MapsFromOntoTo_IncludingOppositeDirections) {
    struct Case {
        Vector3 from, to;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}},     {{0, 0, 1}, {0, 0, -1}}, {{1, 0, 0}, {-1, 0, 0}},
        {{1, 2, 3}, {-3, 0.5f, 2}}, {{0, 1, 0}, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to.x << "," << c.to.y << "," << c.to.z);
        ExpectVecNear(Quat::FromToRotation(c.from, c.to) * Vec3::Normalized(c.from), Vec3::Normalized(c.to));
    }
}

TEST(QuatAngle, MeasuresTurnBetweenRotations_SignOfQuaternionIgnored) {
    Quaternion a = Quat::Euler(0, 30, 0);
    Quaternion b = Quat::Euler(0, 120, 0);
    EXPECT_NEAR(Quat::Angle(a, b), 90.0f, 1e-3f);
    EXPECT_EQ(Quat::Angle(a, a), 0.0f);
    EXPECT_EQ(Quat::Angle(a, -a), 0.0f);
    // The result is the shorter way round: 270 degrees one way is 90 the other.
    EXPECT_NEAR(Quat::Angle(Quat::Identity, Quat::AngleAxis(270, Vec3::Right)), 90.0f, 1e-3f);
}

TEST(QuatInterpolation, RotateTowardsStepsByAtMostMaxDelta) {
    Quaternion to = Quat::Euler(0, 90, 0);
    // A step of 30 out of 90 leaves 60 to go.
    Quaternion step = Quat::RotateTowards(Quat::Identity, to, 30);
    EXPECT_NEAR(Quat::Angle(Quat::Identity, step), 30.0f, 1e-2f);
    EXPECT_NEAR(Quat::Angle(step, to), 60.0f, 1e-2f);
    // A limit larger than the remaining angle stops at the target; likewise Slerp treats a factor
    // of 2 as 1.
    ExpectSameRotation(Quat::RotateTowards(Quat::Identity, to, 200), to);
    ExpectSameRotation(Quat::Slerp(Quat::Identity, to, 0.5f), Quat::Euler(0, 45, 0));
    ExpectSameRotation(Quat::Slerp(Quat::Identity, to, 2.0f), to);
    // Lerp takes the short way even when the target is stored negated.
    ExpectSameRotation(Quat::Lerp(Quat::Identity, -to, 0.5f), Quat::Euler(0, 45, 0));
}

TEST(Vec3Angle, TableIncludingZeroAndTinyAngles) {
    // The last row guards precision: the cosine of 0.01 degrees rounds to 1 in float, so an arc
    // cosine of it would return 0 and miss the tolerance. A zero vector is defined to give 0.
    struct Case {
        Vector3 from, to;
        float expected;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 90},
        {{1, 0, 0}, {-2, 0, 0}, 180},
        {{1, 0, 0}, {3, 0, 0}, 0},
        {{1, 0, 0}, {1, 1, 0}, 45},
        {{0, 0, 0}, {1, 0, 0}, 0},
        {{1, 0, 0}, {std::cos(0.01f * Mathf::DEG2RAD), std::sin(0.01f * Mathf::DEG2RAD), 0}, 0.01f},
    };
    for (const Case& c : cases) EXPECT_NEAR(Vec3::Angle(c.from, c.to), c.expected, 1e-3f) << c.expected;
    // The sign follows the turn about the given axis: forward to right about up is positive, as in
    // a positive y rotation, and the reverse is negative.
    EXPECT_NEAR(Vec3::SignedAngle(Vec3::Right, Vec3::Forward, Vec3::Up), -90.0f, 1e-3f);
    EXPECT_NEAR(Vec3::SignedAngle(Vec3::Forward, Vec3::Right, Vec3::Up), 90.0f, 1e-3f);
}

TEST(Vec3Slerp, KeepsArcAndInterpolatesLength) {
    const float h = std::sqrt(0.5f);
    ExpectVecNear(Vec3::Slerp(Vec3::Right, Vec3::Forward, 0.5f), {h, 0, h});
    // Direction and length are interpolated separately: halfway between lengths 1 and 3 is 2.
    ExpectVecNear(Vec3::Slerp(Vec3::Right, Vec3::Forward * 3.0f, 0.5f), Vector3(h, 0, h) * 2.0f);
    // Opposite vectors have no unique arc between them, so only the length and the right angle to
    // the start are required.
    Vector3 half = Vec3::Slerp(Vec3::Right, Vec3::Left, 0.5f);
    EXPECT_NEAR(Vec3::Magnitude(half), 1.0f, 1e-5f);
    EXPECT_NEAR(Vec3::Dot(half, Vec3::Right), 0.0f, 1e-5f);
}

TEST(SmoothDamp, FollowsCriticallyDampedStepsWorkedByHand) {
    // omega = 2, x = 0.2, exp = 1 / 1.22108; values worked through the steps in double precision.
    struct Step {
        float output, velocity;
    };
    // Position and velocity after three successive steps from rest at 0. The first row is 10 - 12
    // / 1.22108 = 0.172634 and 4 / 1.22108 = 3.275789.
    const Step free[] = {{0.172634f, 3.275789f}, {0.610558f, 5.365396f}, {1.212049f, 6.590963f}};
    // A top speed of 2 with smooth time 1 limits the distance pursued to 2, so the first row
    // becomes 2 - 2.4 / 1.22108 = 0.034527.
    const Step capped[] = {{0.034527f, 0.655158f}, {0.122708f, 1.084389f}, {0.246040f, 1.365604f}};
    float current = 0, velocity = 0;
    for (const Step& s : free) {
        // The velocity is updated by reference and carries over to the next step, so the caller
        // has to keep it between calls.
        current = Mathf::SmoothDamp(current, 10, velocity, 1, Mathf::INFINITY_F, 0.1f);
        EXPECT_NEAR(current, s.output, 1e-4f);
        EXPECT_NEAR(velocity, s.velocity, 1e-4f);
    }
    current = 0, velocity = 0;
    for (const Step& s : capped) {
        current = Mathf::SmoothDamp(current, 10, velocity, 1, 2, 0.1f);
        EXPECT_NEAR(current, s.output, 1e-4f);
        EXPECT_NEAR(velocity, s.velocity, 1e-4f);
    }
}

// A velocity of 100 would carry 9.99 far past 10 in one step. Exact equality is intended, since
// the result must be the target itself with velocity 0. The negative pair checks the same for
// downward motion.
TEST(SmoothDamp, Overshoot_SnapsToTargetAndStops) {
    float velocity = 100;
    EXPECT_EQ(Mathf::SmoothDamp(9.99f, 10, velocity, 1, Mathf::INFINITY_F, 0.1f), 10.0f);
    EXPECT_EQ(velocity, 0.0f);
    velocity = -100;
    EXPECT_EQ(Mathf::SmoothDamp(-9.99f, -10, velocity, 1, Mathf::INFINITY_F, 0.1f), -10.0f);
    EXPECT_EQ(velocity, 0.0f);
}

TEST(SmoothDamp, PausedOrZeroSmoothTime_StaysFinite) {
    float velocity = 0;
    // With no time passed and the target already reached, a velocity taken as distance over time
    // would be 0 / 0.
    EXPECT_EQ(Mathf::SmoothDamp(5, 5, velocity, 1, Mathf::INFINITY_F, 0), 5.0f);
    EXPECT_EQ(velocity, 0.0f);
    velocity = 0;
    // Only finiteness is required here, because a smooth time of 0 invites a division by zero.
    float out = Mathf::SmoothDamp(0, 1, velocity, 0, Mathf::INFINITY_F, 0.02f);
    EXPECT_TRUE(std::isfinite(out) && std::isfinite(velocity));
    Vector3 v(0);
    Vector3 p = Vec3::SmoothDamp(Vector3(5), Vector3(5), v, 1, Mathf::INFINITY_F, 0);
    ExpectVecNear(p, Vector3(5));
    EXPECT_FALSE(std::isnan(v.x));
}

TEST(SmoothDamp, VectorForm_MatchesScalarAlongAnAxisAndCapsByMagnitude) {
    Vector3 velocity(0);
    float scalarVelocity = 0;
    Vector3 p = Vec3::SmoothDamp(Vec3::Zero, Vector3(0, 0, 10), velocity, 1, Mathf::INFINITY_F, 0.1f);
    float s = Mathf::SmoothDamp(0, 10, scalarVelocity, 1, Mathf::INFINITY_F, 0.1f);
    ExpectVecNear(p, {0, 0, s});
    ExpectVecNear(velocity, {0, 0, scalarVelocity});
    // Capping is by length: a diagonal move gets the same speed as a straight one.
    velocity = Vector3(0);
    scalarVelocity = 0;
    p = Vec3::SmoothDamp(Vec3::Zero, Vector3(10, 10, 0), velocity, 1, 2, 0.1f);
    // The scalar target is 10 while the diagonal is about 14.14 long, yet the results match
    // because the speed cap shortens both distances to 2.
    s = Mathf::SmoothDamp(0, 10, scalarVelocity, 1, 2, 0.1f);
    EXPECT_NEAR(Vec3::Magnitude(p), s, 1e-5f);
    EXPECT_NEAR(p.x, p.y, 1e-6f);
}

// Both 1.5 and 2.5 give 2. The row 0.49999997 catches rounding done by adding 0.5, as that sum
// becomes 1 in float. Values outside the int range clamp to its ends and NaN gives 0, where a bare
// cast would be undefined.
TEST(RoundToInt, HalvesGoToEvenNeighbour) {
    struct Case {
        float v;
        int expected;
    } cases[] = {
        {0.5f, 0},        {1.5f, 2},         {2.5f, 2},
        {3.5f, 4},        {-0.5f, 0},        {-1.5f, -2},
        {-2.5f, -2},      {2.4f, 2},         {2.6f, 3},
        {-2.6f, -3},      {-2.4f, -2},       {0.49999997f, 0},
        {1e10f, INT_MAX}, {-1e10f, INT_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Mathf::RoundToInt(c.v), c.expected) << c.v;
    // A cast drops the fraction and would give -1; floor has to go down to -2.
    EXPECT_EQ(Mathf::FloorToInt(-1.5f), -2);
    EXPECT_EQ(Mathf::CeilToInt(-1.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(1.0f), 1);
}

// The length itself wraps to 0, and -1 with length 3 gives 2, unlike the C remainder, which keeps
// the sign. A length of 0 yields 0.
TEST(Repeat, WrapsIntoRangeIncludingNegatives) {
    struct Case {
        float t, length, expected;
    } cases[] = {
        {5, 3, 2}, {-1, 3, 2}, {3, 3, 0}, {0, 3, 0}, {-7.5f, 2.5f, 0}, {7.25f, 2.5f, 2.25f}, {1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Mathf::Repeat(c.t, c.length), c.expected, 1e-5f) << c.t << " " << c.length;
    // With length 2 the value climbs to 2 and falls back over a period of 4, so 3 gives 1, 5
    // repeats 1, and -1 is the same point as 3.
    EXPECT_NEAR(Mathf::PingPong(3, 2), 1.0f, 1e-6f);
    EXPECT_NEAR(Mathf::PingPong(5, 2), 1.0f, 1e-6f);
    EXPECT_NEAR(Mathf::PingPong(-1, 2), 1.0f, 1e-6f);
}

// An exact half turn comes out as +180 whichever side the target is given on, and whole turns drop
// out: 540 counts as 180.
TEST(DeltaAngle, ShortestSignedDifference) {
    struct Case {
        float current, target, expected;
    } cases[] = {
        {10, 350, -20}, {350, 10, 20},  {0, 180, 180}, {0, -180, 180},
        {0, 540, 180},  {-720, 30, 30}, {90, 90, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(Mathf::DeltaAngle(c.current, c.target), c.expected, 1e-4f);
    // The result is not wrapped: 350 plus half of the 20 degree difference is 360, not 0.
    EXPECT_NEAR(Mathf::LerpAngle(350, 10, 0.5f), 360.0f, 1e-4f);
    EXPECT_NEAR(Mathf::MoveTowards(0, 10, 3), 3.0f, 1e-6f);
    EXPECT_EQ(Mathf::MoveTowards(9, 10, 3), 10.0f);
}

// At 1e6 a gap of 0.5 passes and 2 fails, while near 1 a gap of 0.00001 already fails. Next to
// zero a tiny fixed tolerance remains, which lets 1e-40 through but not 1e-30.
TEST(Approximately, ToleranceScalesWithMagnitude) {
    struct Case {
        float a, b;
        bool expected;
    } cases[] = {
        {1, 1, true},       {1, 1.0000001f, true},     {1, 1.00001f, false},    {0, 1e-40f, true},
        {0, 1e-30f, false}, {1e6f, 1e6f + 0.5f, true}, {1e6f, 1e6f + 2, false}, {-1, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(PerlinNoise, StaysInUnitRange_SmoothAndHalfOnLattice) {
    // The bounds start at the opposite ends of the range so that the samples pull them apart.
    float lo = 1, hi = 0;
    for (float x = -20; x < 20; x += 0.173f)
        for (float y = -20; y < 20; y += 0.191f) {
            float n = Mathf::PerlinNoise(x, y);
            ASSERT_GE(n, 0.0f);
            ASSERT_LE(n, 1.0f);
            lo = std::min(lo, n);
            hi = std::max(hi, n);
            // Moving by 0.001 may change the value by less than 0.01, which rules out jumps
            // between cells.
            EXPECT_LT(std::fabs(Mathf::PerlinNoise(x + 1e-3f, y) - n), 0.01f);
        }
    // A function that returned 0.5 everywhere would pass the other checks, so the samples must
    // also spread widely.
    EXPECT_LT(lo, 0.3f);
    EXPECT_GT(hi, 0.7f);
    // Gradient noise is zero at whole-number points, which maps to 0.5 in the unit range.
    for (int i = -3; i <= 3; ++i) EXPECT_NEAR(Mathf::PerlinNoise(float(i), float(2 * i)), 0.5f, 1e-6f);
    EXPECT_EQ(Mathf::PerlinNoise(1.3f, 2.7f), Mathf::PerlinNoise(1.3f, 2.7f));
}
