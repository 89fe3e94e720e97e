// A collision with more contact points than any before, in a world with more touching pairs than
// any step before, reaches the callbacks without allocating: the contact lists have their room
// from the start. More bodies, colliders and joints put away at once than ever before allocate
// nothing either: their spare lists have room for all of them, and a rig switched on for the first
// time finds records kept for it as its level started. Bullet's own blocks are counted apart
// (BulletMemory). Counting replaces the global operator new for this test binary (not under the address
// sanitizer, which keeps its own).
#include "PhysicsTestKit.h"

#include "engine/physics/BulletMemory.h"
#include "engine/physics/HingeJoint.h"

#include <cstdint>

#include "bench/CountingNew.h"

namespace {

class ContactAllocationTest : public PhysicsTest {
protected:
    void SetUp() override {
        if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
        PhysicsTest::SetUp();
    }
    // Allocations of the steps that are not Bullet's blocks.
    uint64_t OwnAllocations(int steps) {
        const uint64_t before = bench::Allocations();
        const uint64_t bulletBefore = engine::BulletMemory::HeapAllocations();
        Steps(steps);
        return (bench::Allocations() - before) - (engine::BulletMemory::HeapAllocations() - bulletBefore);
    }
};

TEST_F(ContactAllocationTest, FlatBoxLandingAfterABall_MorePointsAndPairsThanBefore_AllocatesNothing) {
    Ground();
    engine::Rigidbody* ball = Ball({0, 0.6f, 0}, 0.5f);
    Recorder* ballSeen = ball->gameObject()->AddComponent<Recorder>();
    // Boxes well apart, falling flat from higher up.
    Recorder* boxesSeen[3];
    for (int i = 0; i < 3; ++i)
        boxesSeen[i] = Box({3.0f * float(i + 1), 3.0f, 0})->gameObject()->AddComponent<Recorder>();
    Steps(12);
    ASSERT_EQ(ballSeen->enters, 1);
    ASSERT_EQ(boxesSeen[0]->enters, 0);
    EXPECT_EQ(OwnAllocations(60), 0u);
    for (Recorder* seen : boxesSeen) EXPECT_EQ(seen->enters, 1);
    EXPECT_GT(boxesSeen[0]->stays, 0);
}

// A rig of many parts hinged together, put away for the first time.
TEST_F(ContactAllocationTest, RigPutAwayAtOnce_MoreRecordsSpareThanEver_AllocatesNothing) {
    Ground();
    auto* rig = engine::GameObject::Create("Rig");
    rig->transform()->SetPosition({0, 2, 0});
    engine::Rigidbody* previous = rig->AddComponent<engine::Rigidbody>();
    rig->AddComponent<engine::BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
    constexpr int LINKS = 24;
    for (int i = 1; i < LINKS; ++i) {
        auto* link = engine::GameObject::Create("Link", rig->transform());
        link->transform()->SetLocalPosition({0.25f * float(i), 0, 0});
        link->AddComponent<engine::BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
        engine::Rigidbody* body = link->AddComponent<engine::Rigidbody>();
        link->AddComponent<engine::HingeJoint>()->SetConnectedBody(previous);
        previous = body;
    }
    Steps(10);
    const uint64_t before = bench::Allocations();
    const uint64_t bulletBefore = engine::BulletMemory::HeapAllocations();
    rig->SetActive(false);
    Steps(2);
    EXPECT_EQ((bench::Allocations() - before) - (engine::BulletMemory::HeapAllocations() - bulletBefore), 0u);
    EXPECT_EQ(engine::Physics::OverlapSphere({3, 2, 0}, 1.5f).size(), 0u) << "the rig left the world";
}

// A pooled rig that was made inactive as the level loaded and is switched on mid-level.
TEST_F(ContactAllocationTest, RigSwitchedOnForTheFirstTime_AfterRoomWasKept_AllocatesNothing) {
    Ground();
    constexpr int LINKS = 24;
    // A tree as large switched on before, without physics: the scene's activation and start lists
    // have room for the rig's.
    auto* earlier = engine::GameObject::Create("Earlier");
    earlier->SetActive(false);
    for (int i = 0; i < LINKS; ++i) {
        auto* part = engine::GameObject::Create("Part", earlier->transform());
        for (int k = 0; k < 3; ++k) part->AddComponent<Recorder>();
    }
    earlier->SetActive(true);
    auto* rig = engine::GameObject::Create("Rig");
    rig->SetActive(false);
    engine::Rigidbody* previous = nullptr;
    for (int i = 0; i < LINKS; ++i) {
        auto* link = engine::GameObject::Create("Link", rig->transform());
        link->transform()->SetLocalPosition({0.25f * float(i), 2, 0});
        link->AddComponent<engine::BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
        engine::Rigidbody* body = link->AddComponent<engine::Rigidbody>();
        if (previous) link->AddComponent<engine::HingeJoint>()->SetConnectedBody(previous);
        previous = body;
    }
    Steps(2);
    engine::PhysicsWorld* world = engine::PhysicsWorld::Get(&scene);
    const int grounded = world->BodyCount();
    world->KeepRoomForInactive(scene);
    const uint64_t before = bench::Allocations();
    const uint64_t bulletBefore = engine::BulletMemory::HeapAllocations();
    rig->SetActive(true);
    Steps(2);
    EXPECT_EQ((bench::Allocations() - before) - (engine::BulletMemory::HeapAllocations() - bulletBefore), 0u);
    EXPECT_EQ(world->BodyCount(), grounded + LINKS);
}

} // namespace
