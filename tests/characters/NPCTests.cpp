/*
 * Tests how urges grow and compete, and how an NPC turns them into walking, talking and idling.
 * The first test works on Desire alone; the others place NPCs in the scene and step time by hand.
 * Since states change on a frame, the NPC tests check shortly before and shortly after the moment
 * a change is due.
 */
#include "CharacterTestKit.h"

#include "characters/Desire.h"
#include "characters/NPC.h"
#include "engine/physics/CapsuleCollider.h"

#include <cmath>

namespace {

enum class Urge { Eat = 0, Sleep = 1, Play = 2 };
using Urges = Desire<Urge, 3>;

class NPCTest : public CharacterTest {
protected:
    NPC* MakeNpc(const char* name, engine::Vector3 position, engine::Vector3 forward) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetPosition(position);
        go->transform()->SetForward(forward);
        auto* capsule = go->AddComponent<engine::CapsuleCollider>();
        capsule->SetCenter(engine::Vector3(0, 1, 0));
        auto* npc = go->AddComponent<NPC>();
        npc->root.Reset(go);
        engine::PhysicsWorld::Get(&scene)->FlushPending();
        return npc;
    }
    // Steps of 0.1 s until `seconds` have passed in all.
    void Run(float seconds) {
        // Rounds because the float product may fall just below a whole number, and a plain cast
        // would then lose a step.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 10)); ++i) Frames(1, 0.1f);
    }
};

} // namespace

TEST(DesireTest, TiesClearAndOptions) {
    Urges urges;
    urges.Update(0.5f);
    EXPECT_EQ(urges.MaximumDesire(), Urge::Eat) << "equal urges: the lowest value wins";
    EXPECT_FALSE(urges.Check());
    urges.Update(0.5f);
    EXPECT_TRUE(urges.Check());

    // The pair holds the starting value and the growth per second. After the next half second
    // Sleep stands at 1 + 0.5 * 2 = 2, Eat at 1.5 and Play at 0.7, so Sleep wins.
    urges.SetOptions(Urge::Sleep, {0.7f, 2.0f}, false);
    EXPECT_FLOAT_EQ(urges.Value(Urge::Sleep), 1.0f) << "without isImmediate the urge stays";
    urges.SetOptions(Urge::Play, {0.7f, 0.0f}, true);
    EXPECT_FLOAT_EQ(urges.Value(Urge::Play), 0.7f);
    urges.Update(0.5f);
    EXPECT_EQ(urges.MaximumDesire(), Urge::Sleep);
    urges.ClearDesire(Urge::Sleep);
    EXPECT_FLOAT_EQ(urges.Value(Urge::Sleep), 0.0f) << "to zero, not the initial value";
    // Check looks at the winner picked by the last Update. That is still Sleep, now at 0, although
    // Eat stands at 1.5.
    EXPECT_FALSE(urges.Check()) << "the winner stays until the next update";
    urges.ClearDesire(Urge::Play);
    EXPECT_FLOAT_EQ(urges.Value(Urge::Play), 0.0f);
}

