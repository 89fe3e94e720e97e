/*
 * Checks how a VoxelObject with a VoxelTarget reacts to attacks: which hits knock out a chunk,
 * what they cost in hit points, how pooled crush effects play, and when the figure breaks and
 * completes. The fixture assembles the figure while it is inactive, wakes it and steps one frame.
 * Tests then send hits and read back hit points, chunk visibility, live particle systems and the
 * completion count. Hits act at once, so later frames are stepped only where particles, time or
 * destruction must advance.
 */
#include "VoxelTestKit.h"

#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/ParticleSystem.h"
#include "voxel/VoxelObject.h"
#include "voxel/VoxelTarget.h"

namespace {

class VoxelObjectTest : public VoxelTest {
protected:
    // A figure standing in the level: body and receiver on the root, the generator below it.
    void Make(const std::vector<Cell>& cells, int poolCount = 5) {
        root = engine::GameObject::Create("Statue");
        // Kept inactive until the fields below are set, so the components wake with effect
        // template, pool size and voxel data in place.
        root->SetActive(false);
        body = root->AddComponent<engine::Rigidbody>();
        object = root->AddComponent<VoxelObject>();
        object->_crashEffectTemplate = engine::Resources::Load<engine::Prefab>("Effects/VoxelCrush");
        object->_particlePoolCount = poolCount;
        target = root->AddComponent<VoxelTarget>();
        target->OnComplete().AddListener([this] { ++completions; });
        generator = Generator("Figure", cells, 6, root->transform());
        root->SetActive(true);
        Frames(1);
    }
    // One chunk per cell: cells six apart.
    static std::vector<Cell> Row(int count) {
        // Make builds with a chunk size of 6, so x = 0, 6, 12 fall into three separate chunks and
        // Row(3) starts with 3 hit points.
        std::vector<Cell> cells;
        for (int i = 0; i < count; ++i) cells.push_back({i * 6, 0, 0});
        return cells;
    }
    // The default point lies one unit from the chunk centre along -z. A point has to be given,
    // because a hit without one knocks nothing out.
    void Hit(ChunkVoxel* chunk, float damage = 50, std::optional<engine::Vector3> at = std::nullopt) {
        object->ReceiveAttack(body, damage, {}, ColliderOf(chunk),
                              at ? at : CentreOf(chunk) + engine::Vector3(0, 0, -1));
    }
    int PlayingEffects() const {
        int n = 0;
        for (engine::ParticleSystem* e : root->GetComponentsInChildren<engine::ParticleSystem>())
            n += e->IsAlive();
        return n;
    }

    engine::GameObject* root = nullptr;
    engine::Rigidbody* body = nullptr;
    VoxelObject* object = nullptr;
    VoxelTarget* target = nullptr;
    VoxelGenerator* generator = nullptr;
    int completions = 0;
};

} // namespace

TEST_F(VoxelObjectTest, HitsThatFailSelection_LeaveTheFigureUntouched) {
    Make(Row(3));
    ChunkVoxel* chunk = Chunk(generator, 0);
    struct Case {
        const char* name;
        float damage;
        bool withPosition;
        bool knocked;
        bool hiddenAfter;
    };
    // The rows run in order on the same chunk and build on each other. Hit points start at 3 and
    // read 3, 3, 2, 2 after the rows; the last row needs the third to have hidden the chunk.
    const Case cases[] = {
        {"49.9 is below the threshold", 49.9f, true, false, false},
        {"no hit position (trigger, blast)", 1000, false, false, false},
        {"50 knocks the chunk out", 50, true, true, true},
        {"the chunk is already hidden", 1000, true, false, true},
    };
    float hp = generator->CurrentHP();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withPosition)
            Hit(chunk, c.damage);
        else
            object->ReceiveAttack(body, c.damage, {}, ColliderOf(chunk), std::nullopt);
        // A knock-out costs one hit point, not the damage amount: 50 takes hp from 3 to 2.
        if (c.knocked) hp -= 1;
        EXPECT_EQ(generator->CurrentHP(), hp);
        EXPECT_EQ(chunk->gameObject()->ActiveSelf(), !c.hiddenAfter);
    }
    EXPECT_FALSE(chunk->gameObject()->ActiveSelf());
    EXPECT_EQ(ActiveChunks(generator), 2);
    // A collider that is no chunk, and no collider at all.
    auto* other = engine::GameObject::Create("Wall")->AddComponent<engine::MeshCollider>();
    // Damage and position would both pass here, so the collider alone must cause the rejection.
    object->ReceiveAttack(body, 1000, {}, other, engine::Vector3(0.0f));
    object->ReceiveAttack(body, 1000, {}, nullptr, engine::Vector3(0.0f));
    EXPECT_EQ(generator->CurrentHP(), hp);
}

