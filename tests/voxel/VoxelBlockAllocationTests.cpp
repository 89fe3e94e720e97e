// A thrown block's crush effect starts inactive; the block sizes it when it wakes, so its first
// burst in a running level allocates nothing. A standing figure makes its pool of crush effects
// when it starts, so its first knocked-out chunk instantiates none, and sizes its break effect, so
// breaking it allocates nothing either. Every operator new of this test
// binary is counted (VoxelGeneratorAllocationTests.cpp holds the counting operator new).
#include "VoxelTestKit.h"

#include "bench/AllocationCount.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "voxel/VoxelBlock.h"
#include "voxel/VoxelObject.h"
#include "voxel/VoxelTarget.h"

namespace {

class VoxelBlockAllocationTest : public VoxelTest {
protected:
    struct Figure {
        engine::Rigidbody* body = nullptr;
        engine::ParticleSystem* effect = nullptr;
        VoxelBlock* block = nullptr;
        VoxelGenerator* generator = nullptr;
    };
    Figure Make(const char* name) {
        Figure f;
        auto* root = engine::GameObject::Create(name);
        root->SetActive(false);
        f.body = root->AddComponent<engine::Rigidbody>();
        f.body->SetIsKinematic(true);
        auto* fx = engine::GameObject::Create("Crush", root->transform());
        fx->SetActive(false);
        f.effect = fx->AddComponent<engine::ParticleSystem>();
        f.effect->main.loop = false;
        f.effect->main.duration = 0.2f;
        f.effect->main.startLifetime = 0.3f;
        f.effect->main.maxParticles = 64;
        f.effect->emission.rateOverTime = 0.0f;
        f.effect->emission.bursts = {engine::ParticleBurst{}};
        f.effect->emission.bursts[0].count = 64.0f;
        f.block = root->AddComponent<VoxelBlock>();
        f.block->particle.Reset(f.effect);
        f.generator = Generator(name, {{0, 0, 0}, {6, 0, 0}, {12, 0, 0}}, 6, root->transform());
        root->SetActive(true);
        Frames(1);
        return f;
    }
    void Hit(const Figure& f, size_t chunk) {
        ChunkVoxel* c = Chunk(f.generator, chunk);
        f.block->ReceiveAttack(f.body, 10, {}, ColliderOf(c), CentreOf(c) + engine::Vector3(0, 1, 0));
    }
};

} // namespace

TEST_F(VoxelBlockAllocationTest, FirstCrushOfAWokenBlock_BurstsWithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    // Two other blocks crushed first: routines, physics rebuilds and the log are warm, as in a
    // running level.
    for (const char* name : {"BlockA", "BlockB"}) Hit(Make(name), 0);
    Seconds(1.0f);
    const Figure third = Make("BlockC");
    const uint64_t before = bench::Allocations();
    Hit(third, 0);
    Frames(2);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(third.effect->particleCount(), 64);
}

namespace {

class VoxelFigureAllocationTest : public VoxelTest {
protected:
    struct Figure {
        engine::Rigidbody* body = nullptr;
        VoxelObject* object = nullptr;
        VoxelGenerator* generator = nullptr;
        engine::ParticleSystem* burst = nullptr;
    };
    Figure Make(const char* name) {
        Figure f;
        auto* root = engine::GameObject::Create(name);
        root->SetActive(false);
        f.body = root->AddComponent<engine::Rigidbody>();
        f.body->SetIsKinematic(true);
        f.object = root->AddComponent<VoxelObject>();
        f.object->_crashEffectTemplate = engine::Resources::Load<engine::Prefab>("Effects/VoxelCrush");
        auto* fx = engine::GameObject::Create("Break", root->transform());
        fx->SetActive(false);
        f.burst = fx->AddComponent<engine::ParticleSystem>();
        f.burst->main.maxParticles = 48;
        f.burst->emission.rateOverTime = 0.0f;
        f.burst->emission.bursts = {engine::ParticleBurst{}};
        f.burst->emission.bursts[0].count = 48.0f;
        root->AddComponent<VoxelTarget>()->breakEffect.Reset(f.burst);
        f.generator = Generator(name, {{0, 0, 0}, {6, 0, 0}, {12, 0, 0}}, 6, root->transform());
        root->SetActive(true);
        Frames(1);
        return f;
    }
    void Hit(const Figure& f, size_t chunk) {
        ChunkVoxel* c = Chunk(f.generator, chunk);
        f.object->ReceiveAttack(f.body, 50, {}, ColliderOf(c), CentreOf(c) + engine::Vector3(0, 0, -1));
    }
    void Break(const Figure& f) {
        for (size_t chunk = 0; chunk < 3 && !f.generator->HasBroken(); ++chunk) Hit(f, chunk);
        Frames(2);
    }
};

TEST_F(VoxelFigureAllocationTest, FirstChunkKnockedOut_TakesAnEffectMadeAtStart_WithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    // Two other figures hit first: routines, physics rebuilds and the log are warm.
    for (const char* name : {"StatueA", "StatueB"}) Hit(Make(name), 0);
    Seconds(1.0f);
    const Figure third = Make("StatueC");
    EXPECT_EQ(third.object->ParticlePool()->Count(), third.object->_particlePoolCount);
    const uint64_t before = bench::Allocations();
    Hit(third, 0);
    Frames(2);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(third.generator->CurrentHP(), 2.0f);
}

TEST_F(VoxelFigureAllocationTest, BreakingAFigure_BurstsItsBreakEffectWithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    // Two other figures broken and gone first: routines, physics rebuilds, the log and the scene's
    // lists are warm.
    for (const char* name : {"StatueA", "StatueB"}) {
        const Figure earlier = Make(name);
        Break(earlier);
        earlier.body->gameObject()->SetActive(false);
    }
    Seconds(1.0f);
    const Figure third = Make("StatueC");
    const uint64_t before = bench::Allocations();
    Break(third);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_TRUE(third.generator->HasBroken());
    EXPECT_EQ(third.burst->particleCount(), 48);
}

} // namespace
