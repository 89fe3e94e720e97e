/*
 * Throws a VoxelBlock on simulated time and checks when its completion callback runs, once or not
 * at all, and which chunks show at that moment. Make builds a block whose three cells fall in
 * three chunks, Shoot throws it with a callback that records into the fixture, and Hit smashes one
 * chunk. The tests then step frames or seconds and read those records, so Make has to run before
 * Shoot or Hit.
 */
#include "VoxelTestKit.h"

#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/tween/Sequence.h"
#include "voxel/VoxelBlock.h"

namespace {

class VoxelBlockTest : public VoxelTest {
protected:
    // The throw flies to this camera, so it has to exist before a block is shot; the arrival test
    // expects the block to end at the same (0, 8, -10).
    void SetUp() override {
        VoxelTest::SetUp();
        auto* cam = engine::GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition(engine::Vector3(0, 8, -10));
        cam->AddComponent<engine::Camera>();
    }
    void Make(bool withParticle = true) {
        root = engine::GameObject::Create("Block");
        // Inactive until everything is attached, so the block wakes with its particle and its
        // chunks already in place.
        root->SetActive(false);
        body = root->AddComponent<engine::Rigidbody>();
        body->SetIsKinematic(true);
        if (withParticle) {
            auto* fx = engine::GameObject::Create("Crush", root->transform());
            fx->SetActive(false);
            effect = fx->AddComponent<engine::ParticleSystem>();
            effect->main.loop = false;
            // 0.2 s of emission and 0.3 s of particle life end within 0.5 s, so the one-second
            // waits below outlast the effect.
            effect->main.duration = 0.2f;
            effect->main.startLifetime = 0.3f;
            effect->main.maxParticles = 8;
            effect->emission.rateOverTime = 0.0f;
            effect->emission.bursts = {engine::ParticleBurst{}};
            effect->emission.bursts[0].count = 8.0f;
        }
        block = root->AddComponent<VoxelBlock>();
        // The field is passed as it stands: before Make(false) the caller has to clear effect, or
        // the new block gets the pointer left by an earlier Make.
        block->particle.Reset(effect);
        generator = Generator("Figure", {{0, 0, 0}, {6, 0, 0}, {12, 0, 0}}, 6, root->transform());
        root->SetActive(true);
        Frames(1);
    }
    // The default damage of 10 is exactly the least that smashes a chunk; 9.9 is ignored.
    void Hit(size_t chunk, float damage = 10) {
        ChunkVoxel* c = Chunk(generator, chunk);
        block->ReceiveAttack(body, damage, {}, ColliderOf(c), CentreOf(c) + engine::Vector3(0, 1, 0));
    }
    // The chunks are counted inside the callback because the order matters: they must be showing
    // already when the throw completes. A count still at -1 means that the callback never ran.
    void Shoot() {
        block->Shoot([this](VoxelBlock& thrown) {
            EXPECT_EQ(&thrown, block);
            ++completions;
            chunksShownAtCompletion = ActiveChunks(generator);
        });
    }

    engine::GameObject* root = nullptr;
    engine::Rigidbody* body = nullptr;
    engine::ParticleSystem* effect = nullptr;
    VoxelBlock* block = nullptr;
    VoxelGenerator* generator = nullptr;
    int completions = 0;
    int chunksShownAtCompletion = -1;
};

} // namespace

