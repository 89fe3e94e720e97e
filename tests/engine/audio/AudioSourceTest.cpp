/*
 * Plays generated clips through AudioSource components and checks the play state, playback time
 * and listener gain that result. Each test gets a fresh Scene holding an AudioSystem, and Source()
 * adds objects once that scene exists. Tests with an output sleep, because OpenAL plays in real
 * time on its own; the test without a device steps the scene instead, because there the frame
 * steps move playback on. Time bounds after a sleep are loose for that reason, while those after
 * steps are tight.
 */
#include "AudioFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Scene.h"

#include <AL/al.h>

using namespace engine;
using audiotest::AudioTest;
using audiotest::Sleep;

namespace {

class AudioSourceTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        scene = std::make_unique<Scene>();
        scene->AddSystem(std::make_unique<AudioSystem>());
    }
    void TearDown() override {
        // The scene and its sources go first, while the clip folder and the device setting they
        // ran with are still in place; the base class then undoes both.
        scene.reset();
        AudioTest::TearDown();
    }
    AudioSource* Source(const std::shared_ptr<AudioClip>& clip, bool loop = false) {
        auto* source = GameObject::Create("source")->AddComponent<AudioSource>();
        source->SetClip(clip);
        source->SetLoop(loop);
        return source;
    }
    std::unique_ptr<Scene> scene;
};

