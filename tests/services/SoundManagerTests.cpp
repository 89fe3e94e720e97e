/*
 * Drives SoundManager frame by frame without an audio device, with a hand-moved clock and a fake
 * loader that records each request. A test sets clip lengths, starts the manager, requests sounds
 * and then steps time, checking which channel took the sound, its level in decibels and when it
 * becomes free. Loads finish only when the manager is updated, so a clip passes from requested to
 * loaded across a ManualUpdate call. The loader and clock are static hooks on SoundManager, so the
 * fixture installs them before each test and clears them afterwards. One test uses the engine's
 * own loader and waits in real time.
 */
#include "services/SoundManager.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "services/MusicPlayer.h"
#include "services/SoundPlayer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <thread>

using namespace engine;
using Pelkin::HyperCasual::SoundLoadRequest;
using Pelkin::HyperCasual::SoundManager;
using Pelkin::HyperCasual::SoundPlayer;

namespace {

// A load the test finishes by hand: with a sound, with nothing, or with an asset of another type.
struct FakeLoad final : SoundLoadRequest {
    // Read again at each poll, so a test can finish a load long after the request by setting it
    // through the loads map.
    bool done = false;
    std::shared_ptr<AudioClip> sound;
    std::string foreignType;
    bool IsDone() override { return done; }
    // Hides the sound until the load is done, so code that reads it too early gets null just as it
    // would for a failed load.
    std::shared_ptr<AudioClip> Sound() override { return done ? sound : nullptr; }
    std::string ForeignTypeName() override { return foreignType; }
};

// Builds a mono clip of constant samples at 1000 per second, so its length follows directly from
// the sample count: 0.25 s gives 250 samples.
std::shared_ptr<AudioClip> Tone(const std::string& name, float seconds) {
    const int rate = 1000;
    return std::make_shared<AudioClip>(name, rate, 1,
                                       std::vector<int16_t>(static_cast<size_t>(seconds * rate), 100));
}

// Fixture whose loader decides the outcome by name: a path listed in lengths gets a tone of that
// length, while an unlisted path finishes at once with no sound, which is a failed load. SetUp
// leaves now, holdLoads, lengths and the load records untouched, so tests that call TearDown and
// SetUp for each table row carry them from row to row.
class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        AudioEngine::SetNoDeviceForTesting(true);
        scene = std::make_unique<Scene>();
        // The lambda reads the member at each call, so the manager sees time move only when a test
        // changes now, normally through Step.
        SoundManager::SetClock([this] { return now; });
        SoundManager::SetLoader([this](const std::string& path) {
            ++loadCount[path];
            auto load = std::make_shared<FakeLoad>();
            if (auto it = lengths.find(path); it != lengths.end()) {
                load->sound = Tone(path, it->second);
                load->done = !holdLoads;
            } else {
                load->done = true;
            }
            loads[path] = load;
            return load;
        });
        manager = GameObject::Create("SoundManager")->AddComponent<SoundManager>();
    }
    // The scene goes first, while the fake loader and clock are still installed. The hooks must
    // then be cleared because their lambdas capture this fixture, which is gone after the test.
    void TearDown() override {
        scene.reset();
        SoundManager::SetLoader(nullptr);
        SoundManager::SetClock(nullptr);
        AudioEngine::SetNoDeviceForTesting(false);
    }

    // The fields are written before ManualStart because that call builds the channel objects from
    // seChannelCount. Tests that need other settings, such as preloadClips, set them before
    // calling this.
    void Start(int channels = 4, int cacheSize = 32) {
        manager->seChannelCount = channels;
        manager->clipCacheSize = cacheSize;
        manager->ManualStart();
    }
    // One frame: game time (which the sources play on), the clock, then the manager.
    void Step(float dt) {
        scene->Step(dt);
        now += dt;
        manager->ManualUpdate(dt);
    }
    void Clips(std::initializer_list<std::pair<const char*, float>> clips) {
        for (auto& [name, seconds] : clips) lengths[name] = seconds;
    }
    // Loads the clips and completes them.
    void Loaded(std::initializer_list<std::pair<const char*, float>> clips) {
        Clips(clips);
        for (auto& c : clips) manager->Preload(c.first);
        // A zero-length update lets the manager collect the finished loads without advancing a
        // delay or fade. With holdLoads set the clips would still be loading afterwards.
        manager->ManualUpdate(0);
    }
    // Dereferences the channel without a check, so the index must belong to a channel that Start
    // created.
    const SoundManager::Channel& Se(int i) { return *manager->SeChannel(i); }

    std::unique_ptr<Scene> scene;
    SoundManager* manager = nullptr;
    double now = 100.0;
    // Looked at when a load is requested, so changing it later affects only later requests. It
    // matters only for paths listed in lengths.
    bool holdLoads = false;
    std::map<std::string, float> lengths;
    std::map<std::string, int> loadCount;
    std::map<std::string, std::shared_ptr<FakeLoad>> loads;
};

