// A fast body that keeps meeting walls makes a predictive contact nearly every step; stepping it
// must not allocate in Bullet once the world is warm. Bullet's allocator is routed through a
// counter for this test binary from its start (before anything of Bullet's is alive).
#include "PhysicsTestKit.h"

#include <bullet/LinearMath/btAlignedAllocator.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

uint64_t bulletAllocations = 0;

void* CountedAlloc(size_t size) {
    ++bulletAllocations;
    return std::malloc(size);
}
void* CountedAlignedAlloc(size_t size, int alignment) {
    ++bulletAllocations;
    void* p = nullptr;
    const size_t align =
        alignment < static_cast<int>(sizeof(void*)) ? sizeof(void*) : static_cast<size_t>(alignment);
    return posix_memalign(&p, align, size) == 0 ? p : nullptr;
}
void Release(void* p) {
    std::free(p);
}

const bool countingInstalled = [] {
    btAlignedAllocSetCustom(&CountedAlloc, &Release);
    btAlignedAllocSetCustomAligned(&CountedAlignedAlloc, &Release);
    return true;
}();

class BulletAllocationTest : public PhysicsTest {};

TEST_F(BulletAllocationTest, FastBallBetweenWalls_StepsAllocateNothingOnceWarm) {
    ASSERT_TRUE(countingInstalled);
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
    const uint64_t before = bulletAllocations;
    bounces = 0;
    fly(120, bounces);
    const uint64_t allocations = bulletAllocations - before;
    // A crossing takes three steps, and the step before each wall makes a predictive contact.
    EXPECT_GE(bounces, 20);
    EXPECT_LT(std::abs(ball->transform()->Position().x), 1.5f);
    EXPECT_EQ(allocations, 0u);
}

} // namespace
