/*
 * Feeds made-up collisions straight into the two reaction components and watches a particle count
 * or a scale over time. Speed decides whether a collision counts; after that the effect waits out
 * its delay, while the scaling runs for its duration and refuses further collisions meanwhile.
 */
#include "PropsTestKit.h"

#include "engine/render/ParticleSystem.h"
#include "framework/CoroutioneManager.h"
#include "props/EffectByCollision.h"
#include "props/ScaleByCollision.h"

namespace {

class CollisionReactionTest : public PropsTest {
protected:
    // The manager and the other body are created after the base set-up and get one frame to start
    // before a test sends a collision.
    void SetUp() override {
        PropsTest::SetUp();
        engine::GameObject::Create("Waits")->AddComponent<Corvane::CoroutioneManager>();
        other = engine::GameObject::Create("Other");
        Frames(1);
    }
    // Only the x velocity varies, so the speed of the contact is exactly the number passed in.
    FakeCollision Contact(float speed, engine::Vector3 point = {4, 0, 0}) {
        return FakeCollision(other, {speed, 0, 0}, point);
    }
    engine::GameObject* other = nullptr;
};

} // namespace

TEST_F(CollisionReactionTest, EffectByCollision_EmitsAfterItsDelay_OncePerQualifyingCollision) {
    auto* effect = engine::GameObject::Create("Dust")->AddComponent<engine::ParticleSystem>();
    // Stops and clears the system, so particles counted later come from the reaction alone.
    effect->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    auto* reaction = engine::GameObject::Create("Crate")->AddComponent<EffectByCollision>();
    reaction->ps.Reset(effect);
    reaction->count = 3;
    reaction->dleay = 0.25f;
    reaction->isUseCollisionPoint = true;

    // 4.9 is too slow, while 5.0 and 9.0 both count, so the limit itself is included. Each of the
    // two emits 3 particles after its own 0.25 s: none at 0.2 s, 6 at 0.3 s.
    reaction->HandleCollisionEnter(Contact(4.9f));
    reaction->HandleCollisionEnter(Contact(5.0f));
    reaction->HandleCollisionEnter(Contact(9.0f));
    Seconds(0.2f);
    EXPECT_EQ(effect->particleCount(), 0);
    Seconds(0.1f);
    EXPECT_EQ(effect->particleCount(), 6);
    // The effect has moved from its own place to the contact point.
    EXPECT_EQ(effect->transform()->Position(), engine::Vector3(4, 0, 0));
}

TEST_F(CollisionReactionTest, EffectByCollision_DestroyedDuringDelay_EmitsNothing) {
    auto* effect = engine::GameObject::Create("Dust")->AddComponent<engine::ParticleSystem>();
    effect->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    auto* crate = engine::GameObject::Create("Crate");
    auto* reaction = crate->AddComponent<EffectByCollision>();
    reaction->ps.Reset(effect);
    reaction->dleay = 0.1f;
    reaction->HandleCollisionEnter(Contact(10));
    // Ends the crate while the 0.1 s delay is still pending. The effect sits on a separate object
    // and survives, so its count can still be read afterwards.
    engine::Destroy(crate);
    Seconds(0.3f);
    EXPECT_EQ(effect->particleCount(), 0);
}

TEST_F(CollisionReactionTest, ScaleByCollision_FollowsCurve_EndsAtOne_AndBlocksWhileRunning) {
    auto* crate = engine::GameObject::Create("Crate");
    auto* visual = engine::GameObject::Create("Visual", crate->transform());
    auto* reaction = crate->AddComponent<ScaleByCollision>();
    reaction->scaleLayer.Reset(visual);
    reaction->minScale = 0.5f;
    reaction->maxScale = 1.5f;
    reaction->scaleDuration = 0.5f;

    // A speed of 4 is below the limit and must not start anything; 6 further down does.
    reaction->HandleCollisionEnter(Contact(4));
    Frames(3);
    EXPECT_FALSE(reaction->IsScaling());

    reaction->HandleCollisionEnter(Contact(6));
    Frames(3);
    ASSERT_TRUE(reaction->IsScaling());
    Seconds(0.25f);
    // About half of the 0.5 s has passed, and halfway between 0.5 and 1.5 is 1.0, hence the bounds
    // of 0.8 and 1.2.
    const float midway = visual->transform()->LocalScale().x;
    EXPECT_GT(midway, 0.8f);
    EXPECT_LT(midway, 1.2f);
    reaction->HandleCollisionEnter(Contact(20));
    Frames(3);
    EXPECT_GT(visual->transform()->LocalScale().x, midway)
        << "the running scaling goes on; a new one would start over from the low end";

    Seconds(0.4f);
    EXPECT_FALSE(reaction->IsScaling());
    // The end value is exactly 1, not the 1.5 of the maximum scale.
    EXPECT_EQ(visual->transform()->LocalScale(), engine::Vector3(1.0f));
}

TEST_F(CollisionReactionTest, ScaleByCollision_StartValues_ChangeNothingButBlockForTheDuration) {
    auto* crate = engine::GameObject::Create("Crate");
    auto* reaction = crate->AddComponent<ScaleByCollision>();
    reaction->scaleLayer.Reset(crate);
    // Nothing but the scaled object is set, so default scales and duration apply. The scale stays
    // at 1, yet the component is still busy after 0.2 s and free again after 0.35 s, give or take
    // the first two frames.
    reaction->HandleCollisionEnter(Contact(10));
    Frames(2);
    ASSERT_TRUE(reaction->IsScaling());
    Seconds(0.2f);
    EXPECT_TRUE(reaction->IsScaling());
    EXPECT_EQ(crate->transform()->LocalScale(), engine::Vector3(1.0f));
    Seconds(0.15f);
    EXPECT_FALSE(reaction->IsScaling());
}
