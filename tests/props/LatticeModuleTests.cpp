#include "PropsTestKit.h"

#include "engine/lattice/Lattice.h"
#include "props/LatticeModule.h"

namespace {

void ExpectNear(const engine::Vector3& a, const engine::Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// A 2 × 2 × 2 lattice over a prop of size 2 at the origin, and a chain link to strike it with.
class LatticeModuleTest : public PropsTest {
protected:
    void SetUp() override {
        PropsTest::SetUp();
        auto* go = engine::GameObject::Create("Can");
        go->transform()->SetLocalScale({2, 2, 2});
        lattice = go->AddComponent<engine::Lattice>();
        module = go->AddComponent<LatticeModule>();
        module->lattice.Reset(lattice);
        link = Body("Link", {5, 5, 5});
        link->gameObject()->SetLayer(Layer("Chain"));
        stone = Body("Stone", {-5, 5, 5});
        Frames(1);
    }
    // A strike on the top front right corner region.
    FakeCollision Strike(engine::Rigidbody* by, engine::Vector3 point = {0.9f, 0.9f, 0.9f}) {
        return FakeCollision(by, ColliderOf(by), {10, 0, 0}, point);
    }
    engine::Vector3 Corner() { return lattice->GetHandleWorldPosition({1, 1, 1}); }

    engine::Lattice* lattice = nullptr;
    LatticeModule* module = nullptr;
    engine::Rigidbody* link = nullptr;
    engine::Rigidbody* stone = nullptr;
};

const engine::Vector3 REST{1, 1, 1};
// The push from the contact toward the centre, 0.5 long.
const engine::Vector3 PUSH = -glm::normalize(engine::Vector3(1)) * 0.5f;

} // namespace

TEST_F(LatticeModuleTest, ChainHit_PushesTheNearestHandleInward_OncePerCooldown) {
    module->HandleCollisionEnter(Strike(link));
    ExpectNear(Corner(), REST + PUSH);
    EXPECT_TRUE(module->IsOnCooldown());
    // Within the cool-down nothing more happens.
    Seconds(0.2f);
    module->HandleCollisionEnter(Strike(link));
    ExpectNear(Corner(), REST + PUSH);
    // After it, blows add up.
    Seconds(0.15f);
    EXPECT_FALSE(module->IsOnCooldown());
    module->HandleCollisionEnter(Strike(link));
    ExpectNear(Corner(), REST + 2.0f * PUSH);
    // Every other handle stayed put.
    ExpectNear(lattice->GetHandleOffset({0, 1, 1}), {0, 0, 0});
}

TEST_F(LatticeModuleTest, OnlyTheChainDents_AndOnlyWithinReach) {
    module->HandleCollisionEnter(Strike(stone));
    EXPECT_FALSE(module->IsOnCooldown());
    ExpectNear(Corner(), REST);

    // Squared distance from the contact to the corner is 0.03; a reach of 0.01 leaves it alone
    // but still costs the cool-down.
    module->effectiveDistance = 0.01f;
    module->HandleCollisionEnter(Strike(link));
    EXPECT_TRUE(module->IsOnCooldown());
    ExpectNear(Corner(), REST);

    // The set-offset variant replaces the dent instead of adding to it, with no cool-down.
    Seconds(0.35f);
    module->effectiveDistance = 1;
    module->MoveHandle(Strike(link));
    module->MoveHandle(Strike(link));
    EXPECT_FALSE(module->IsOnCooldown());
    ExpectNear(lattice->GetHandleOffset({1, 1, 1}), PUSH);
    module->MoveHandle(Strike(stone, {-0.9f, -0.9f, -0.9f}));
    ExpectNear(lattice->GetHandleOffset({0, 0, 0}), {0, 0, 0});
}
