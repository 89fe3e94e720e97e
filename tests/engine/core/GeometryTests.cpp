/*
 * Checks planes, rays and axis-aligned boxes against small cases whose answers can be read off the
 * coordinates. The two ray tables also fix what the output distance holds on a miss, by starting
 * it at a value no row expects. Vectors are compared per component within a tolerance through
 * ExpectVecNear.
 */
#include "engine/core/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

void ExpectVecNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

TEST(PlaneRaycast, HitsBehindAndParallelTable) {
    Plane ground(Vec3::Up, Vec3::Zero);
    // Distances are in world units whatever the length of the given direction: (0, -3, 0) still
    // gives 5, and the slanted ray gives 5√2. A plane behind the ray is a miss but reports the
    // negative distance. A parallel ray reports 0, and a ray starting on the plane is also a miss
    // at 0.
    struct Case {
        Ray ray;
        bool hit;
        float enter;
    } cases[] = {
        {Ray({0, 5, 0}, {0, -1, 0}), true, 5},
        {Ray({0, 5, 0}, {0, -3, 0}), true, 5},
        {Ray({0, 5, 0}, {1, -1, 0}), true, 5 * std::sqrt(2.0f)},
        {Ray({0, -5, 0}, {0, -1, 0}), false, -5},
        {Ray({0, 5, 0}, {0, 1, 0}), false, -5},
        {Ray({0, 5, 0}, {1, 0, 0}), false, 0},
        {Ray({0, 0, 0}, {0, -1, 0}), false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 123, so a Raycast that left the output untouched would fail.
        float enter = 123;
        EXPECT_EQ(ground.Raycast(c.ray, enter), c.hit);
        EXPECT_NEAR(enter, c.enter, 1e-5f);
    }
    // An offset plane: z = 3, reached from the camera side.
    Plane wall(Vector3(0, 0, -2), Vector3(7, 7, 3));
    float enter = 0;
    // From z = -1 to the wall at z = 3 is 4 units. The normal was given with length 2, so this
    // also needs it to be normalised.
    ASSERT_TRUE(wall.Raycast(Ray({1, 1, -1}, {0, 0, 1}), enter));
    EXPECT_NEAR(enter, 4.0f, 1e-5f);
    ExpectVecNear(Ray({1, 1, -1}, {0, 0, 1}).GetPoint(enter), {1, 1, 3});
}

TEST(Plane, DistanceSideAndClosestPoint) {
    // The plane is y = 1 with a normal of length 2; left unnormalised, the point at y = 4 would
    // not measure 3.
    Plane p(Vector3(0, 2, 0), Vector3(0, 1, 0));
    EXPECT_NEAR(Vec3::Magnitude(p.normal), 1.0f, 1e-6f);
    EXPECT_NEAR(p.GetDistanceToPoint({3, 4, 5}), 3.0f, 1e-6f);
    EXPECT_NEAR(p.GetDistanceToPoint({3, -1, 5}), -2.0f, 1e-6f);
    EXPECT_TRUE(p.GetSide({0, 2, 0}));
    EXPECT_FALSE(p.GetSide({0, 0, 0}));
    EXPECT_TRUE(p.SameSide({0, 2, 0}, {9, 3, 9}));
    ExpectVecNear(p.ClosestPointOnPlane({3, 4, 5}), {3, 1, 5});
    // Counter-clockwise points seen from above give an upward normal.
    Plane fromPoints(Vector3(0, 1, 0), Vector3(0, 1, 1), Vector3(1, 1, 0));
    // The edges from the first point are (0, 0, 1) and (1, 0, 0), and their cross product is (0,
    // 1, 0). The distance is minus the dot product of normal and point, so a plane at height 1
    // stores -1.
    ExpectVecNear(fromPoints.normal, Vec3::Up);
    EXPECT_NEAR(fromPoints.distance, -1.0f, 1e-6f);
}

TEST(Bounds, EncapsulateGrowsJustEnough) {
    // The second argument is the full size, so this box runs from -1 to 1 on each axis.
    Bounds b(Vector3(0), Vector3(2));
    b.Encapsulate(Vector3(3, 0, 0));
    ExpectVecNear(b.Min(), {-1, -1, -1});
    ExpectVecNear(b.Max(), {3, 1, 1});
    ExpectVecNear(b.center, {1, 0, 0});
    // A box of size 1 around y = 5 reaches up to 5.5 and adds nothing on the other axes.
    b.Encapsulate(Bounds(Vector3(0, 5, 0), Vector3(1)));
    ExpectVecNear(b.Max(), {3, 5.5f, 1});
    b.Encapsulate(Vector3(0));
    ExpectVecNear(b.Max(), {3, 5.5f, 1});
    // Expand adds to the whole size, not to each side: (4, 6.5, 2) becomes (6, 8.5, 4).
    b.Expand(2);
    ExpectVecNear(b.Size(), {6, 8.5f, 4});
}

TEST(Bounds, ContainsIntersectsAndDistance) {
    Bounds b = Bounds::FromMinMax(Vector3(0), Vector3(2, 4, 6));
    // Faces belong to the box, so a corner is contained, and below two boxes that only touch at x
    // = 2 intersect.
    EXPECT_TRUE(b.Contains({2, 4, 6}));
    EXPECT_TRUE(b.Contains({1, 1, 1}));
    EXPECT_FALSE(b.Contains({2.01f, 1, 1}));
    EXPECT_TRUE(b.Intersects(Bounds::FromMinMax(Vector3(2, 0, 0), Vector3(3))));
    EXPECT_FALSE(b.Intersects(Bounds::FromMinMax(Vector3(2.1f, 0, 0), Vector3(3))));
    EXPECT_TRUE(b.Intersects(Bounds::FromMinMax(Vector3(-1), Vector3(10))));
    ExpectVecNear(b.ClosestPoint({1, 1, 1}), {1, 1, 1});
    ExpectVecNear(b.ClosestPoint({5, -2, 3}), {2, 0, 3});
    // The nearest point is (2, 0, 3), so the squared distance is 3² + 2² = 13.
    EXPECT_NEAR(b.SqrDistance({5, -2, 3}), 13.0f, 1e-5f);
    EXPECT_EQ(b.SqrDistance({1, 1, 1}), 0.0f);
}

TEST(Bounds, IntersectRayTable) {
    Bounds b(Vector3(0), Vector3(2));
    // A ray starting inside hits at 0, and misses also write 0, so only the return value tells the
    // two apart. The ray at y = 2 runs parallel to the box above its top face at y = 1. The
    // diagonal one enters at (-1, -1, 0), 4√2 from its start.
    struct Case {
        Ray ray;
        bool hit;
        float distance;
    } cases[] = {
        {Ray({-5, 0, 0}, {1, 0, 0}), true, 4},
        {Ray({0, 0, 0}, {0, 1, 0}), true, 0},
        {Ray({5, 0, 0}, {1, 0, 0}), false, 0},
        {Ray({-5, 2, 0}, {1, 0, 0}), false, 0},
        {Ray({-5, -5, 0}, {1, 1, 0}), true, 4 * std::sqrt(2.0f)},
    };
    for (const Case& c : cases) {
        float distance = -1;
        EXPECT_EQ(b.IntersectRay(c.ray, distance), c.hit);
        EXPECT_NEAR(distance, c.distance, 1e-5f);
    }
}