TEST_F(VoxelBlockTest, Arrival_ReachesTheCameraAndShowsEveryChunkBeforeCompleting) {
    Make();
    // One chunk is hidden first, so a count of 3 at completion shows that the throw brought it
    // back.
    Chunk(generator, 1)->gameObject()->SetActive(false);
    Shoot();
    const float duration = block->MoveSequence()->Duration();
    EXPECT_GE(duration, 3.0f);
    EXPECT_LE(duration, 6.0f);
    // The duration is a whole number of seconds from 3 to 6; the later waits of 6 s and more rely
    // on that upper bound.
    EXPECT_EQ(duration, float(int(duration)));
    Seconds(duration + 0.1f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(chunksShownAtCompletion, 3);
    EXPECT_NEAR(glm::length(root->transform()->Position() - engine::Vector3(0, 8, -10)), 0.0f, 1e-3f);
    // Nothing left to finish.
    block->Hide();
    EXPECT_EQ(completions, 1);
}

TEST_F(VoxelBlockTest, Threshold_TenSmashes_BelowIsIgnored) {
    Make();
    Shoot();
    Hit(0, 9.9f);
    Frames(1);
    EXPECT_EQ(ActiveChunks(generator), 3);
    Hit(0, 10);
    EXPECT_EQ(ActiveChunks(generator), 2);
    // Hit points go by chunks, not by damage: three at the start, and a smash of 10 takes one.
    EXPECT_EQ(generator->CurrentHP(), 2.0f);
}

TEST_F(VoxelBlockTest, SmashedTwiceInOneFlight_EndsTheThrowOnce) {
    Make();
    Shoot();
    Hit(0);
    Hit(1);
    EXPECT_EQ(ActiveChunks(generator), 1);
    EXPECT_EQ(generator->CurrentHP(), 1.0f);
    // Both effects end; the first Hide completes the throw, the second finds none.
    Seconds(1.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(chunksShownAtCompletion, 3);
    EXPECT_EQ(block->MoveSequence(), nullptr);
    EXPECT_FALSE(effect->gameObject()->ActiveSelf());
    // As long as the longest flight, so a move left running would reach its end here and raise the
    // count to 2.
    Seconds(6.0f);
    EXPECT_EQ(completions, 1);
}

TEST_F(VoxelBlockTest, CrushEffect_RecolouredOnTheNextFrame_WithoutParticleTheThrowStillEnds) {
    Make();
    Shoot();
    Hit(2);
    EXPECT_TRUE(effect->gameObject()->ActiveSelf());
    // The effect is switched on within the hit itself, but its particles have the new colour only
    // after another frame.
    Frames(1);
    std::vector<engine::Particle> particles;
    ASSERT_GT(effect->GetParticles(particles), 0);
    for (const engine::Particle& p : particles) EXPECT_EQ(p.startColor, (engine::Color32{1, 0, 0, 255}));
    engine::DestroyImmediate(root);
    completions = 0;

    // The old effect died with its root, so the pointer must not reach the next block.
    effect = nullptr;
    Make(false);
    Shoot();
    Hit(0);
    // With no effect to wait for, the smash ends the throw by the next frame.
    Frames(1);
    EXPECT_EQ(completions, 1);
}

TEST_F(VoxelBlockTest, DestroyedMidThrow_TheThrowIsKilledWithoutCompleting) {
    Make();
    Shoot();
    // A weak pointer, so the test does not keep the sequence alive; it may be gone or merely
    // inactive after the block dies.
    std::weak_ptr<engine::Sequence> sequence = block->MoveSequence();
    Seconds(1.0f);
    engine::Destroy(root);
    Frames(1);
    if (auto s = sequence.lock()) {
        EXPECT_FALSE(s->IsActive());
    }
    Seconds(7.0f);
    EXPECT_EQ(completions, 0);
}

TEST_F(VoxelBlockTest, OwnerDestroyedMidThrow_TheThrowIsKilledWithoutCompleting) {
    Make();
    auto* owner = engine::GameObject::Create("Boss");
    block->Shoot([this](VoxelBlock&) { ++completions; }, engine::Handle<engine::GameObject>(owner));
    Seconds(1.0f);
    engine::Destroy(owner);
    Seconds(7.0f);
    EXPECT_EQ(completions, 0);
    // A killed throw stays readable through MoveSequence, unlike one ended by a smash, which
    // leaves it null.
    EXPECT_FALSE(block->MoveSequence()->IsActive());
    // The block itself lives on and can be thrown again.
    Shoot();
    Seconds(6.5f);
    EXPECT_EQ(completions, 1);
}

TEST_F(VoxelBlockTest, BrokenBlock_HidesEveryChunkUntilTheThrowEnds) {
    Make();
    // The first hit leaves 2 of 3, about 0.67, which is not below the rate; only the second breaks
    // the block.
    generator->breakVoxelRate = 0.5f;
    Shoot();
    Hit(0);
    Hit(1);
    // 1 of 3 left is below 0.5: broken, all hidden.
    EXPECT_EQ(ActiveChunks(generator), 0);
    Seconds(1.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(ActiveChunks(generator), 3);
}
