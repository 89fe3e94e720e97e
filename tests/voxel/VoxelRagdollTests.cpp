/*
 * Drives a VoxelRagdoll through its two roles. A boss forms waves of pooled blocks when its
 * looping attack clip enters a start window, throws them in an end window and, once the pattern is
 * spent, pauses and jumps to its second phase; a mob goes limp at the first strong enough hit.
 * Make prepares an inactive character, a test adjusts its fields, Begin wakes it, and Until steps
 * the scene to a clip time before state is read. Recorded shakes and hit stops show the feedback
 * of breaking parts. Tests that loop over cases destroy the old character first.
 */
#include "VoxelTestKit.h"

#include "../slash/SlashTestKit.h"
#include "characters/AnimationPlayerLite.h"
#include "characters/PidSphere.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/tween/Sequence.h"
#include "slash/Player.h"
#include "voxel/VoxelBlock.h"
#include "voxel/VoxelRagdoll.h"

#include <memory>

namespace {

const engine::Vector3 CAMERA(0, 8, -10);
const engine::Vector3 BLOCK_ROOT(0, 3, 5);
const engine::Vector3 PHASE2(4, 0, 8);

// The cells touch, unlike spaced ones, but with the chunk size of 1 used here each is still its
// own chunk, so a part of 8 starts with 8 hit points.
std::vector<Cell> Cubes(int count) {
    std::vector<Cell> cells;
    for (int i = 0; i < count; ++i) cells.push_back({i, 0, 0});
    return cells;
}

std::shared_ptr<engine::AnimationClip> Clip(const char* name, float length) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = name;
    clip->length = length;
    // Looping matters for the attack clip: one pass throws at most one wave, so a two-entry
    // pattern needs two passes.
    clip->loop = true;
    return clip;
}

// A character of three jointless-root parts: a body of 8 one-voxel chunks, a head and an arm
// jointed to it, posed by a mesh animator with a virtual one for the second phase.
class VoxelRagdollTest : public VoxelTest {
protected:
    void SetUp() override {
        VoxelTest::SetUp();
        auto* cam = engine::GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition(CAMERA);
        cam->AddComponent<engine::Camera>();

        auto* blockRoot = engine::Resources::TemplateScene().CreateObject("Block");
        blockRoot->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
        blockRoot->AddComponent<VoxelBlock>();
        auto* figure = engine::Resources::TemplateScene().CreateObject("Figure");
        figure->transform()->SetParent(blockRoot->transform(), false);
        auto* generator = figure->AddComponent<VoxelGenerator>();
        generator->_voxDataJson = VoxBytes(Cubes(2));
        generator->chunkSize = 1;
        blockTemplate = std::make_shared<engine::Prefab>(blockRoot);
    }

    engine::Rigidbody* Part(const char* name, int chunks, engine::Vector3 position,
                            engine::Rigidbody* parent) {
        auto* go = engine::GameObject::Create(name, container);
        go->transform()->SetPosition(position);
        auto* body = go->AddComponent<engine::Rigidbody>();
        // Parts start kinematic and without gravity; going limp has to flip both.
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        if (parent) go->AddComponent<engine::CharacterJoint>()->SetConnectedBody(parent);
        // Building a part of the same name again overwrites the entry, so after a second Make the
        // map no longer points at the destroyed character's generators.
        generators[name] = Generator(name, Cubes(chunks), 1, go->transform());
        return body;
    }