TEST_F(AudioSourceTest, NullOutput_PlaybackTimeAdvancesAndAClipEnds) {
    auto clip = Tone("tone", 1.0f);
    AudioSource* source = Source(clip);
    // Read before Play(), so the measured span covers the whole playback and a slow start can only
    // lengthen it. The 900 ms lower bound then shows that a 1 s clip was not cut short.
    auto started = std::chrono::steady_clock::now();
    source->Play();
    ASSERT_TRUE(AudioEngine::HasDevice()) << "the null output should open under ALSOFT_DRIVERS=null";
    EXPECT_TRUE(source->IsPlaying());
    Sleep(150);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_GT(source->Time(), 0.05f);
    EXPECT_LT(source->Time(), 1.0f);
    // The 5 s limit turns a source that never ends into a failed check below instead of a hang.
    while (source->IsPlaying() && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
        Sleep(10);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    // A clip that runs out leaves the time at 0, just as Stop() does.
    EXPECT_FLOAT_EQ(source->Time(), 0.0f);
}

TEST_F(AudioSourceTest, Loop_TimePastTheLengthWrapsAndKeepsPlaying) {
    auto clip = Tone("short", 0.1f);
    AudioSource* source = Source(clip, true);
    source->Play();
    // Six sleeps of 60 ms are at least 360 ms, more than three lengths of the 0.1 s clip, so a
    // time that did not wrap would break the upper bound.
    for (int i = 0; i < 6; ++i) {
        Sleep(60);
        ASSERT_TRUE(source->IsPlaying()) << i;
        EXPECT_GE(source->Time(), 0.0f);
        EXPECT_LT(source->Time(), clip->Length());
    }
}

TEST_F(AudioSourceTest, PlayPauseUnPauseStop_MoveBetweenTheirStates) {
    auto clip = Tone("long", 2.0f);
    AudioSource* source = Source(clip);
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    Sleep(100);
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(source->IsPaused());
    float pausedAt = source->Time();
    EXPECT_GT(pausedAt, 0.0f);
    Sleep(100);
    // An exact match after another 100 ms shows that the position is frozen, not merely slow.
    EXPECT_FLOAT_EQ(source->Time(), pausedAt);

    source->UnPause();
    EXPECT_TRUE(source->IsPlaying());
    Sleep(100);
    EXPECT_GT(source->Time(), pausedAt);

    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FALSE(source->IsPaused());
    EXPECT_FLOAT_EQ(source->Time(), 0.0f);
    // Stop() also ends the paused state, so there is nothing left for UnPause() to resume.
    source->UnPause();
    EXPECT_FALSE(source->IsPlaying()) << "UnPause only resumes a paused source";

    // Resuming a loop where it was: set the time, then play.
    source->SetTime(1.5f);
    // A stopped source reports the time it was given even before Play() uses it.
    EXPECT_FLOAT_EQ(source->Time(), 1.5f);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_GE(source->Time(), 1.5f);
    // Stop() drops the position, so this Play() starts from 0. The 0.5 s bound allows for a slow
    // machine and is still far from 1.5 s.
    source->Stop();
    source->Play();
    EXPECT_LT(source->Time(), 0.5f) << "a set time is used by one Play only";
}

TEST_F(AudioSourceTest, ResetDevice_SourcesCarryOnAndStayPlayable) {
    auto clip = Tone("long", 2.0f);
    // One source for each state a reset has to carry over: playing, paused and never started.
    AudioSource* playing = Source(clip);
    AudioSource* paused = Source(clip);
    AudioSource* idle = Source(clip);
    playing->Play();
    paused->Play();
    Sleep(100);
    paused->Pause();
    float playingAt = playing->Time();
    float pausedAt = paused->Time();
    uint64_t generation = AudioEngine::DeviceGeneration();

    ASSERT_TRUE(scene->GetSystem<AudioSystem>()->ResetDevice());
    EXPECT_NE(AudioEngine::DeviceGeneration(), generation);
    EXPECT_TRUE(playing->IsPlaying());
    // Read back to the sample, so at most a sample earlier.
    EXPECT_GE(playing->Time(), playingAt - 1e-3f);
    EXPECT_TRUE(paused->IsPaused());
    EXPECT_NEAR(paused->Time(), pausedAt, 0.01f);
    EXPECT_FALSE(idle->IsPlaying());

    // Being reported in the right state is not enough: the sources must also start and resume on
    // the reset device.
    idle->Play();
    paused->UnPause();
    Sleep(100);
    for (AudioSource* source : {playing, paused, idle}) EXPECT_TRUE(source->IsPlaying());
    EXPECT_GT(idle->Time(), 0.0f);
    EXPECT_GT(paused->Time(), pausedAt);
}

TEST_F(AudioSourceTest, NoDevice_PlaybackKeepsTimeFromUnscaledTime) {
    auto clip = Tone("half", 0.5f);
    // Set before any Play(), so both sources start without an output and keep their own time.
    AudioEngine::SetNoDeviceForTesting(true);
    ASSERT_FALSE(AudioEngine::HasDevice());
    AudioSource* once = Source(clip);
    AudioSource* looped = Source(clip, true);
    once->Play();
    looped->Play();
    Time::SetTimeScale(0.0f); // sound follows real time, not game time
    // 18 steps of 1/60 s are 0.3 s of unscaled time; with the scale at 0, a source following game
    // time would still be at 0.
    for (int i = 0; i < 18; ++i) scene->Step(1 / 60.f);
    EXPECT_TRUE(once->IsPlaying());
    EXPECT_NEAR(once->Time(), 0.3f, 1e-3f);
    once->Pause();
    // Another 0.5 s brings the loop to 0.8 s, which wraps once in the 0.5 s clip to 0.3 s. The
    // paused source stays at its own 0.3 s.
    for (int i = 0; i < 30; ++i) scene->Step(1 / 60.f);
    EXPECT_NEAR(once->Time(), 0.3f, 1e-3f);
    EXPECT_NEAR(looped->Time(), 0.8f - 0.5f, 1e-3f);
    EXPECT_TRUE(looped->IsPlaying());
    once->UnPause();
    for (int i = 0; i < 15; ++i) scene->Step(1 / 60.f);
    EXPECT_FALSE(once->IsPlaying()) << "0.3 s + 0.25 s is past the end";
    EXPECT_FLOAT_EQ(once->Time(), 0.0f);

    // A device that turns up later takes over the running loop.
    AudioEngine::SetNoDeviceForTesting(false);
    ASSERT_TRUE(AudioEngine::HasDevice());
    EXPECT_TRUE(looped->IsPlaying());
    // The clip that ran out before the device appeared is not started again.
    EXPECT_FALSE(once->IsPlaying());
}

TEST_F(AudioSourceTest, DestroyedSources_GiveTheirOpenAlSourcesBack) {
    // Far more sources than OpenAL Soft's default limit of 256, one alive at a time.
    auto clip = Tone("tick", 0.2f);
    // Running out of OpenAL sources shows as a logged warning, so the test counts that text over
    // all 300 rounds.
    LogCapture log;
    for (int i = 0; i < 300; ++i) {
        GameObject* object = GameObject::Create("shot");
        auto* source = object->AddComponent<AudioSource>();
        source->SetClip(clip);
        source->Play();
        // Odd rounds use the deferred destroy, which the Step() below completes, and even rounds
        // the immediate one, so both paths must give the source back.
        if (i % 2)
            Destroy(object);
        else
            DestroyImmediate(object);
        scene->Step(1 / 60.f);
    }
    EXPECT_EQ(log.Count(LogType::Warning, "no source left"), 0);
}

TEST_F(AudioSourceTest, GlobalMuteAndVolume_SetTheListenerGain) {
    auto clip = Tone("tone", 0.2f);
    // Playing a clip opens the output, and the alGetListenerf calls below need its current context
    // to read from.
    Source(clip)->Play();
    ASSERT_TRUE(AudioEngine::HasDevice());
    auto* system = scene->GetSystem<AudioSystem>();
    // No gain is negative, so a query that writes nothing fails the first comparison.
    ALfloat gain = -1;
    system->SetVolume(0.5f);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    system->SetMuted(true);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.0f);
    EXPECT_TRUE(system->ResetDevice());
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.0f) << "a reset keeps the mute";
    system->SetMuted(false);
    system->SetVolume(1.0f);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);
}

} // namespace
