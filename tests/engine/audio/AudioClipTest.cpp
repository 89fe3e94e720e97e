/*
 * Loads sounds from disk, through the request that a worker fills in and through the direct
 * LoadClipFile call, and checks the decoded format or the reported error. An asynchronous load has
 * two stages: the worker finishes, then PollLoads on the main thread marks the request done. The
 * first test drives these stages by hand, while the last leaves the polling to an AudioSystem and
 * waits in a routine.
 */
#include "AudioFixture.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

using namespace engine;
using audiotest::AudioTest;

namespace {

TEST_F(AudioTest, LoadAsync_IsNotDoneUntilPolled_ThenHasTheDecodedClip) {
    audiotest::WriteTone(dir + "Sub/tone.wav", 0.5f, 22050, 2);
    auto request = AudioClip::LoadAsync("Sub/tone");
    // Completion happens on the main thread only, however fast the worker is.
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(request->Clip(), nullptr);
    while (AudioClip::PendingLoads() > 0) audiotest::Sleep(1);
    // No load is pending any more, yet the request stays open until PollLoads delivers the result.
    EXPECT_FALSE(request->isDone());
    AudioClip::PollLoads();
    ASSERT_TRUE(request->isDone());
    ASSERT_NE(request->Clip(), nullptr);
    EXPECT_EQ(request->Error(), AudioLoadError::None);
    const AudioClip& clip = *request->Clip();
    EXPECT_EQ(clip.Name(), "Sub/tone");
    EXPECT_EQ(clip.Frequency(), 22050);
    EXPECT_EQ(clip.Channels(), 2);
    // Samples counts per channel: 0.5 s at 22050 Hz is 11025. The PCM data holds both channels, so
    // it is twice as long.
    EXPECT_EQ(clip.Samples(), 11025);
    EXPECT_NEAR(clip.Length(), 0.5f, 1e-4f);
    EXPECT_EQ(clip.Pcm().size(), 2u * 11025u);
}

// Our own sound set, by the names the game uses: WAV and OGG, under the clip root or the assets root.
TEST_F(AudioTest, LoadAsync_ShippedSounds_DecodeByName) {
    AudioClip::SetClipRoot("");
    for (const char* name : {"Lab/chain-hit4", "Collision/Wood_1", "Explosion", "Sounds/ChainHit"}) {
        auto request = audiotest::LoadNow(name);
        ASSERT_TRUE(request->isDone()) << name;
        ASSERT_NE(request->Clip(), nullptr) << name << ": " << request->ErrorMessage();
        // Only lower limits are checked, so a sound can be replaced by one of another length or
        // rate without breaking the test.
        EXPECT_GT(request->Clip()->Length(), 0.01f) << name;
        EXPECT_GT(request->Clip()->Frequency(), 0) << name;
    }
}

TEST_F(AudioTest, LoadClipFile_Flac_Decodes) {
    audiotest::WriteTone(dir + "tone.flac", 0.25f, 44100, 1, SF_FORMAT_FLAC);
    AudioClipLoadResult result = LoadClipFile(dir + "tone.flac");
    ASSERT_NE(result.clip, nullptr) << result.message;
    // The name is the bare file name without folder or extension, whereas LoadAsync keeps the name
    // it was asked for, such as "Sub/tone".
    EXPECT_EQ(result.clip->Name(), "tone");
    EXPECT_EQ(result.clip->Samples(), 11025);
}

TEST_F(AudioTest, LoadAsync_Failures_ReportDoneWithTheirError) {
    // Text under a sound name, and a sound source description that is not a clip.
    std::ofstream(dir + "fake.wav") << "this is not a sound, only text";
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before any load starts. It does not create folders, so Sub has to exist already.
    std::ofstream(dir + "Sub/recipe.sfx") << "tone 440";
    struct Case {
        const char* name;
        AudioLoadError error;
    } cases[] = {
        {"missing", AudioLoadError::MissingFile},
        {"Sub/recipe", AudioLoadError::MissingFile},
        {"", AudioLoadError::MissingFile},
        {"fake", AudioLoadError::NotASound},
    };
    for (const Case& c : cases) {
        auto request = audiotest::LoadNow(c.name);
        // A failed load must still become done, or a routine waiting on it would never resume.
        ASSERT_TRUE(request->isDone()) << c.name;
        EXPECT_EQ(request->Clip(), nullptr) << c.name;
        EXPECT_EQ(request->Error(), c.error) << c.name;
        EXPECT_FALSE(request->ErrorMessage().empty()) << c.name;
    }
    EXPECT_NE(LoadClipFile(dir + "fake.wav").message.find(dir + "fake.wav"), std::string::npos);
    EXPECT_EQ(LoadClipFile(dir + "nothing.ogg").error, AudioLoadError::MissingFile);
}

struct ClipWaiter : Component {
    std::shared_ptr<AudioClipRequest> request;
    int framesWaited = 0;
    bool resumed = false;
    Routine Wait() {
        // Suspends the routine until the request is done; resumed is set only after that.
        co_yield WaitFor(request);
        resumed = true;
    }
    void Update() override {
        if (!resumed) ++framesWaited;
    }
};

TEST_F(AudioTest, Routine_WaitingOnALoad_ResumesOnceTheSystemPollsIt) {
    audiotest::WriteTone(dir + "beep.wav", 0.1f, 22050, 1);
    Scene scene;
    scene.AddSystem(std::make_unique<AudioSystem>());
    auto* waiter = GameObject::Create("waiter")->AddComponent<ClipWaiter>();
    // Set before the routine starts, because Wait() reads this member when it runs.
    waiter->request = AudioClip::LoadAsync("beep");
    waiter->StartRoutine(waiter->Wait());
    // The limit of 500 frames turns a load that never completes into a failure instead of a hang.
    // The 1 ms sleep in each frame gives the worker time, and nothing here calls PollLoads, so the
    // system has to do it during Step.
    for (int frame = 0; frame < 500 && !waiter->resumed; ++frame) {
        scene.Step(1 / 60.f);
        audiotest::Sleep(1);
    }
    EXPECT_TRUE(waiter->resumed);
    ASSERT_NE(waiter->request->Clip(), nullptr);
    EXPECT_EQ(waiter->request->Clip()->Name(), "beep");
}

} // namespace