    // Set fields on `ragdoll` before the first frame, which sets it up.
    VoxelRagdoll* Make(VoxelRagdoll::Type type) {
        root = engine::GameObject::Create("Character");
        root->SetActive(false);
        container = engine::GameObject::Create("Joints", root->transform())->transform();
        body = Part("Body", 8, {0, 1, 5}, nullptr);
        head = Part("Head", 4, {0, 2, 5}, body);
        arm = Part("Arm", 4, {1, 1, 5}, body);
        meshAnimator = root->AddComponent<engine::Animator>();
        virtualAnimator =
            engine::GameObject::Create("VirtualBody", root->transform())->AddComponent<engine::Animator>();
        player = root->AddComponent<AnimationPlayerLite>();
        player->meshBodyAnimator.Reset(meshAnimator);
        player->virtualBodyAnimator.Reset(virtualAnimator);
        auto* spawn = engine::GameObject::Create("BlockRoot", root->transform());
        spawn->transform()->SetPosition(BLOCK_ROOT);
        // Placed outside the character, because the boss moves its root here and a child marker
        // would move along with it.
        auto* landing = engine::GameObject::Create("Phase2");
        landing->transform()->SetPosition(PHASE2);

        ragdoll = root->AddComponent<VoxelRagdoll>();
        ragdoll->_type = type;
        ragdoll->_jointContainer.Reset(container);
        ragdoll->_animationPlayer.Reset(player);
        // One pass lasts 2 s with marks at 0.5 and 1.5. The windows open 0.1 s early, so waves
        // form at 0.4 and 2.4 and are thrown at 1.4 and 3.4.
        ragdoll->_animationClip = Clip("Attack", 2.0f);
        // Only the head is vital by default; breaking the body or the arm does not complete the
        // character.
        ragdoll->_importantParts = {engine::Handle<VoxelGenerator>(generators["Head"])};
        ragdoll->_voxelBlockTemplate = blockTemplate;
        ragdoll->_blockRoot.Reset(spawn->transform());
        ragdoll->_attackMotionStartTime = 0.5f;
        ragdoll->_attackMotionEndTime = 1.5f;
        ragdoll->_transitionAnimation = Clip("Jump", 0.5f);
        ragdoll->_phase2Animation = Clip("Phase2", 1.0f);
        ragdoll->_phase2Position.Reset(landing->transform());
        ragdoll->onRagdoll.AddListener([this] { ++ragdolls; });
        ragdoll->OnComplete().AddListener([this] { ++completions; });
        return ragdoll;
    }
    // Until this call the character is inactive, so a test can still replace whatever Make set.
    void Begin() {
        root->SetActive(true);
        Frames(1);
    }
    // Game time since the first frame, so clip times read directly.
    void Until(float clipTime) {
        while (engine::Time::time() < clipTime) scene.Step(1.0f / 60.0f);
    }
    // The part must be one that Make built, as looking up an unknown name would insert a null
    // generator, and the body passed in should belong to that same part.
    void Hit(const char* part, engine::Rigidbody* on, float damage, size_t chunk = 0) {
        ChunkVoxel* c = Chunk(generators[part], chunk);
        ragdoll->ReceiveAttack(on, damage, {}, ColliderOf(c), CentreOf(c) + engine::Vector3(0, 1, 0));
    }
    // Being past half the parking distance is enough, since parked blocks are children of the
    // character and shift by (4, 0, 8) when it jumps. A block whose move is still active does not
    // count, however far out it is.
    int Parked() {
        int n = 0;
        for (VoxelBlock* b : root->GetComponentsInChildren<VoxelBlock>())
            n += b->transform()->Position().x < VoxelRagdoll::PARK_X / 2 &&
                 !(b->MoveSequence() && b->MoveSequence()->IsActive());
        return n;
    }
    int BlocksAt(engine::Vector3 position) {
        int n = 0;
        for (VoxelBlock* b : root->GetComponentsInChildren<VoxelBlock>())
            n += glm::length(b->transform()->Position() - position) < 1e-3f;
        return n;
    }

    // Shared by all cases of a test, so a loop that checks shakes has to clear them between
    // characters.
    RecordingFeedback feedback;
    std::shared_ptr<engine::Prefab> blockTemplate;
    engine::GameObject* root = nullptr;
    engine::Transform* container = nullptr;
    engine::Rigidbody *body = nullptr, *head = nullptr, *arm = nullptr;
    std::map<std::string, VoxelGenerator*> generators;
    engine::Animator* meshAnimator = nullptr;
    engine::Animator* virtualAnimator = nullptr;
    AnimationPlayerLite* player = nullptr;
    VoxelRagdoll* ragdoll = nullptr;
    int ragdolls = 0;
    int completions = 0;
};

} // namespace

