/*
 * Places colliders at known spots and checks what overlap, sphere cast, ray cast and closest-point
 * queries return for them. Most expected values follow from simple geometry, such as a surface
 * position minus a cast radius. Several queries run straight after the objects are created, with
 * no step between, so they also require new colliders and poses to be visible at once. The last
 * two tests change a collider's size between steps and check that triggers and rays follow the new
 * shape.
 */
#include "PhysicsTestKit.h"

#include "engine/physics/MeshCollider.h"

#include <array>
#include <cmath>

using namespace engine;

namespace {

// Adds no Rigidbody, so the sphere stays where it is put. It returns the base type, which compares
// directly with the pointers the queries give back.
Collider* StaticSphere(const Vector3& position, float radius, bool trigger = false) {
    auto* go = GameObject::Create("Sphere");
    go->transform()->SetPosition(position);
    auto* c = go->AddComponent<SphereCollider>();
    c->SetRadius(radius);
    c->SetIsTrigger(trigger);
    return c;
}

} // namespace

TEST_F(PhysicsTest, OverlapSphere_FillsAtMostTheBuffer_AndHonoursMaskAndTriggers) {
    for (int i = 0; i < 5; ++i) StaticSphere({static_cast<float>(i), 0, 0}, 0.3f);
    Collider* trigger = StaticSphere({0, 1, 0}, 0.3f, true);
    Collider* far = StaticSphere({20, 0, 0}, 0.3f);
    // Another layer than the other spheres, so that a layer mask can tell this one apart.
    far->gameObject()->SetLayer(Layers::NameToLayer("Wall"));

    std::array<Collider*, 3> small{};
    // Six colliders are in reach, the five in the row and the trigger, but the count returned is
    // what was written, not what was found. The far sphere is 18 away and out of reach.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({2, 0, 0}, 10, small), 3);
    for (Collider* c : small) EXPECT_NE(c, nullptr);

    std::array<Collider*, 16> big{};
    // Radius 30 takes in the far sphere too: 5 in the row + 1 trigger + 1 far = 7.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({2, 0, 0}, 30, big), 7);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({2, 0, 0}, 30, big, Physics::ALL_LAYERS,
                                             QueryTriggerInteraction::Ignore),
              6);
    // Also 6, but for another reason than above: the trigger is back and the sphere on the Wall
    // layer is masked out.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({2, 0, 0}, 30, big, 1u << 0), 6);
    // The nearest other sphere has its surface 0.7 away, beyond the query radius of 0.1, so the
    // trigger is the sole result and lands in slot 0.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 1, 0}, 0.1f, big), 1);
    EXPECT_EQ(big[0], trigger);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({10, 10, 10}, 1, big), 0);
}

TEST_F(PhysicsTest, SphereCast_SkipsCollidersItStartsInside) {
    auto* start = GameObject::Create("Start");
    // The box reaches 1 unit from the origin on each side, so the cast sphere of radius 0.5 begins
    // wholly within it.
    start->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
    Collider* target = StaticSphere({0, 0, 5}, 0.5f);

    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit, 10));
    EXPECT_EQ(hit.collider, target);
    // Distance is how far the sphere's centre travels: 5 - 0.5 (target) - 0.5 (cast sphere) = 4.
    // The contact point lies on the target's surface at z = 4.5.
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    EXPECT_NEAR(hit.point.z, 4.5f, 0.02f);

    // Backwards there is just the starting box, which is skipped. Forwards with length 3 the cast
    // ends before the 4 units it needs.
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, -1}, hit, 10));
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit, 3));
}