TEST_F(VoxelObjectTest, DamagesTheGeneratorThatOwnsTheStruckChunk) {
    Make(Row(3));
    // A second figure under the same body: its chunks must cost its own hit points.
    VoxelGenerator* second = Generator("Arm", Row(4), 6, root->transform());
    Hit(Chunk(second, 2));
    // Both read 3 but from different starts: the arm falls from 4 to 3 while the first figure
    // keeps its 3.
    EXPECT_EQ(second->CurrentHP(), 3.0f);
    EXPECT_EQ(generator->CurrentHP(), 3.0f);
}

TEST_F(VoxelObjectTest, SixChunksInOneInstant_FiveEffectsPlay_EveryChunkCosts) {
    Make(Row(10));
    for (size_t i = 0; i < 6; ++i) Hit(Chunk(generator, i));
    // 10 - 6 = 4: the sixth hit finds all five effects on loan and plays none, yet it still costs
    // a point.
    EXPECT_EQ(generator->CurrentHP(), 4.0f);
    EXPECT_EQ(object->ParticlePool()->Count(), 5);
    EXPECT_EQ(PlayingEffects(), 5);
    // Once they have played out the effects go back to the pool and are reused, never added to.
    Seconds(2.5f);
    EXPECT_EQ(PlayingEffects(), 0);
    for (engine::ParticleSystem* e : root->GetComponentsInChildren<engine::ParticleSystem>(true))
        EXPECT_FALSE(e->gameObject()->ActiveSelf());
    Hit(Chunk(generator, 6));
    EXPECT_EQ(object->ParticlePool()->Count(), 5);
    EXPECT_EQ(PlayingEffects(), 1);
}

TEST_F(VoxelObjectTest, CrushEffect_PlaysAtTheChunkAlongTheHit_InTheChunksColoursAlternately) {
    // All three cells fit in one six-wide chunk. Colour index n reads back as red n, since palette
    // entry n - 1 holds red n, so indices 2 and 4 give reds 2 and 4.
    Make({{0, 0, 0, 2}, {1, 0, 0, 4}, {0, 1, 0, 2}});
    ChunkVoxel* chunk = Chunk(generator, 0);
    const engine::Vector3 centre = CentreOf(chunk);
    Hit(chunk, 50, centre + engine::Vector3(3, 0, 0));
    auto* effect = root->GetComponentInChildren<engine::ParticleSystem>();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->main.maxParticles, 10);
    EXPECT_EQ(effect->emission.GetBurst(0).count.min, 10.0f);
    EXPECT_NEAR(glm::length(effect->transform()->Position() - centre), 0.0f, 1e-4f);
    // The hit lies 3 units along +x from the centre and the effect faces that way: (3, 0, 0)
    // normalised is (1, 0, 0).
    EXPECT_NEAR(glm::dot(effect->transform()->Forward(), engine::Vector3(1, 0, 0)), 1.0f, 1e-4f);
    Frames(1);
    std::vector<engine::Particle> particles;
    // Four particles are enough to see the 2, 4 pair twice. Colour 2 fills two of the three cells
    // but still gets only every other particle, so voxel counts do not weight the pattern.
    ASSERT_GE(effect->GetParticles(particles), 4);
    for (size_t i = 0; i < particles.size(); ++i)
        EXPECT_EQ(particles[i].startColor.r, i % 2 == 0 ? 2 : 4) << i;
}

