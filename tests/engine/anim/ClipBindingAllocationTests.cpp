// A binding that switches between clips it has bound before keeps its lists, and so does a graph
// made where an ended one was: a clip bound mid-level allocates nothing. Every operator new of this
// test binary is counted.
#include "AnimTestScene.h"

#include "bench/CountingNew.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ClipBinding.h"
#include "engine/anim/PlayableGraph.h"

using namespace animtest;

namespace {

// The bones get paths but empty curves, so binding has paths to resolve without moving the rig.
// The "blink" float has an empty path although its sink sits on Head, and the first test expects
// it to arrive there.
std::shared_ptr<engine::AnimationClip> Clip(std::vector<std::string> bones, float eyelid) {
    auto clip = std::make_shared<engine::AnimationClip>();
    for (std::string& path : bones) clip->bones.push_back({std::move(path), {}, {}, {}});
    clip->floats.push_back({"Head", "eyelid opening", engine::AnimationCurve::Constant(0, 1, eyelid)});
    clip->floats.push_back({"", "blink", engine::AnimationCurve::Constant(0, 1, 1)});
    return clip;
}

} // namespace

TEST_F(AnimScene, ClipBinding_SwitchingBetweenBoundClips_AllocatesNothingAndFeedsTheNewClip) {
    // The skip also returns from the test, so nothing below runs when allocations are not counted.
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    const auto walk = Clip({"Hips", "Hips/Arm"}, 0.25f);
    const auto wave = Clip({"Hips/Arm"}, 0.75f);
    engine::ClipBinding binding;
    // The first bind of each clip may allocate, so both happen before the count is read. Only the
    // repeated binds have to be free.
    binding.Bind(character->transform(), walk);
    binding.Bind(character->transform(), wave);
    const uint64_t before = bench::Allocations();
    binding.Bind(character->transform(), walk);
    binding.Bind(character->transform(), wave);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    // Walk would give 0.25 and wave gives 0.75, so the value shows which clip is bound last. One
    // blink delivery after four binds shows that Bind itself feeds nothing.
    binding.Apply(0.5f);
    EXPECT_EQ(eyelid->opening, 0.75f);
    EXPECT_EQ(blink->received, 1);
}

TEST_F(AnimScene, GraphMadeAfterAnotherEnded_PosesItsFirstFrameWithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    auto* animator = character->AddComponent<engine::Animator>();
    const auto wave = Clip({"Hips", "Hips/Arm"}, 0.75f);
    engine::PlayableGraph first;
    engine::PlayClip(animator, wave, first);
    // The first graph plays, ends and is followed by one more frame, so whatever it allocated
    // already exists when counting starts.
    Frames(2);
    first.Destroy();
    Frames(1);
    engine::PlayableGraph second;
    const uint64_t before = bench::Allocations();
    // The count covers creating the second graph as well as its two frames, not just the posing.
    engine::PlayClip(animator, wave, second);
    Frames(2);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(eyelid->opening, 0.75f);
    second.Destroy();
}
