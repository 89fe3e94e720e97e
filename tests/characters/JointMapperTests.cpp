/*
 * Checks joint mapping, animation playback and the debris hit on the small ragdoll that
 * MakeRagdoll builds. The mapper test cuts one joint and asks again which bodies still hang
 * together. The animation tests replace the path source, which is set on the AnimationPlayer class
 * and not on one player, and read the outcome from the captured log and the playing graph. The
 * last test sends an attack into debris and looks at the ragdoll standing on it.
 */
#include "CharacterTestKit.h"

#include "characters/CharacterTypes.h"
#include "characters/JointMapper.h"
#include "engine/core/LogCapture.h"
#include "props/Debris.h"

#include <string>
#include <vector>

namespace {
// Keeps the order of the bodies, so the comparisons below check the order of the walk as well as
// its members.
std::vector<std::string> Names(const std::vector<engine::Rigidbody*>& bodies) {
    std::vector<std::string> names;
    for (engine::Rigidbody* body : bodies) names.push_back(body->gameObject()->Name());
    return names;
}
} // namespace

TEST_F(CharacterTest, JointMapper_Stakeholders_FollowUnbrokenJointsAfterInsulation) {
    MakeRagdoll();
    JointMapper mapper;
    mapper.Mapping(container);
    using List = std::vector<std::string>;
    // The walk goes depth first from the body asked about: all that is reached through Spine comes
    // before Forearm, the arm's other neighbour.
    EXPECT_EQ(Names(mapper.GetStakeholders(arm)), (List{"Arm", "Spine", "Pelvis", "Head", "Forearm"}));
    // Cuts the arm from the spine. The four joints become three, and the map falls into
    // Forearm-Arm and Pelvis-Spine-Head.
    mapper.Insulation(JointOf(arm));
    EXPECT_EQ(Names(mapper.GetStakeholders(forearm)), (List{"Forearm", "Arm"}));
    EXPECT_EQ(Names(mapper.GetStakeholders(pelvis)), (List{"Pelvis", "Spine", "Head"}));
    EXPECT_EQ(mapper.JointCount(), 3u);
    // A body outside the map has no stakeholders, not even itself.
    auto* stranger = engine::GameObject::Create("Stranger")->AddComponent<engine::Rigidbody>();
    EXPECT_TRUE(mapper.GetStakeholders(stranger).empty());
    mapper.Dispose();
    EXPECT_TRUE(mapper.GetStakeholders(arm).empty());
}

TEST_F(CharacterTest, AnimationPlayer_CachesClips_ReportsMissingOnes_AndStopsTheAnimator) {
    MakeRagdoll();
    int lookups = 0;
    std::string path = "Animations/Characters/Idle1";
    // The lambda holds `path` and `lookups` by reference, so assigning `path` further down changes
    // what the next lookup returns.
    AnimationPlayer::SetPathSource([&](Corvane::AnimationsList) {
        ++lookups;
        return path;
    });
    engine::LogCapture log;
    player->Play(Corvane::AnimationsList::AnimationsIdle1);
    player->Play(Corvane::AnimationsList::AnimationsIdle1);
    // The second Play finds the clip in the cache and never asks for its path.
    EXPECT_EQ(lookups, 1);
    EXPECT_TRUE(player->Graph().IsValid());
    const engine::PlayableGraph playing = player->Graph();

    path = "Animations/Characters/NoSuchClip";
    player->Play(Corvane::AnimationsList::AnimationsBmxRider);
    EXPECT_TRUE(log.Has(engine::LogType::Error, "Failed to load animation: AnimationsBmxRider"));
    EXPECT_TRUE(log.Has(engine::LogType::Error, "Animation AnimationsBmxRider is not loaded."));
    EXPECT_TRUE(player->Graph() == playing) << "the previous clip keeps playing";
    player->Play(Corvane::AnimationsList::AnimationsBmxRider);
    // One lookup for Idle1 and one for each of the two failed plays: a failure is not cached.
    EXPECT_EQ(lookups, 3) << "a miss is tried again";

    player->Load(Corvane::AnimationsList::AnimationsIdle1);
    EXPECT_TRUE(log.Has(engine::LogType::Warning, "Animation AnimationsIdle1 is already loaded."));

    EXPECT_TRUE(player->IsActiveAnimator());
    player->StopAnimator();
    EXPECT_FALSE(player->IsActiveAnimator());
    // Without an animator both Play and StopAnimator log the error, which makes the two counted
    // below.
    player->animator.Reset();
    player->Play(Corvane::AnimationsList::AnimationsIdle1);
    player->StopAnimator();
    EXPECT_EQ(log.Count(engine::LogType::Error, "Animator is not assigned."), 2);
}

TEST_F(CharacterTest, AnimationPlayer_WithoutMainSystem_FindsNoClipAndSaysSo) {
    MakeRagdoll();
    AnimationPlayer::SetPathSource({});
    engine::LogCapture log;
    player->Play(Corvane::AnimationsList::AnimationsWalk);
    EXPECT_TRUE(log.Has(engine::LogType::Error, "Failed to load animation: AnimationsWalk"));
    EXPECT_FALSE(player->Graph().IsValid());
}

TEST_F(CharacterTest, Debris_Hit_TipsItsLandingCharactersOver) {
    RegisterCharacterTypes();
    MakeRagdoll();
    auto* debris = engine::GameObject::Create("Debris")->AddComponent<Debris>();
    debris->landingRagdoll.emplace_back(ragdoll);
    Frames(1);
    // The spine has to be kinematic before the hit, or finding it dynamic afterwards would prove
    // nothing.
    ASSERT_TRUE(spine->IsKinematic());
    debris->ReceiveAttack(nullptr, 1, {}, nullptr, std::nullopt);
    EXPECT_FALSE(spine->IsKinematic());
    EXPECT_FALSE(player->IsActiveAnimator());
}