TEST_F(SoundManagerTest, ManualStart_CreatesNamedChannelObjectsAndInstanceLivesUntilDestroyed) {
    Start(3);
    Transform* root = manager->transform();
    std::vector<std::string> names;
    for (size_t i = 0; i < root->ChildCount(); ++i) {
        GameObject* child = root->GetChild(i)->gameObject();
        names.push_back(child->Name());
        EXPECT_NE(child->GetComponent<AudioSource>(), nullptr) << child->Name();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"BgmChannel0", "BgmChannel1", "SeChannel0", "SeChannel1",
                                               "SeChannel2"}));
    EXPECT_EQ(SoundManager::Instance, manager);

    Destroy(manager->gameObject());
    scene->Step(0.01f);
    EXPECT_EQ(SoundManager::Instance, nullptr);
}

TEST_F(SoundManagerTest, PlaySe_AllBusy_TakesTheFirstOfTheEarliestEnding) {
    Start();
    Loaded({{"a", 1.0f}, {"b", 0.5f}, {"c", 2.0f}, {"d", 0.5f}, {"e", 1.0f}});
    for (const char* name : {"a", "b", "c", "d"}) manager->PlaySe(name);

    // The four channels end after 1.0, 0.5, 2.0 and 0.5 s. Channels 1 and 3 tie for the earliest
    // end and the lower index wins, so "b" is replaced and "d" goes on.
    EXPECT_EQ(manager->PlaySe("e"), 1);
    EXPECT_EQ(Se(1).ClipName(), "e");
    EXPECT_EQ(Se(3).ClipName(), "d");
}

TEST_F(SoundManagerTest, PlaySe_AllBusyLooping_PlaysNothing) {
    Start(2);
    Loaded({{"loop", 1.0f}, {"hit", 0.2f}});
    manager->PlaySe("loop", 0, true);
    manager->PlaySe("loop", 0, true);
    // A looping sound has no end to compare, so neither channel may be taken over and the new
    // request is dropped.
    EXPECT_EQ(manager->PlaySe("hit"), SoundManager::NOT_PLAYED);
    EXPECT_EQ(Se(0).ClipName(), "loop");
    EXPECT_EQ(Se(1).ClipName(), "loop");
}

TEST_F(SoundManagerTest, PlaySe_StopSame_TakesTheSameNameChannelEvenWithAnEarlierFreeOne) {
    Start();
    Loaded({{"a", 1.0f}, {"b", 1.0f}, {"c", 1.0f}});
    for (const char* name : {"a", "b", "c"}) manager->PlaySe(name);
    manager->StopSe(0);
    ASSERT_FALSE(Se(0).Busy());

    // Channel 0 is free while "c" still plays on channel 2. Stopping the same name must restart it
    // there; without that flag the first free channel, 0, is used.
    EXPECT_EQ(manager->PlaySe("c", 0, false, true), 2);
    EXPECT_EQ(manager->PlaySe("c", 0, false, false), 0);
}