TEST_F(NPCTest, Walk_StartsAfterTenIdleSeconds_TakesDistanceOverSpeed_ZeroLengthEndsAtOnce) {
    NPC* npc = MakeNpc("Walker", engine::Vector3(0.0f), engine::Vector3(0, 0, 1));
    // A single point ten units away: the first walk takes 2 s, the second has no length.
    npc->area = {{engine::Vector3(10, 0, 0), engine::Vector3(0.0f)}};
    Frames(1, 0.1f);
    // With the frame above this makes 9.8 s, just short of the ten; the next 0.4 s passes them.
    Run(9.7f);
    EXPECT_EQ(npc->CurrentState(), NPC::State::Idle);
    Run(0.4f);
    ASSERT_EQ(npc->CurrentState(), NPC::State::Walk);
    Run(1.0f);
    // Ten units in 2 s is 5 units per second. One step of 0.1 s covers half a unit, which the
    // tolerance has to allow for.
    EXPECT_NEAR(npc->RootPosition().x, 5.0f, 0.6f);
    EXPECT_GT(npc->RootForward().x, 0.5f) << "turns toward the target";
    Run(1.2f);
    EXPECT_EQ(npc->CurrentState(), NPC::State::Idle);
    EXPECT_FLOAT_EQ(npc->RootPosition().x, 10.0f);
    EXPECT_LT(npc->Desires().Value(NPC::DesireType::Walk), 0.05f) << "cleared when the walk ended";

    Run(8.0f);
    EXPECT_EQ(npc->CurrentState(), NPC::State::Idle);
    Run(2.5f);
    // The zero-length walk started and ended; the NPC stands where it was.
    EXPECT_EQ(npc->CurrentState(), NPC::State::Idle);
    // Had no walk run, nearly eleven idle seconds would have brought the urge to about 1; a low
    // value shows that it was cleared again.
    EXPECT_LT(npc->Desires().Value(NPC::DesireType::Walk), 0.5f);
    // A walk of no length takes no time, and dividing 0 by 0 for its progress would turn the
    // position into NaN.
    EXPECT_TRUE(std::isfinite(npc->RootPosition().x));
    EXPECT_FLOAT_EQ(npc->gameObject()->transform()->Position().x, 10.0f);
}

TEST_F(NPCTest, Walk_WithoutAnArea_StaysIdle) {
    NPC* npc = MakeNpc("Lost", engine::Vector3(0.0f), engine::Vector3(0, 0, 1));
    Frames(1, 0.1f);
    Run(12.0f);
    EXPECT_EQ(npc->CurrentState(), NPC::State::Idle);
    npc->StartWalk();
    EXPECT_EQ(npc->CurrentState(), NPC::State::Idle);
}

TEST_F(NPCTest, Talk_TwoThatMeet_FaceEachOtherForTheSameTime_ThenIdle) {
    NPC* a = MakeNpc("A", engine::Vector3(0.0f), engine::Vector3(1, 0, 0));
    // A already faces B, but B looks along z and has to turn for the talk.
    NPC* b = MakeNpc("B", engine::Vector3(4, 0, 0), engine::Vector3(0, 0, 1));
    for (NPC* npc : {a, b}) {
        npc->talkInterval = 0.5f;
        // Stops the walk urge from growing, so that no walk can come before the talk.
        npc->walkDesireAccumulate = 0;
    }
    Frames(1, 0.1f);
    Run(0.6f);
    ASSERT_EQ(a->CurrentState(), NPC::State::Talk);
    ASSERT_EQ(b->CurrentState(), NPC::State::Talk);
    EXPECT_LT(glm::length(a->RootForward() - engine::Vector3(1, 0, 0)), 1e-4f);
    EXPECT_LT(glm::length(b->RootForward() + a->RootForward()), 1e-4f);
    Run(2.8f);
    EXPECT_EQ(a->CurrentState(), NPC::State::Talk) << "a talk lasts at least 3 s";
    float aEnd = -1, bEnd = -1;
    // Finer steps pin down the end of each talk. -1 marks a talk that has not ended, and the first
    // idle frame sets the time only once.
    for (int i = 0; i < 300 && (aEnd < 0 || bEnd < 0); ++i) {
        Frames(1, 0.01f);
        if (aEnd < 0 && a->CurrentState() == NPC::State::Idle) aEnd = engine::Time::time();
        if (bEnd < 0 && b->CurrentState() == NPC::State::Idle) bEnd = engine::Time::time();
    }
    ASSERT_GT(aEnd, 0);
    EXPECT_FLOAT_EQ(aEnd, bEnd) << "both talk for the same duration";
    // The talk had begun by 0.7 s, so this bounds its length at about 5 s.
    EXPECT_LT(aEnd, 0.7f + 5.05f);
    EXPECT_LT(a->TalkTimer(), 0.5f);
}