TEST_F(VoxelObjectTest, BreaksBelowTheRate_HidingEveryChunk_AndCountsOnce) {
    Make(Row(10));
    for (size_t i = 0; i < 8; ++i) Hit(Chunk(generator, i));
    // 2 of 10 left: not below 0.2 yet.
    EXPECT_EQ(ActiveChunks(generator), 2);
    EXPECT_EQ(completions, 0);
    // The ninth knock-out leaves 1 of 10, or 0.1, which is under 0.2, so the break hides the last
    // chunk as well.
    Hit(Chunk(generator, 8));
    EXPECT_EQ(ActiveChunks(generator), 0);
    EXPECT_EQ(completions, 1);
    target->LeaveLevel();
    EXPECT_EQ(completions, 1);
}

TEST_F(VoxelObjectTest, Break_BurstsWhereTheFigureStood_InTheFiguresColours) {
    // Assembled by hand rather than through Make, because the break effect has to be attached
    // before the root wakes.
    root = engine::GameObject::Create("Statue");
    root->SetActive(false);
    auto* fx = engine::GameObject::Create("Break", root->transform());
    fx->SetActive(false);
    auto* burst = fx->AddComponent<engine::ParticleSystem>();
    burst->main.loop = false;
    burst->main.maxParticles = 8;
    burst->emission.rateOverTime = 0.0f;
    burst->emission.bursts = {engine::ParticleBurst{}};
    burst->emission.bursts[0].count = 8.0f;
    body = root->AddComponent<engine::Rigidbody>();
    object = root->AddComponent<VoxelObject>();
    target = root->AddComponent<VoxelTarget>();
    target->breakEffect.Reset(burst);
    generator = Generator("Figure", {{0, 0, 0, 2}, {6, 0, 0, 4}}, 6, root->transform());
    root->SetActive(true);
    Frames(1);
    Hit(Chunk(generator, 0));
    // One of two chunks left is 0.5, so nothing breaks yet; the second hit leaves 0 and triggers
    // the break.
    EXPECT_FALSE(fx->ActiveSelf());
    Hit(Chunk(generator, 1));
    ASSERT_TRUE(fx->ActiveSelf());
    // Cells at x = 0 and 6 span 0 to 7, so the centre is 3.5. The first chunk was hidden before
    // the break, so the position has to come from the whole figure and not from what was still
    // showing.
    EXPECT_NEAR(glm::length(fx->transform()->Position() - engine::Vector3(3.5f, 0.5f, 0.5f)), 0.0f, 1e-4f);
    Frames(1);
    std::vector<engine::Particle> particles;
    ASSERT_EQ(burst->GetParticles(particles), 8);
    for (size_t i = 0; i < particles.size(); ++i)
        EXPECT_EQ(particles[i].startColor.r, i % 2 == 0 ? 2 : 4) << i;
}

TEST_F(VoxelObjectTest, FigureKnockedOffTheField_CountsAsAchieved) {
    Make(Row(3));
    target->LeaveLevel();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(target->IsAchieved());
}

TEST_F(VoxelObjectTest, Destroyed_DisposesItsPoolWithEveryEffect) {
    Make(Row(3));
    Hit(Chunk(generator, 0));
    Hit(Chunk(generator, 1));
    // Two effects on loan, three idle: the whole pool was made when the figure started.
    ASSERT_EQ(root->GetComponentsInChildren<engine::ParticleSystem>(true).size(), 5u);
    engine::Destroy(root);
    // Frames pass before the count so that a deferred Destroy has taken effect; the search then
    // covers the whole scene, inactive objects included.
    Frames(2);
    EXPECT_EQ(scene.FindObjectsOfType<engine::ParticleSystem>(true).size(), 0u);
}
