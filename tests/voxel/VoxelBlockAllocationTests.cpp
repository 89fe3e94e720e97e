// A thrown block's crush effect starts inactive; the block sizes it when it wakes, so its first
// burst in a running level allocates nothing. Every operator new of this test binary is counted
// (VoxelGeneratorAllocationTests.cpp holds the counting operator new).
#include "VoxelTestKit.h"

#include "bench/AllocationCount.h"
#include "voxel/VoxelBlock.h"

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
