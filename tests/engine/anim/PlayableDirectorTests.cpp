/*
 * Plays timelines on small object trees and checks what each kind of track did to its target. The
 * director sits on the root, and track targets are paths below it, with an empty path meaning the
 * root itself. Scene steps move its time while it plays; Evaluate applies the current time by hand
 * and leaves the state alone. Sound cues follow different rules from the visual tracks: they fire
 * as playback passes them and not when a frame is merely evaluated. The last tests cover refused
 * data and a timeline from the real assets folder.
 */
#include "AnimTestScene.h"

#include "engine/anim/PlayableDirector.h"
#include "engine/anim/TimelineAsset.h"
#include "engine/anim/TimelineTargets.h"

#include <nlohmann/json.hpp>

#include <vector>

using namespace engine;
using animtest::AnimScene;

namespace {

class AlphaTarget final : public Component, public ITimelineAlphaTarget {
public:
    void SetTimelineAlpha(float value) override { alpha = value; }
    // No key in the timeline has a negative alpha, so -1 means the track never reached this
    // component.
    float alpha = -1;
};

class AudioTarget final : public Component, public ITimelineAudioTarget {
public:
    void PlayTimelineCue(const std::string& clip) override { cues.push_back(clip); }
    // Keeps order and repeats, so a cue fired twice shows up as an extra entry.
    std::vector<std::string> cues;
};

// A 2 s celebration: confetti shown from 0.5 s to 1.5 s, the banner fading in over 1 s, the trophy
// rising by one unit over the first second, and a jingle at 0 with a sparkle at 1 s.
const char* CELEBRATION = R"({
  "duration": 2,
  "tracks": [
    {"type": "activation", "target": "Confetti", "clips": [{"start": 0.5, "duration": 1}]},
    {"type": "alpha", "target": "Banner", "keys": [[0, 0.25], [1, 1]]},
    {"type": "animation", "target": "Trophy", "clips": [{"start": 0, "clipData":
        {"length": 1, "bones": [{"path": "", "position": [[0, 0, 0, 0], [1, 0, 1, 0]]}]}}]},
    {"type": "audio", "target": "", "cues": [{"time": 0, "clip": "Jingle"}, {"time": 1, "clip": "Sparkle"}]}
  ]
})";

// Builds the tree the celebration timeline expects. The child names must match the track targets,
// and the audio target sits on the root because that track's target is empty.
class DirectorTest : public AnimScene {
protected:
    void SetUp() override {
        // The base set-up has to run first, since it makes the scene the objects below live in.
        AnimScene::SetUp();
        std::string error;
        asset = TimelineAsset::FromJson(nlohmann::json::parse(CELEBRATION), "celebration", &error);
        // A fatal failure during set-up keeps the test body from running, so no test goes on with
        // a missing asset.
        ASSERT_TRUE(asset) << error;
        root = GameObject::Create("Complete");
        // Built inactive, as loaded data is, so the player has its asset when first enabled.
        root->SetActive(false);
        confetti = GameObject::Create("Confetti", root->transform());
        banner = GameObject::Create("Banner", root->transform())->AddComponent<AlphaTarget>();
        trophy = GameObject::Create("Trophy", root->transform());
        audio = root->AddComponent<AudioTarget>();
        director = root->AddComponent<PlayableDirector>();
        director->playableAsset = asset;
        root->SetActive(true);
    }

    std::shared_ptr<TimelineAsset> asset;
    GameObject* root = nullptr;
    GameObject* confetti = nullptr;
    AlphaTarget* banner = nullptr;
    GameObject* trophy = nullptr;
    AudioTarget* audio = nullptr;
    PlayableDirector* director = nullptr;
};

} // namespace

TEST_F(DirectorTest, StopRewindEvaluateAtZero_ShowsTheFirstFrameAndPlaysNoSound) {
    // playOnAwake started it; the main system's hide step stops, rewinds and evaluates.
    EXPECT_EQ(director->State(), PlayState::Playing);
    director->Stop();
    director->SetTime(0);
    // Applies time 0 without playing: confetti is hidden because its clip starts at 0.5 s, and the
    // banner takes its first key, 0.25.
    director->Evaluate();
    EXPECT_EQ(director->State(), PlayState::Paused);
    EXPECT_FALSE(confetti->ActiveSelf());
    EXPECT_FLOAT_EQ(banner->alpha, 0.25f);
    EXPECT_EQ(trophy->transform()->LocalPosition().y, 0.0f);
    // Jingle lies exactly at time 0, yet neither the evaluation nor five idle frames may sound it,
    // and time must not creep forward.
    Frames(5);
    EXPECT_TRUE(audio->cues.empty());
    EXPECT_EQ(director->Time(), 0.0);
}

