/*
 * Drives clips through real scene steps and compares the resulting bone positions and float values
 * with hand-worked numbers. A clip is read from a fixture file or from inline JSON, PlayClip wires
 * it to an animator through a graph, and stepping the scene moves the node's time and poses the
 * rig. Most position checks use a one-second slide in which x equals the clip time, so an expected
 * x is also the expected time. A graph is ended explicitly with Destroy, and several tests check
 * what its handles do after that or after the animator has gone. The last test plays a clip
 * through the older Animation component, which needs no graph.
 */
#include "AnimTestScene.h"

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/PlayableGraph.h"
#include "engine/core/LogCapture.h"

#include <nlohmann/json.hpp>

using namespace engine;
using animtest::AnimScene;

namespace {

// A refused clip is reported with the reader's own message and comes back null. Slide uses the
// result at once, so the text passed here has to be a valid clip.
std::shared_ptr<AnimationClip> ClipFrom(const char* text) {
    std::string error;
    auto clip = AnimationClip::FromJson(nlohmann::json::parse(text), "test", &error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

// Arm slides from x = 0 to x = 1 over one second.
std::shared_ptr<AnimationClip> Slide(bool loop) {
    // Each position key is [time, x, y, z], so [1,1,0,0] means x = 1 at one second. Halfway
    // between keys x is 0.5.
    auto clip =
        ClipFrom(R"({"length": 1, "bones": [{"path": "Hips/Arm", "position": [[0,0,0,0],[1,1,0,0]]}]})");
    // The JSON has no loop entry, so the flag is set on the finished clip.
    clip->loop = loop;
    return clip;
}

} // namespace

TEST_F(AnimScene, ClipFile_LoadsBonesFloatsAndLoopFlag) {
    auto clip = AnimationClip::Load("Animations/Wave");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "Wave");
    EXPECT_FLOAT_EQ(clip->Length(), 1.0f);
    EXPECT_FLOAT_EQ(clip->FrameRate(), 30.0f);
    EXPECT_TRUE(clip->IsLooping());
    ASSERT_EQ(clip->Bones().size(), 2u);
    // Sampling at half the length should give half the turn, 45 degrees about y. The angle between
    // the two rotations is compared, not their components.
    const Quaternion half = AnimationClip::Sample(clip->Bones()[0].rotation, 0.5f);
    EXPECT_NEAR(Quat::Angle(half, Quat::Euler(0, 45, 0)), 0, 0.01f);
    EXPECT_NEAR(clip->Floats()[0].curve.Evaluate(0.25f), 0.75f, 1e-5f);
}

TEST_F(AnimScene, ClipFile_MissingReadsNullQuietlyAndMalformedNamesTheFault) {
    // Capturing begins before either load, so the zero count covers the missing file and the later
    // error can only come from the broken one.
    LogCapture log;
    EXPECT_FALSE(AnimationClip::Load("Animations/NoSuchClip"));
    EXPECT_EQ(log.Errors(), 0);
    EXPECT_FALSE(AnimationClip::Load("Animations/Broken"));
    // The pointer leads to the second position key of the first bone, counting from zero.
    EXPECT_TRUE(log.Has(LogType::Error, "/bones/0/position/1"));
    std::string error;
    EXPECT_FALSE(
        AnimationClip::FromJson(nlohmann::json::parse(R"({"floats": [{"keys": [[0, 1]]}]})"), "x", &error));
    // FromJson hands its reason back through the string argument, where Load writes it to the log.
    EXPECT_NE(error.find("/floats/0"), std::string::npos) << error;
}

TEST_F(AnimScene, PlayClip_PosesBonesByPathAndFeedsFloatSinksByName) {
    auto* animator = character->AddComponent<Animator>();
    PlayableGraph graph;
    // The graph is passed in empty. PlayClip fills it and starts it, so no separate call to play
    // is needed.
    AnimationClipPlayable node = PlayClip(animator, AnimationClip::Load("Animations/Wave"), graph);
    ASSERT_TRUE(node.IsValid());
    EXPECT_TRUE(graph.IsPlaying());
    EXPECT_EQ(animator->BoneByPath("Hips/Arm"), arm->transform());
    // Four frames reach 0.4 s. The arm's x then equals the time, and the eyelid value has fallen
    // to 1 - 0.4 = 0.6.
    Frames(4);
    EXPECT_NEAR(arm->transform()->LocalPosition().x, 0.4f, 1e-4f);
    EXPECT_NEAR(eyelid->opening, 0.6f, 1e-4f);
    EXPECT_EQ(blink->received, 0);
    graph.Destroy();
}

TEST_F(AnimScene, DisabledAnimator_PosesNothingWhileItsNodeTimeRuns) {
    auto* animator = character->AddComponent<Animator>();
    PlayableGraph graph;
    AnimationClipPlayable node = PlayClip(animator, Slide(false), graph);
    node.SetApplyFootIK(false);
    node.SetApplyPlayableIK(false);
    EXPECT_FALSE(node.GetApplyFootIK());
    animator->SetEnabled(false);
    // Three frames bring the node to 0.3 s although the arm stays at its starting position.
    Frames(3);
    EXPECT_EQ(arm->transform()->LocalPosition().x, 0.0f);
    EXPECT_NEAR(node.GetTime(), 0.3, 1e-5);
    animator->SetEnabled(true);
    // Once enabled, the arm goes straight to 0.4, the node's 0.3 s plus this frame, and not to 0.1
    // as it would if time had stood still.
    Frames(1);
    EXPECT_NEAR(arm->transform()->LocalPosition().x, 0.4f, 1e-4f);
    // An inactive object is posed no more than a disabled animator.
    character->SetActive(false);
    Frames(2);
    // The arm keeps the last pose written before the object went inactive; it is not put back to
    // its rest position.
    EXPECT_NEAR(arm->transform()->LocalPosition().x, 0.4f, 1e-4f);
    graph.Destroy();
}

TEST_F(AnimScene, NodeTime_GrowsPastTheLengthWhileThePoseWrapsOrHolds) {
    // Expected time is frames x 0.1 x speed. With looping at speed 2, 13 frames give 2.6 s, which
    // wraps to x = 0.6. Without looping, 15 frames give 1.5 s while x stays at the last key, 1.
    struct Case {
        bool loop;
        float speed;
        int frames;
        double expectedTime;
        float expectedX;
    } cases[] = {{true, 1, 15, 1.5, 0.5f}, {true, 2, 13, 2.6, 0.6f}, {false, 1, 15, 1.5, 1.0f}};
    for (const Case& c : cases) {
        auto* animator = character->AddComponent<Animator>();
        PlayableGraph graph;
        AnimationClipPlayable node = PlayClip(animator, Slide(c.loop), graph);
        node.SetTime(0);
        node.SetSpeed(c.speed);
        Frames(c.frames);
        EXPECT_NEAR(node.GetTime(), c.expectedTime, 1e-4) << c.loop << " " << c.speed;
        EXPECT_NEAR(arm->transform()->LocalPosition().x, c.expectedX, 1e-3f) << c.loop << " " << c.speed;
        graph.Destroy();
        // The frame after Destroy lets the old animator go before the next case adds another to
        // the same object.
        Destroy(animator);
        Frames(1);
    }
}

TEST_F(AnimScene, DestroyedGraph_InvalidatesItsHandlesAndStopsPosing) {
    auto* animator = character->AddComponent<Animator>();
    PlayableGraph graph;
    AnimationClipPlayable node = PlayClip(animator, Slide(true), graph);
    Frames(2);
    graph.Destroy();
    EXPECT_FALSE(graph.IsValid());
    EXPECT_FALSE(node.IsValid());
    // A handle whose graph has ended reads as time 0, and writing through it has no effect on the
    // pose.
    EXPECT_EQ(node.GetTime(), 0.0);
    node.SetTime(5);
    const float x = arm->transform()->LocalPosition().x;
    Frames(2);
    // Exact equality is right here, since nothing should have written the position at all.
    EXPECT_EQ(arm->transform()->LocalPosition().x, x);
    // A new graph reuses the slot; the old handles stay invalid.
    PlayableGraph again = PlayableGraph::Create("again");
    EXPECT_TRUE(again.IsValid());
    EXPECT_FALSE(graph.IsValid());
    again.Destroy();
}

TEST_F(AnimScene, GraphOfADestroyedAnimator_IsHarmless) {
    auto* animator = character->AddComponent<Animator>();
    PlayableGraph graph;
    PlayClip(animator, Slide(true), graph);
    Destroy(character);
    Frames(3);
    // The graph outlives the animator it was driving. Only its output becomes null, so evaluating
    // it must cope with having no target, and it still has to be destroyed by its holder.
    EXPECT_TRUE(graph.IsValid());
    EXPECT_EQ(graph.GetOutput(), nullptr);
    graph.Evaluate(0.1f);
    graph.Destroy();
}

TEST_F(AnimScene, LegacyAnimation_PlaysItsDefaultClipOnceThenStops) {
    auto* animation = character->AddComponent<Animation>();
    animation->playAutomatically = false;
    // With no clip assigned, Play refuses and returns false.
    EXPECT_FALSE(animation->Play());
    animation->clip = Slide(false);
    // Giving it a clip does not start it while playAutomatically is off, even after a frame has
    // passed.
    Frames(1);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_TRUE(animation->Play());
    EXPECT_TRUE(animation->IsPlaying());
    Frames(5);
    EXPECT_NEAR(arm->transform()->LocalPosition().x, 0.5f, 1e-4f);
    // Eleven frames make 1.1 s, past the one-second length, so playback has ended by itself and
    // the arm rests on the last key.
    Frames(6);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_NEAR(arm->transform()->LocalPosition().x, 1.0f, 1e-4f);
    // Playing again starts from the beginning: two frames give x = 0.2. Stop then leaves that pose
    // in place, so two further frames neither advance it to 0.4 nor reset it.
    animation->Play();
    Frames(2);
    animation->Stop();
    Frames(2);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_NEAR(arm->transform()->LocalPosition().x, 0.2f, 1e-4f);
}