TEST_F(SoundManagerTest, PlaySe_AtOrBelowSilence_PlaysNothing) {
    Start();
    Loaded({{"a", 1.0f}});
    // The three levels add up in decibels: -30 - 20 - 30 = -80 counts as silence, while a request
    // of -29 gives -79 and is played. The refused request must not occupy channel 0, which the
    // second one then gets.
    manager->SetMasterVolume(-30.0f);
    manager->SetSeVolume(-20.0f);
    EXPECT_EQ(manager->PlaySe("a", -30.0f), SoundManager::NOT_PLAYED);
    EXPECT_EQ(manager->PlaySe("a", -29.0f), 0);
}

TEST_F(SoundManagerTest, PlaySeIfLouder_ReplacesOnlyAQuieterSameNameSound) {
    struct Row {
        float volume;
        int expected;
    };
    // With the sounds at -10, a request at -12 is quieter and one at -10 is merely equal, so both
    // are refused. Only -6 replaces a sound, and just the one on channel 0.
    for (Row row :
         {Row{-12.0f, SoundManager::NOT_PLAYED}, Row{-10.0f, SoundManager::NOT_PLAYED}, Row{-6.0f, 0}}) {
        SCOPED_TRACE(row.volume);
        TearDown();
        SetUp();
        Start();
        Loaded({{"hit", 1.0f}});
        // Fills the four channels with the same name, so the request cannot simply use a free one.
        for (int i = 0; i < 4; ++i) manager->PlaySe("hit", -10.0f);
        Step(0.1f);
        // Taken after a step so that it is past the start: a refused request that restarted the
        // sound anyway would show up as a changed time.
        const float time0 = Se(0).Time();

        EXPECT_EQ(manager->PlaySeIfLouder("hit", row.volume), row.expected);
        EXPECT_FLOAT_EQ(Se(0).Volume, row.expected == 0 ? row.volume : -10.0f);
        if (row.expected != 0) {
            EXPECT_FLOAT_EQ(Se(0).Time(), time0);
        }
        for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(Se(i).Volume, -10.0f);
    }
}

TEST_F(SoundManagerTest, PlaySeIfLouder_FreeChannelHoldingAnotherClip_LogsTheOverwrite) {
    Start(1);
    Clips({{"hit", 1.0f}});
    holdLoads = true;
    manager->PlaySe("missing-yet", -3.0f);
    // The clip fails after the channel took it: the channel is free but still holds it.
    loads["missing-yet"]->done = true;
    LogCapture log;
    Step(0.1f);
    ASSERT_FALSE(Se(0).Busy());
    ASSERT_EQ(Se(0).ClipName(), "missing-yet");

    // At -6.5 this is quieter than the -3 of the earlier request, yet it is accepted because the
    // channel is free. The log line names the clip the channel still held.
    EXPECT_EQ(manager->PlaySeIfLouder("hit", -6.5f), 0);
    EXPECT_TRUE(log.Has(LogType::Info, " Play Overrite hit 0 -> 0 -6.5 stopped=missing-yet"));
}

TEST_F(SoundManagerTest, MasterFade_ReachesHalfwayAtHalfTimeAndStaysAtTargetUntilSet) {
    Start();
    manager->FadeMasterVolume(-80.0f, 0.5f);
    // Five steps of 0.05 s are half of the 0.5 s fade, and -40 is halfway from 0 to -80, so the
    // fade is linear in decibels. The ten further steps run past the end to show that the level
    // stops at the target.
    for (int i = 0; i < 5; ++i) Step(0.05f);
    EXPECT_NEAR(manager->MasterVolume(), -40.0f, 1e-3f);
    for (int i = 0; i < 10; ++i) Step(0.05f);
    EXPECT_FLOAT_EQ(manager->MasterVolume(), -80.0f);
    Step(1.0f);
    EXPECT_FLOAT_EQ(manager->MasterVolume(), -80.0f);

    // A finished fade must let go of the volume; if it were still applied on later updates, the
    // step below would pull the level back to -80.
    manager->SetMasterVolume(-5.0f);
    Step(0.1f);
    EXPECT_FLOAT_EQ(manager->MasterVolume(), -5.0f);
}

