// Bullet allocates through the engine's free lists (BulletMemory): once a world is warm, neither its
// steps nor a pooled rig switched off and on again take a block from the heap.
#include "PhysicsTestKit.h"

#include "engine/physics/BulletMemory.h"
#include "engine/physics/HingeJoint.h"

#include <cmath>
#include <cstdint>

namespace {

class BulletAllocationTest : public PhysicsTest {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "every block goes to the heap under the address sanitizer";
#endif
        PhysicsTest::SetUp();
        ASSERT_TRUE(engine::BulletMemory::Installed());
    }
};

TEST_F(BulletAllocationTest, FastBallBetweenWalls_StepsAllocateNothingOnceWarm) {
    for (float x : {-1.5f, 1.5f}) {
        auto* wall = engine::GameObject::Create("Wall");
        wall->transform()->SetPosition({x, 0, 0});
        auto* box = wall->AddComponent<engine::BoxCollider>();
        box->SetSize({0.1f, 4, 4});
        box->SetBounciness(1);
    }
    engine::Rigidbody* ball = Ball({0, 0, 0}, 0.1f);
    ball->SetUseGravity(false);
    ball->SetCollisionDetectionMode(engine::CollisionDetectionMode::Continuous);
    ball->GetComponent<engine::SphereCollider>()->SetBounciness(1);
    // Kept at speed: each bounce only turns it round.
    auto fly = [&](int steps, int& bounces) {
        for (int i = 0; i < steps; ++i) {
            const float vx = ball->Velocity().x;
            ball->SetVelocity({vx < 0 ? -60.0f : 60.0f, 0, 0});
            Steps(1);
            if ((ball->Velocity().x < 0) != (vx < 0)) ++bounces;
        }
    };
    int bounces = 0;
    ball->SetVelocity({60, 0, 0});
    fly(60, bounces);
    const uint64_t before = engine::BulletMemory::HeapAllocations();
    bounces = 0;
    fly(120, bounces);
    const uint64_t allocations = engine::BulletMemory::HeapAllocations() - before;
    // A crossing takes three steps, and the step before each wall makes a predictive contact.
    EXPECT_GE(bounces, 20);
    EXPECT_LT(std::abs(ball->transform()->Position().x), 1.5f);
    EXPECT_EQ(allocations, 0u);
}

// A slash rig's way: a body of many box colliders (a compound longer than the narrow size classes)
// hinged to a second body, dropped on the ground, switched off and on again round after round.
// Each round Bullet makes the proxies, pairs, compound children and the constraint anew.
TEST_F(BulletAllocationTest, PooledRigOffAndOnAgain_AllocatesNothingOnceWarm) {
    Ground();
    auto* rig = engine::GameObject::Create("Rig");
    rig->transform()->SetPosition({0, 2, 0});
    auto* torso = rig->AddComponent<engine::Rigidbody>();
    constexpr int PARTS = 60;
    for (int i = 0; i < PARTS; ++i) {
        auto* part = engine::GameObject::Create("Part", rig->transform());
        part->transform()->SetLocalPosition(
            {0.2f * static_cast<float>(i % 10) - 1.0f, 0.2f * float(i / 10), 0});
        part->AddComponent<engine::BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
    }
    auto* arm = engine::GameObject::Create("Arm", rig->transform());
    arm->transform()->SetLocalPosition({1.5f, 0, 0});
    arm->AddComponent<engine::BoxCollider>()->SetSize({0.8f, 0.2f, 0.2f});
    arm->AddComponent<engine::Rigidbody>();
    auto* hinge = arm->AddComponent<engine::HingeJoint>();
    hinge->SetConnectedBody(torso);
    auto round = [&] {
        rig->SetActive(true);
        rig->transform()->SetPosition({0, 2, 0});
        Steps(40);
        rig->SetActive(false);
        Steps(2);
    };
    for (int i = 0; i < 3; ++i) round();
    const uint64_t heapBefore = engine::BulletMemory::HeapAllocations();
    const uint64_t requestsBefore = engine::BulletMemory::Requests();
    for (int i = 0; i < 5; ++i) round();
    EXPECT_GT(engine::BulletMemory::Requests() - requestsBefore, 5u * PARTS)
        << "the rounds make Bullet objects";
    EXPECT_EQ(engine::BulletMemory::HeapAllocations() - heapBefore, 0u);
    rig->SetActive(true);
    Steps(40);
    EXPECT_LT(torso->transform()->Position().y, 1.5f) << "the rig fell onto the ground";
}

} // namespace