TEST_F(DirectorTest, Play_RunsTracksOnGameTimeAndEndsNotPlaying) {
    // The director is already running from activation, so it is stopped first to make the times
    // below count from 0.
    director->Stop();
    director->Play();
    EXPECT_EQ(director->State(), PlayState::Playing);
    // At 0.6 s the confetti is within 0.5 to 1.5 s, the banner is at 0.25 + 0.75 x 0.6 = 0.7, and
    // the trophy has risen 0.6.
    Frames(6);
    EXPECT_NEAR(director->Time(), 0.6, 1e-5);
    EXPECT_TRUE(confetti->ActiveSelf());
    EXPECT_NEAR(banner->alpha, 0.25f + 0.75f * 0.6f, 1e-4f);
    EXPECT_NEAR(trophy->transform()->LocalPosition().y, 0.6f, 1e-4f);
    EXPECT_EQ(audio->cues, std::vector<std::string>{"Jingle"});
    int frames = 0;
    // The limit of 100 lets a director that never ends fail the count below instead of hanging the
    // test.
    while (director->State() == PlayState::Playing && frames < 100) {
        scene->Step(0.1f);
        ++frames;
    }
    // Six frames were already played, so 14 more make 20 frames, exactly the 2 s duration.
    EXPECT_EQ(frames, 14);
    EXPECT_FALSE(confetti->ActiveSelf());
    EXPECT_FLOAT_EQ(banner->alpha, 1.0f);
    EXPECT_EQ(audio->cues, (std::vector<std::string>{"Jingle", "Sparkle"}));
    // Ending rewinds the time but leaves the visible results of the last frame, such as the banner
    // at 1.
    EXPECT_EQ(director->Time(), 0.0);
    // Time is back at 0, where Jingle lies, so extra frames check that the rewind does not sound
    // it again.
    Frames(3);
    EXPECT_EQ(audio->cues.size(), 2u);
}

TEST_F(DirectorTest, PauseHoldsTimeAndDisablingStopsPlaying) {
    director->Play();
    Frames(3);
    director->Pause();
    // Three paused frames add nothing: time stays at 0.3.
    Frames(3);
    EXPECT_NEAR(director->Time(), 0.3, 1e-5);
    // Play after a pause resumes from 0.3, so one frame gives 0.4 and not 0.1.
    director->Play();
    Frames(1);
    EXPECT_NEAR(director->Time(), 0.4, 1e-5);
    root->SetActive(false);
    EXPECT_NE(director->State(), PlayState::Playing);
}

TEST_F(DirectorTest, BadTimelineData_IsRefusedWithThePointer) {
    std::string error;
    EXPECT_FALSE(
        TimelineAsset::FromJson(nlohmann::json::parse(R"({"tracks": [{"type": "video"}]})"), "t", &error));
    EXPECT_NE(error.find("/tracks/0/type"), std::string::npos) << error;
    EXPECT_FALSE(TimelineAsset::FromJson(
        nlohmann::json::parse(
            R"({"tracks": [{"type": "animation", "clips": [{"clip": "Animations/None"}]}]})"),
        "t", &error));
    // A clip that cannot be loaded refuses the whole timeline, and the pointer names the clip
    // entry inside its track.
    EXPECT_NE(error.find("/tracks/0/clips/0/clip"), std::string::npos) << error;
}

TEST_F(AnimScene, ShippedCompletionTimeline_LoadsAndPlaysToItsEnd) {
    // Replaces the fixtures folder chosen by the base set-up; the base tear-down clears this one
    // too.
    Paths::SetAssetsDir(std::string(CHAINSLASH_SOURCE_DIR) + "/assets");
    auto timeline = TimelineAsset::Load("Animations/CompleteTimeline");
    ASSERT_TRUE(timeline);
    // Fatal checks guard the indexing below, which needs a second track with a loaded clip in it.
    ASSERT_EQ(timeline->tracks.size(), 4u);
    ASSERT_TRUE(timeline->tracks[1].clips[0].clip);
    auto* root = GameObject::Create("Complete");
    root->SetActive(false);
    auto* celebration = GameObject::Create("Celebration", root->transform());
    auto* director = root->AddComponent<PlayableDirector>();
    director->playableAsset = timeline;
    // Automatic start is off, so the explicit Play below is the only one and the frame counts
    // start from it.
    director->playOnAwake = false;
    root->SetActive(true);
    director->Play();
    Frames(3);
    EXPECT_TRUE(celebration->ActiveSelf());
    EXPECT_GT(celebration->transform()->LocalScale().x, 0.0f);
    // This brings the total to 2.3 s. The timeline must have ended by then, with the scale left at
    // its full value of 1.
    Frames(20);
    EXPECT_EQ(director->State(), PlayState::Paused);
    EXPECT_NEAR(celebration->transform()->LocalScale().x, 1.0f, 1e-4f);
}