TEST_F(PhysicsTest, Raycast_FindsNearestAndReportsBody) {
    Ground();
    Rigidbody* box = Box({0, 3, 0});
    box->SetIsKinematic(true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    // The box top is at 3.5, and 10 - 3.5 = 6.5.
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
    EXPECT_EQ(hit.rigidbody, box);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    // At x = 2 the ray passes the box, which ends at x = 0.5, and reaches the ground. The ground
    // has a collider but no Rigidbody, so the hit reports a null body.
    ASSERT_TRUE(Physics::Raycast({2, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_FALSE(Physics::Raycast({2, 10, 0}, {0, -1, 0}, hit, 5));
    // The mask holds bit 3 alone, which matches neither the box nor the ground.
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, 1u << 3));
}

TEST_F(PhysicsTest, Collider_ClosestPointAndBounds) {
    auto* go = GameObject::Create("Box");
    go->transform()->SetPosition({1, 0, 0});
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize({2, 2, 2});
    // The box covers x from 0 to 2 and y from -1 to 1, so x is clamped to 2 while y = 0.5 is kept.
    EXPECT_NEAR(box->ClosestPoint({5, 0.5f, 0}).x, 2.0f, 1e-4f);
    EXPECT_NEAR(box->ClosestPoint({5, 0.5f, 0}).y, 0.5f, 1e-4f);
    // A point already inside comes back unchanged instead of being pushed to the surface.
    EXPECT_EQ(box->ClosestPoint({1.5f, 0, 0}), Vector3(1.5f, 0, 0));
    Bounds b = box->GetBounds();
    EXPECT_NEAR(b.Min().x, 0.0f, 1e-3f);
    EXPECT_NEAR(b.Max().x, 2.0f, 1e-3f);

    auto* ball = StaticSphere({0, 5, 0}, 1.0f);
    Vector3 p = ball->ClosestPoint({0, 8, 0});
    EXPECT_NEAR(p.y, 6.0f, 1e-4f);
}

TEST_F(PhysicsTest, SphereRadius_GrowsAtRunTime_ReachingMoreColliders) {
    auto* wave = GameObject::Create("Wave");
    auto* sphere = wave->AddComponent<SphereCollider>();
    sphere->SetIsTrigger(true);
    sphere->SetRadius(0.5f);
    auto* waveLog = wave->AddComponent<Recorder>();
    auto* body = wave->AddComponent<Rigidbody>();
    body->SetIsKinematic(true);
    Rigidbody* target = Box({3, 0, 0});
    // Without gravity the target keeps its distance, so the growing radius alone decides when they
    // meet.
    target->SetUseGravity(false);
    Steps(3);
    EXPECT_EQ(waveLog->triggerEnters, 0);
    // The target's near face is at x = 2.5, which the radius reaches on the fourth growth (0.5 + 4
    // * 0.5). The remaining growths keep overlapping it and must not count as new enters.
    for (int i = 0; i < 10; ++i) {
        sphere->SetRadius(sphere->Radius() + 0.5f);
        Steps(1);
    }
    EXPECT_EQ(waveLog->triggerEnters, 1);
    EXPECT_EQ(waveLog->lastOther, target->GetComponent<Collider>());
}

namespace {
// The ground height a ray straight down at (x, z) finds, or NaN when it finds nothing.
float HeightAt(float x, float z) {
    // NaN marks a miss because 0 is a valid height. It also makes a near comparison fail when a
    // hit was expected.
    RaycastHit hit;
    return Physics::Raycast({x, 20, z}, {0, -1, 0}, hit) ? hit.point.y : NAN;
}
} // namespace

// A hull that changes size step by step (a figure growing in from nothing, a mirrored one, one on a
// body) has the extent of its scale at every step, whether it was rebuilt or rescaled.
TEST_F(PhysicsTest, ConvexHull_ScaledStepByStep_HasTheExtentOfEachScale) {
    // The scale runs from one vector to the other in ten equal parts, both ends included.
    struct Row {
        const char* name;
        bool onBody;
        Vector3 from;
        Vector3 to;
    };
    for (const Row& row :
         {Row{"GrowsFromNothing", false, {0, 0, 0}, {3, 2, 1}}, Row{"Shrinks", false, {3, 2, 1}, {1, 1, 1}},
          Row{"Mirrored", false, {-1, 1, 1}, {-3, 2, 1}},
          Row{"OnAKinematicBody", true, {0.5f, 0.5f, 1}, {3, 2, 1}}}) {
        SCOPED_TRACE(row.name);
        auto* go = GameObject::Create("Hull");
        auto* mesh = go->AddComponent<MeshCollider>();
        std::vector<Vector3> corners;
        // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 gives (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            corners.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
        mesh->SetVertices(corners);
        if (row.onBody) go->AddComponent<Rigidbody>()->SetIsKinematic(true);
        for (int i = 0; i <= 10; ++i) {
            const Vector3 scale = row.from + (row.to - row.from) * (static_cast<float>(i) / 10.0f);
            go->transform()->SetLocalScale(scale);
            Steps(1);
            // A mirrored hull has a negative x scale but still a positive width.
            const float halfWidth = std::fabs(scale.x) * 0.5f;
            // The side rays are offset by 0.04, so a hull narrower than this has no room for them.
            // The step has still run, so the hull does pass through scale zero.
            if (halfWidth < 0.05f) continue;
            SCOPED_TRACE(i);
            // The top at the middle and just inside the side, nothing just outside it.
            EXPECT_NEAR(HeightAt(0, 0), scale.y * 0.5f, 0.02f);
            EXPECT_NEAR(HeightAt(halfWidth - 0.04f, 0), scale.y * 0.5f, 0.02f);
            EXPECT_TRUE(std::isnan(HeightAt(halfWidth + 0.04f, 0)));
        }
        // The next row's hull stands in the same place, so this one has to be gone before its
        // heights are measured.
        Destroy(go);
        Steps(1);
    }
}