// Twelve clips are requested into a cache of eight, and the names are listed with the latest
// request first. Unused clips lose c0 to c3. When c0 is playing or still loading it must stay, so
// c4 is unloaded in its place and the count remains eight.
TEST_F(SoundManagerTest, CacheTrimming_UnloadsTheLeastRecentlyRequestedUnusedClips) {
    struct Row {
        const char* name;
        // 0: none, 1: oldest clip is playing, 2: oldest clip is still loading
        int holdOldest;
        std::vector<std::string> expected;
    };
    std::vector<Row> rows = {
        {"all unused", 0, {"c11", "c10", "c9", "c8", "c7", "c6", "c5", "c4"}},
        {"oldest referenced", 1, {"c11", "c10", "c9", "c8", "c7", "c6", "c5", "c0"}},
        {"oldest loading", 2, {"c11", "c10", "c9", "c8", "c7", "c6", "c5", "c0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        Start(4, 8);
        for (int i = 0; i < 12; ++i) lengths["c" + std::to_string(i)] = 1.0f;
        // Holds back the load of c0 alone; the flag is cleared before the other clips are
        // requested.
        holdLoads = row.holdOldest == 2;
        manager->Preload("c0");
        holdLoads = false;
        if (row.holdOldest == 1) {
            // Completes the load of c0 before it is played, so the channel refers to a loaded
            // clip. The later preloads then make c0 the oldest request again.
            manager->ManualUpdate(0);
            manager->PlaySe("c0");
        }
        for (int i = 1; i < 12; ++i) manager->Preload("c" + std::to_string(i));
        manager->ManualUpdate(0);
        EXPECT_EQ(manager->Clips()->RankedNames(), row.expected);
    }
}

TEST_F(SoundManagerTest, PreloadClips_LoadAtStart_SoTheirFirstPlayStartsNoLoad) {
    lengths["Lab/hit"] = 1.0f;
    lengths["Lab/impact"] = 1.0f;
    lengths["Lab/other"] = 1.0f;
    // Must be filled in before Start, since the manager requests these clips while it starts.
    manager->preloadClips = {"Lab/hit", "Lab/impact"};
    Start();
    EXPECT_EQ(loadCount["Lab/hit"], 1);
    EXPECT_EQ(loadCount["Lab/impact"], 1);
    // Uses count because operator[] would insert an entry for the name and so change what is being
    // checked.
    EXPECT_EQ(loadCount.count("Lab/other"), 0u);
    Step(0.1f);
    EXPECT_NE(manager->PlaySe("Lab/hit"), SoundManager::NOT_PLAYED);
    EXPECT_NE(manager->PlaySe("Lab/impact"), SoundManager::NOT_PLAYED);
    // A clip that has not been loaded still gets a channel at once; the sound follows when the
    // load arrives.
    EXPECT_NE(manager->PlaySe("Lab/other"), SoundManager::NOT_PLAYED);
    EXPECT_EQ(loadCount["Lab/hit"], 1) << "preloaded: played from the loaded clip";
    EXPECT_EQ(loadCount["Lab/impact"], 1);
    EXPECT_EQ(loadCount["Lab/other"], 1) << "not preloaded: its first play loads it";
}

TEST_F(SoundManagerTest, FailedClip_LoggedOnceStaysKnownAndIsNeverRequestedAgain) {
    // A cache size of zero leaves no room for unused clips, so the entry counted below survives
    // only because failed clips are kept. Forgetting it would cause another load and another log
    // line at the next play.
    Start(2, 0);
    LogCapture log;
    EXPECT_EQ(manager->PlaySe("nothing"), 0);
    for (int i = 0; i < 3; ++i) Step(0.1f);
    // Gets channel 0 again, because the failed load freed it during the steps above.
    EXPECT_EQ(manager->PlaySe("nothing"), 0);
    for (int i = 0; i < 3; ++i) Step(0.1f);

    EXPECT_EQ(log.Count(LogType::Exception, "can't load asset name=nothing"), 1);
    EXPECT_EQ(loadCount["nothing"], 1);
    EXPECT_EQ(manager->Clips()->Count(), 1);
    EXPECT_FALSE(Se(0).Playing);
}

TEST_F(SoundManagerTest, ForeignAsset_LogsTheTypeItFound) {
    Start();
    // Replaces the fixture's loader, so loads and loadCount stay unchanged here. TearDown removes
    // this one as well.
    SoundManager::SetLoader([](const std::string&) {
        auto load = std::make_shared<FakeLoad>();
        load->done = true;
        load->foreignType = "TextAsset";
        return load;
    });
    LogCapture log;
    manager->Preload("notes");
    Step(0.1f);
    EXPECT_TRUE(log.Has(LogType::Exception, "asset is not AudioClip type=TextAsset"));
}

TEST_F(SoundManagerTest, Delay_StartsOnTheFirstStepWhoseRemainingDelayIsZeroOrLess) {
    Start();
    Loaded({{"a", 1.0f}});
    // The delay is tested before the step's own time is taken off: the three steps begin with 0.3,
    // 0.15 and 0 s left, so the third one starts the sound.
    manager->PlaySe("a", 0, false, false, 1.0f, 0.3f);
    Step(0.15f);
    EXPECT_FALSE(Se(0).Playing);
    Step(0.15f);
    EXPECT_FALSE(Se(0).Playing) << "0.15 s were still left before this step";
    Step(0.15f);
    EXPECT_TRUE(Se(0).Playing);
}

TEST_F(SoundManagerTest, ClipStillLoading_StartsWhenItArrivesAndEndsWithTheSound) {
    Start();
    Clips({{"late", 0.25f}});
    holdLoads = true;
    // The channel number is returned while the clip is still loading. From then on the channel is
    // busy but not playing, which keeps other requests from taking it as free.
    EXPECT_EQ(manager->PlaySe("late"), 0);
    EXPECT_TRUE(manager->IsClipLoading("late"));
    Step(0.1f);
    EXPECT_TRUE(Se(0).Busy());
    EXPECT_FALSE(Se(0).Playing);

    loads["late"]->done = true;
    Step(0.1f);
    EXPECT_TRUE(Se(0).Playing);
    // Half a second is well past the 0.25 s clip, so the channel must have freed itself and
    // dropped its clip pointer.
    for (int i = 0; i < 5; ++i) Step(0.1f);
    EXPECT_FALSE(Se(0).Busy());
    EXPECT_EQ(Se(0).Clip, nullptr);
}

TEST_F(SoundManagerTest, ClipShorterThanAFrame_FreesItsChannelUnlessItLoops) {
    struct Row {
        bool loop;
        bool busyAfter;
    };
    for (Row row : {Row{false, false}, Row{true, true}}) {
        SCOPED_TRACE(row.loop ? "looping" : "one-shot");
        TearDown();
        SetUp();
        Start(1);
        // At 0.07 s the clip starts and ends inside a single 0.1 s step, so the manager may never
        // see it playing between two updates and must still notice the end.
        Loaded({{"tick", 0.07f}});
        ASSERT_EQ(manager->PlaySe("tick", 0, row.loop), 0);
        for (int i = 0; i < 3; ++i) Step(0.1f);
        EXPECT_EQ(Se(0).Busy(), row.busyAfter);
        // The count has to return to zero with the channel, or the cache could never unload the
        // clip.
        EXPECT_EQ(manager->Clips()->Find("tick")->referenceCount, row.busyAfter ? 1 : 0);
    }
}

TEST_F(SoundManagerTest, FadeIn_RisesToTheRequestedLevelNotFullScale) {
    Start();
    Loaded({{"music", 10.0f}});
    manager->PlayBgm("music", -10.0f, true, 0.0f, 1.0f);
    Step(0.5f);
    // The fade runs from -80 to the requested -10, so halfway is -45. A fade towards full scale
    // would be at -40 here and end too loud.
    EXPECT_NEAR(manager->BgmChannel(0)->Volume, -45.0f, 1e-3f);
    for (int i = 0; i < 10; ++i) Step(0.5f);
    EXPECT_FLOAT_EQ(manager->BgmChannel(0)->Volume, -10.0f);
    EXPECT_EQ(manager->BgmName(), "music");
    EXPECT_TRUE(manager->BgmLooping());
}

TEST_F(SoundManagerTest, StopWithFade_FadesToSilenceOrStopsAtOnceWithoutFadeTime) {
    Start();
    Loaded({{"a", 10.0f}});
    manager->PlaySe("a", -20.0f);
    manager->PlaySe("a", -20.0f);
    Step(0.1f);

    // Without a fade time the channel is free on return, with no update in between.
    manager->StopSe(0, 0.0f);
    EXPECT_FALSE(Se(0).Busy());

    manager->StopSe(1, 1.0f);
    Step(0.5f);
    EXPECT_TRUE(Se(1).Playing);
    // Halfway from -20 down to -80 is -50. The next half second reaches silence, which frees the
    // channel.
    EXPECT_NEAR(Se(1).Volume, -50.0f, 1e-3f);
    Step(0.5f);
    EXPECT_FALSE(Se(1).Busy());

    manager->PlayBgm("a");
    Step(0.1f);
    ASSERT_TRUE(manager->BgmPlaying());
    manager->StopBgm(0.0f);
    EXPECT_FALSE(manager->BgmPlaying());
}

// Covers sounds whose requested level leaves nothing to fade, so a fade down to the floor cannot
// be relied on to end them. In the first row -85 plus an effect volume of 10 gives an audible -75
// although the request itself is below -80. Those sounds stop before half the duration, while a
// channel set louder since then fades normally.
TEST_F(SoundManagerTest, StopWithFade_RequestAtOrBelowTheFloor_EndsWithinItsDuration) {
    struct Row {
        const char* name;
        float seVolume;
        float volume;
        // Applied after the sound started: a new silence threshold, or a new faded level.
        std::optional<float> silenceAfter;
        std::optional<float> fadedAfter;
        bool audibleHalfway;
    };
    const std::nullopt_t unchanged = std::nullopt;
    for (const Row& row : {
             Row{"below the floor, raised by the effect volume", 10.0f, -85.0f, unchanged, unchanged, false},
             Row{"exactly at the floor", 10.0f, -80.0f, unchanged, unchanged, false},
             Row{"threshold raised above the sound", 0.0f, -20.0f, -10.0f, unchanged, false},
             Row{"below the floor but set louder since", 10.0f, -85.0f, unchanged, -20.0f, true},
         }) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        Start();
        Loaded({{"a", 10.0f}});
        manager->SetSeVolume(row.seVolume);
        ASSERT_EQ(manager->PlaySe("a", row.volume), 0);
        Step(0.1f);
        ASSERT_TRUE(Se(0).Playing);
        if (row.silenceAfter) manager->SetSilenceThresholdDb(*row.silenceAfter);
        // The two-argument form sets the level of one channel; the call with a single argument
        // above sets the volume shared by the effects.
        if (row.fadedAfter) manager->SetSeVolume(0, *row.fadedAfter);

        manager->StopSe(0, 1.0f);
        for (int i = 0; i < 5; ++i) Step(0.1f);
        EXPECT_EQ(Se(0).Playing, row.audibleHalfway);
        // Together with the five steps before, this is 1.1 s, one step past the fade, so rounding
        // in the summed times cannot decide the result.
        for (int i = 0; i < 6; ++i) Step(0.1f);
        EXPECT_FALSE(Se(0).Busy());
    }
}

TEST_F(SoundManagerTest, PlayBgm_CrossFadesOntoTheOtherChannelAfterTheFadeOutLessOverlap) {
    Start();
    Loaded({{"first", 10.0f}, {"second", 10.0f}});
    manager->PlayBgm("first");
    Step(0.1f);
    manager->PlayBgm("second", 0.0f, true, 1.0f, 0.0f, 0.4f);
    // The name is that of the requested music, even though the first piece is still fading out and
    // the second is silent.
    EXPECT_EQ(manager->BgmName(), "second");
    // Starts 1.0 - 0.4 s later, on the step after the delay has run out.
    Step(0.6f);
    EXPECT_FALSE(manager->BgmChannel(1)->Playing);
    Step(0.1f);
    EXPECT_TRUE(manager->BgmChannel(1)->Playing);
    EXPECT_TRUE(manager->BgmChannel(0)->Playing);
    // Brings the total to 1.1 s, beyond the 1.0 s fade-out. At 0.7 s both channels were playing,
    // which is the overlap.
    Step(0.4f);
    EXPECT_FALSE(manager->BgmChannel(0)->Busy());

    // The same name again is ignored by default.
    manager->PlayBgm("second");
    EXPECT_TRUE(manager->BgmChannel(1)->Playing);
}

TEST_F(SoundManagerTest, ReserveBgm_WaitsForTheCurrentMusicToEnd) {
    Start();
    Loaded({{"intro", 0.5f}, {"loop", 5.0f}});
    // Played without looping, because a reservation waits for the end of the current music and a
    // loop would not reach one.
    manager->PlayBgm("intro", 0, false);
    Step(0.1f);
    manager->ReserveBgm("loop");
    Step(0.1f);
    EXPECT_TRUE(manager->BgmChannel(0)->Playing);
    EXPECT_FALSE(manager->BgmChannel(1)->Playing);
    for (int i = 0; i < 6; ++i) Step(0.1f);
    EXPECT_FALSE(manager->BgmChannel(0)->Busy());
    // The reserved music may need one more update after the old channel is freed, so its start is
    // checked only after this step.
    Step(0.1f);
    EXPECT_TRUE(manager->BgmChannel(1)->Playing);
}

TEST_F(SoundManagerTest, ReserveWhileReserved_ReplacesThePendingReservationAndKeepsTheMusicPlaying) {
    Start();
    Loaded({{"intro", 0.5f}, {"first", 5.0f}, {"second", 5.0f}});
    manager->PlayBgm("intro", 0, false);
    Step(0.1f);
    manager->ReserveBgm("first");
    // The second reservation takes the place of the first one and must not touch channel 0, where
    // the intro is still audible.
    manager->ReserveBgm("second");
    Step(0.1f);
    EXPECT_TRUE(manager->BgmChannel(0)->Playing) << "the audible music keeps playing";
    EXPECT_EQ(manager->BgmChannel(0)->ClipName(), "intro");
    for (int i = 0; i < 7; ++i) Step(0.1f);
    EXPECT_TRUE(manager->BgmPlaying()) << "the newest reservation follows the music that ended";
    EXPECT_EQ(manager->BgmName(), "second");
    for (int c = 0; c < 2; ++c) EXPECT_NE(manager->BgmChannel(c)->ClipName(), "first") << c;
}

TEST_F(SoundManagerTest, MusicRequestWhileReserved_ReplacesTheAudibleMusicAndDropsTheReservation) {
    struct Row {
        const char* next;
        const char* expectedName;
    };
    for (Row row : {Row{"", ""}, Row{"third", "third"}}) {
        SCOPED_TRACE(*row.next ? "PlayBgm" : "StopBgm");
        TearDown();
        SetUp();
        Start();
        Loaded({{"intro", 5.0f}, {"reserved", 5.0f}, {"third", 5.0f}});
        manager->PlayBgm("intro");
        Step(0.1f);
        manager->ReserveBgm("reserved");
        Step(0.1f);

        if (*row.next)
            manager->PlayBgm(row.next, 0.0f, true, 0.5f);
        else
            manager->StopBgm(0.5f);
        // Half of the 0.5 s fade. The intro must still hold its channel, so the request replaces
        // the audible music and not just the silent reservation.
        Step(0.25f);
        EXPECT_EQ(manager->BgmChannel(0)->ClipName(), "intro") << "fades out over its duration";
        // Leaves ample time for the fade to end. If the reservation had survived, it would start
        // now that the intro is gone.
        for (int i = 0; i < 10; ++i) Step(0.1f);

        EXPECT_EQ(manager->BgmName(), row.expectedName);
        EXPECT_EQ(manager->BgmPlaying(), *row.expectedName != 0);
        for (int c = 0; c < 2; ++c) {
            EXPECT_NE(manager->BgmChannel(c)->ClipName(), "intro") << c;
            EXPECT_NE(manager->BgmChannel(c)->ClipName(), "reserved") << c;
        }
    }
}

TEST_F(SoundManagerTest, StopAllLoopSe_StopsOnlyLoopingChannels) {
    Start();
    Loaded({{"a", 5.0f}});
    manager->PlaySe("a", 0, true);
    manager->PlaySe("a", 0, false);
    // Takes effect at once, without an update, and must leave the one-shot sound of the same clip
    // alone.
    manager->StopAllLoopSe();
    EXPECT_FALSE(Se(0).Busy());
    EXPECT_TRUE(Se(1).Busy());
    manager->StopAllSe();
    EXPECT_FALSE(Se(1).Busy());
}

TEST_F(SoundManagerTest, EngineLoader_PlaysAnAssetAndReportsAMissingOne) {
    // Removes the fake so that the engine's own loader reads real files from the asset folder.
    SoundManager::SetLoader(nullptr);
    Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    AudioClip::SetClipRoot("");
    manager->assetRootPath = "Sounds";
    Start();
    LogCapture log;
    EXPECT_EQ(manager->PlaySe("ChainHit"), 0);
    EXPECT_EQ(manager->PlaySe("NoSuchSound"), 1);
    // Waits at most 500 times 10 ms, about five seconds of real time. PollLoads delivers finished
    // loads, and the zero step lets the manager see them without using up the sound's playing
    // time.
    for (int i = 0; i < 500 && manager->IsAnyClipLoading({"ChainHit", "NoSuchSound"}); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        AudioClip::PollLoads();
        Step(0.0f);
    }
    Step(0.01f);
    EXPECT_TRUE(Se(0).Playing);
    EXPECT_GT(manager->Clips()->GetClipLength("ChainHit"), 0.0f);
    EXPECT_FALSE(Se(1).Playing);
    EXPECT_EQ(log.Count(LogType::Exception, "can't load asset name=NoSuchSound"), 1);
}

TEST_F(SoundManagerTest, SoundPlayer_PlaysOneOfItsClipsWithStopSame) {
    Start();
    Loaded({{"chirp", 1.0f}});
    auto* player = GameObject::Create("bird")->AddComponent<SoundPlayer>();
    player->clipNames = {"chirp"};
    player->Play();
    // The repeated play restarts the clip on channel 0 instead of layering it on channel 1.
    player->Play();
    EXPECT_EQ(Se(0).ClipName(), "chirp");
    EXPECT_FALSE(Se(1).Busy());
}

} // namespace

// The game's music waits for the manager, then loops on a music channel, started once.
TEST_F(SoundManagerTest, MusicPlayer_StartsTheLoopOnceTheManagerRuns) {
    auto* music = GameObject::Create("Music")->AddComponent<Pelkin::HyperCasual::MusicPlayer>();
    music->clipName = "ambience";
    Clips({{"ambience", 10.0f}});
    // Also updates the manager before it was started, so ManualUpdate has to cope with having no
    // channels yet.
    Step(0.1f);
    EXPECT_FALSE(music->IsStarted()) << "no manager running yet";
    Start();
    for (int i = 0; i < 30; ++i) Step(0.1f);
    EXPECT_TRUE(music->IsStarted());
    EXPECT_EQ(manager->BgmName(), "ambience");
    EXPECT_TRUE(manager->BgmPlaying());
    EXPECT_TRUE(manager->BgmLooping());
    // The player is polled for thirty frames after its start, so a single load together with the
    // name above shows that the request is not repeated wastefully.
    EXPECT_EQ(loadCount["ambience"], 1);
    EXPECT_EQ(manager->SeChannel(0)->ClipName(), "") << "not on an effect channel";
}