TEST_F(VoxelRagdollTest, Boss_PatternThreeFive_FormsThreeThenFiveFromAPoolOfTenThenJumpsToPhase2) {
    Make(VoxelRagdoll::Type::Boss)->_blockSpawnPattern = {3, 5};
    Begin();
    EXPECT_EQ(ragdoll->AttackCount(), 2);
    // Ten is twice the largest wave of 5, just as the one-block pattern in the player test ends
    // with 2 parked blocks.
    EXPECT_EQ(ragdoll->BlockPoolCount(), 10);
    EXPECT_EQ(ragdoll->BlockPool()->Count(), 10) << "every block made during set-up";
    EXPECT_EQ(BlocksAt(engine::Vector3(VoxelRagdoll::PARK_X, 0, 0)), 10) << "and parked";
    EXPECT_EQ(ragdoll->Rigidbodies().size(), 3u);
    EXPECT_EQ(player->ActiveAnimator(), meshAnimator);

    // The windows open 0.1 s either side of their times.
    Until(0.38f);
    // Forming opens at 0.5 - 0.1 = 0.4. Steps of 1/60 s overshoot by less than 0.02, so 0.38 stays
    // before the opening and 0.42 is past it.
    EXPECT_TRUE(ragdoll->FormedBlocks().empty());
    Until(0.42f);
    ASSERT_EQ(ragdoll->FormedBlocks().size(), 3u);
    EXPECT_EQ(BlocksAt(BLOCK_ROOT), 3) << "formed at the root (no offset range)";
    EXPECT_LT(ragdoll->FormedBlocks()[0]->transform()->LocalScale().x, 0.5f) << "grows from nothing";
    Until(1.0f);
    // The window runs from 0.4 to 0.6, so many frames fell inside it and still formed a single
    // wave.
    EXPECT_EQ(ragdoll->FormedBlocks().size(), 3u) << "once per pass through the window";

    Until(1.38f);
    EXPECT_EQ(ragdoll->CurrentAttackCount(), 0);
    Until(1.42f);
    EXPECT_TRUE(ragdoll->FormedBlocks().empty());
    EXPECT_EQ(ragdoll->CurrentAttackCount(), 1);
    int flying = 0;
    for (VoxelBlock* b : root->GetComponentsInChildren<VoxelBlock>()) {
        // A block has a move sequence once it has been thrown, so after the first wave 3 of the 10
        // carry one.
        flying += b->MoveSequence() != nullptr;
        if (b->MoveSequence()) {
            EXPECT_FLOAT_EQ(b->transform()->LocalScale().x, 1.0f) << "thrown at full size";
        }
    }
    EXPECT_EQ(flying, 3);
    EXPECT_FALSE(ragdoll->IsTransitionStarted());

    Until(2.42f);
    // The second pass starts at 2.0, which puts its windows at 2.4 and 3.4.
    EXPECT_EQ(ragdoll->FormedBlocks().size(), 5u);
    Until(3.42f);
    EXPECT_EQ(ragdoll->CurrentAttackCount(), 2);
    EXPECT_TRUE(ragdoll->IsTransitionStarted());

    // A second of pause, then the jump for the transition clip's length.
    Until(4.35f);
    // The last throw at about 3.4 plus the pause puts the jump at about 4.4, and its 0.5 s clip
    // ends at about 4.9. The checks at 4.35, 4.5 and 5.0 therefore fall before, during and after
    // it.
    EXPECT_EQ(player->CurrentClip().GetAnimationClip(), ragdoll->_animationClip);
    Until(4.5f);
    EXPECT_EQ(player->CurrentClip().GetAnimationClip(), ragdoll->_transitionAnimation);
    EXPECT_FALSE(ragdoll->IsInPhase2());
    Until(5.0f);
    EXPECT_TRUE(ragdoll->IsInPhase2());
    EXPECT_NEAR(glm::length(root->transform()->Position() - PHASE2), 0.0f, 1e-3f);
    EXPECT_EQ(player->ActiveAnimator(), virtualAnimator);
    // In the second phase the parts are no longer kinematic, so physics moves them while the
    // virtual animator is the active one.
    for (const auto& b : ragdoll->Rigidbodies()) EXPECT_FALSE(b->IsKinematic());

    // Every thrown block comes back to be parked (they move with the boss, their parent).
    Until(11.0f);
    // A throw lasts up to 6 s, so the last wave, thrown at about 3.4, is back by about 9.4.
    EXPECT_EQ(Parked(), 10);
}

// A wave the pool cannot fill throws nothing and must not count, or the boss reaches its second
// phase without having thrown its last wave.
TEST_F(VoxelRagdollTest, Boss_WaveThatFormsNoBlock_IsNotAnAttack) {
    struct Case {
        const char* what;
        std::vector<int> pattern;
        // Game time at which the boss has not yet thrown its last wave, and what it has thrown.
        float stalled;
        int thrownWhenStalled;
    };
    // With a 1 s clip and marks at 0.2 and 0.7, waves form at 0.1 and 1.1 and fly at 0.6 and 1.6.
    // The third forming window opens at 2.1, but no block can return before 3.6, so at 2.8, after
    // the throw window has opened at 2.6, the count is still 2.
    const Case cases[] = {
        // Waves 1 and 2 take all ten blocks; wave 3 finds the pool empty (throws last 3-6 s).
        {"exhausted pool", {5, 5, 5}, 2.8f, 2},
        {"a zero entry", {2, 0}, 9.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old character has to be gone and the clock back at zero before the next one begins,
        // because the stalled times count from its start.
        if (root) engine::Destroy(root);
        Frames(1);
        engine::Time::Reset();
        Make(VoxelRagdoll::Type::Boss);
        ragdoll->_blockSpawnPattern = c.pattern;
        ragdoll->_animationClip = Clip("Attack", 1.0f);
        ragdoll->_attackMotionStartTime = 0.2f;
        ragdoll->_attackMotionEndTime = 0.7f;
        Begin();
        Until(c.stalled);
        EXPECT_EQ(ragdoll->CurrentAttackCount(), c.thrownWhenStalled);
        EXPECT_FALSE(ragdoll->IsTransitionStarted());
    }
    // The exhausted wave forms again once blocks have come back, and then the boss moves on.
    Destroy(root);
    Frames(1);
    engine::Time::Reset();
    Make(VoxelRagdoll::Type::Boss)->_blockSpawnPattern = {5, 5, 5};
    ragdoll->_animationClip = Clip("Attack", 1.0f);
    ragdoll->_attackMotionStartTime = 0.2f;
    ragdoll->_attackMotionEndTime = 0.7f;
    Begin();
    Until(7.0f);
    // The first blocks can return at 0.6 + 3 = 3.6, so the third wave can form from 4.1 and fly
    // from 4.6; waiting until 7.0 leaves room for longer flights.
    EXPECT_EQ(ragdoll->CurrentAttackCount(), 3);
    EXPECT_TRUE(ragdoll->IsTransitionStarted());
}

TEST_F(VoxelRagdollTest, Boss_ClipThatNeverReachesItsStartWindow_NeverFormsThrowsOrTransitions) {
    struct Case {
        const char* what;
        std::vector<int> pattern;
        float start;
    };
    // In the first row clip time stays within 2 s and never comes near the window at 4.9. In the
    // second the window is reached but there is no wave, and 0 thrown out of 0 must not pass for a
    // finished pattern.
    const Case cases[] = {
        {"start beyond the clip", {3}, 5.0f},
        {"no pattern", {}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (root) engine::Destroy(root);
        Frames(1);
        engine::Time::Reset();
        Make(VoxelRagdoll::Type::Boss);
        ragdoll->_blockSpawnPattern = c.pattern;
        ragdoll->_attackMotionStartTime = c.start;
        ragdoll->_attackMotionEndTime = c.start + 1.0f;
        Begin();
        // Ten seconds cover five passes of the 2 s clip.
        Until(10.0f);
        EXPECT_TRUE(ragdoll->FormedBlocks().empty());
        EXPECT_EQ(ragdoll->CurrentAttackCount(), 0);
        EXPECT_FALSE(ragdoll->IsTransitionStarted());
        EXPECT_EQ(player->ActiveAnimator(), meshAnimator);
    }
}

TEST_F(VoxelRagdollTest, Mob_GoesLimpOnlyFromTheThresholdAndOnlyOnce) {
    struct Case {
        float damage;
        int hits;
        bool limp;
        int chunksLeft;
    };
    // The threshold of 50 is itself enough. The third row strikes two different chunks, leaving 8
    // - 2 = 6, while the limp event still fires only once.
    const Case cases[] = {{49.0f, 1, false, 8}, {50.0f, 1, true, 7}, {50.0f, 2, true, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        SCOPED_TRACE(c.hits);
        if (root) engine::Destroy(root);
        Frames(1);
        ragdolls = 0;
        Make(VoxelRagdoll::Type::Mob);
        Begin();
        for (int i = 0; i < c.hits; ++i) Hit("Body", body, c.damage, size_t(i));
        EXPECT_EQ(ragdolls, c.limp ? 1 : 0);
        EXPECT_EQ(player->IsActiveAnimator(), !c.limp);
        for (const auto& b : ragdoll->Rigidbodies()) {
            EXPECT_EQ(b->IsKinematic(), !c.limp);
            EXPECT_EQ(b->UseGravity(), c.limp);
        }
        EXPECT_EQ(ActiveChunks(generators["Body"]), c.chunksLeft);
        EXPECT_FLOAT_EQ(generators["Body"]->CurrentHP(), float(c.chunksLeft));
    }
}

TEST_F(VoxelRagdollTest, Start_MakesEveryCrushEffectOfItsPool_InactiveUntilTaken) {
    Make(VoxelRagdoll::Type::Mob);
    // Make leaves the effect template unset, so it has to be supplied before Begin, when the pool
    // is filled.
    ragdoll->_crashEffectTemplate = engine::Resources::Load<engine::Prefab>("Effects/VoxelCrush");
    Begin();
    EXPECT_EQ(ragdoll->EffectPool()->Count(), ragdoll->_particlePoolCount);
    int effects = 0;
    for (engine::ParticleSystem* e : root->GetComponentsInChildren<engine::ParticleSystem>(true)) {
        ++effects;
        EXPECT_FALSE(e->gameObject()->ActiveSelf());
    }
    EXPECT_EQ(effects, ragdoll->_particlePoolCount);
    Hit("Body", body, 50);
    EXPECT_EQ(ragdoll->EffectPool()->Count(), ragdoll->_particlePoolCount) << "taken, not made";
}

TEST_F(VoxelRagdollTest, Hit_OfTenThousandOnAnEightChunkPart_BreaksItAtOnce) {
    struct Case {
        float damage;
        bool broken;
        int chunksLeft;
    };
    // Just under the limit, a hit is an ordinary one that takes a single chunk, 8 to 7; the limit
    // itself empties the part.
    const Case cases[] = {{9999.0f, false, 7}, {10000.0f, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        if (root) engine::Destroy(root);
        Frames(1);
        feedback.shakes.clear();
        Make(VoxelRagdoll::Type::Boss);
        Begin();
        // Body is the root part (no joint); its break still hides it, with no joint to tear.
        Hit("Body", body, c.damage);
        EXPECT_EQ(generators["Body"]->HasBroken(), c.broken);
        EXPECT_EQ(ActiveChunks(generators["Body"]), c.chunksLeft);
        EXPECT_TRUE(feedback.shakes.empty());
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(player->IsActiveAnimator()) << "a boss keeps animating";
    }
}

TEST_F(VoxelRagdollTest, BreakingParts_TearsThemOff_AndOnlyTheFirstImportantOneKills) {
    Make(VoxelRagdoll::Type::Boss);
    ragdoll->breakShakeAmount = 2.0f;
    ragdoll->breakShakeDuration = 0.2f;
    // The two durations differ so that the recorded list tells a part break, 0.04, from a death,
    // 0.25.
    ragdoll->breakHitStopDuration = 0.04f;
    ragdoll->deadHitStopDuration = 0.25f;
    // A second important part, broken after the head, checks that death is not reported twice.
    ragdoll->_importantParts.emplace_back(generators["Body"]);
    auto* pid = arm->gameObject()->AddComponent<PidSphere>();
    pid->targets.emplace_back(container);
    Begin();

    struct Step {
        const char* part;
        engine::Rigidbody* on;
        std::vector<float> hitStops;
        size_t shakes;
        int completions;
    };
    // Each row lists the whole history so far, not just its own additions. The arm adds a break
    // stop and a shake; the head adds both and then the death stop; the body has no joint and
    // breaks after death, so it adds nothing.
    const Step steps[] = {
        {"Arm", arm, {0.04f}, 1, 0},
        {"Head", head, {0.04f, 0.04f, 0.25f}, 2, 1},
        {"Body", body, {0.04f, 0.04f, 0.25f}, 2, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.part);
        Hit(s.part, s.on, 10000.0f);
        EXPECT_EQ(ActiveChunks(generators[s.part]), 0);
        if (auto* joint = s.on->GetComponent<engine::Joint>()) {
            EXPECT_EQ(joint->BreakForce(), 0.0f);
            EXPECT_EQ(joint->BreakTorque(), 0.0f);
        }
        EXPECT_EQ(feedback.hitStops, s.hitStops);
        ASSERT_EQ(feedback.shakes.size(), s.shakes);
        // A recorded shake holds its duration first and its amount second. For the body this reads
        // the head's shake again.
        EXPECT_FLOAT_EQ(feedback.shakes.back().first, 0.2f);
        EXPECT_FLOAT_EQ(feedback.shakes.back().second, 2.0f);
        EXPECT_EQ(completions, s.completions);
    }
    EXPECT_FALSE(pid->Enabled()) << "a torn-off part stops steering";
    EXPECT_TRUE(ragdoll->IsDead());
}

// A thrown block that reaches the player's body ends its throw there, back to its pool, with one
// hard shake.
TEST_F(VoxelRagdollTest, Player_ThrownBlockHittingTheBody_EndsTheThrowAndShakesOnce) {
    auto* playerBody = engine::GameObject::Create("Player");
    playerBody->transform()->SetPosition(CAMERA);
    playerBody->AddComponent<engine::SphereCollider>()->SetRadius(1.5f);
    auto* rb = playerBody->AddComponent<engine::Rigidbody>();
    // Dynamic: a thrown block is kinematic, and two kinematic bodies never touch.
    rb->SetUseGravity(false);
    rb->SetMass(1000.0f);
    // High drag damps whatever push a block gives the dynamic body, so it stays near the camera.
    rb->SetDrag(50.0f);
    playerBody->AddComponent<Player>();

    Make(VoxelRagdoll::Type::Boss)->_blockSpawnPattern = {1};
    Begin();
    Until(1.5f);
    ASSERT_EQ(ragdoll->CurrentAttackCount(), 1);
    // It stops at the body, short of the camera.
    float flight = 0;
    // The throw starts at about 1.4 and lasts at most 6 s, so 8.0 covers it. The largest elapsed
    // share of the move is kept; an undisturbed throw would approach 1.
    while (engine::Time::time() < 8.0f) {
        scene.Step(1.0f / 60.0f);
        for (VoxelBlock* b : root->GetComponentsInChildren<VoxelBlock>())
            if (b->MoveSequence() && b->MoveSequence()->IsActive())
                flight = std::max(flight, b->MoveSequence()->Elapsed() / b->MoveSequence()->Duration());
    }
    EXPECT_LT(flight, 0.99f);
    EXPECT_EQ(feedback.shakes.size(), 1u);
    // The thrown block and the one never used are both at rest again.
    EXPECT_EQ(Parked(), 2);
}
