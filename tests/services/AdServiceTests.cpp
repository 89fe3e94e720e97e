/*
 * Runs the service's advertisement and review flow in simulated time and checks readiness, load
 * timers, sent events and saved state. The fixture only wires the objects together; a test may
 * change the configuration first and then calls Start, which hands it to the ad service and starts
 * everything. Time passes only when the scene is stepped, in frames of 20 ms, so waits of minutes
 * cost little real time. An attempt to show an advertisement is a routine that sets a flag at its
 * end, and the tests step frames until they can check that flag.
 */
#include "ServiceFixture.h"
#include "bench/AllocationCount.h"
#include "engine/core/Application.h"

#include "engine/core/LogCapture.h"
#include "engine/ui/Button.h"
#include "sdk/NetworkReachability.h"
#include "services/AdOverlay.h"
#include "services/AdService.h"
#include "services/SoundManager.h"
#include "services/StoreReview.h"

#include <algorithm>

using namespace servicetest;
using engine::LogType;

namespace {

// Frame length of each step: 0.02 s, so one second is 50 frames.
constexpr float DT = 1.0f / 50.0f;

// The system service with the ad service, its overlay and a sound manager, as the game scene
// wires them, over a stand-in SDK that answers loads at once.
class AdServiceTest : public ServiceTest {
protected:
    // Nothing is started here, so that a test can still change config before it calls Start.
    void SetUp() override {
        ServiceTest::SetUp();
        sdk::NetworkReachability::SetReachable(true);
        // The review platform outlives a test, so errors configured by an earlier one are cleared
        // here.
        StoreReview::Platform().Configure({});
        NextRun(false);
        auto* soundObject = engine::GameObject::Create("SoundManager");
        sound = soundObject->AddComponent<SoundManager>();
        service->soundManager = sound;
        engine::GameObject* adObject = engine::GameObject::Create("AdService", service->transform());
        ads = adObject->AddComponent<AdService>();
        ads->mediationConfig = config;
        overlay = adObject->AddComponent<AdOverlay>();
        service->adServiceComponent = ads;
    }
    void TearDown() override {
        sdk::NetworkReachability::Reset();
        ServiceTest::TearDown();
    }
    void Start() {
        // Copied again because the test may have changed config since SetUp; a change made after
        // this line does not reach the ad service.
        ads->mediationConfig = config;
        service->ManualStart(kit, entries, nullptr);
        Run(0.1f);
        ASSERT_TRUE(ads->Started());
    }
    void Run(float seconds) {
        // The small margin absorbs rounding in the summed float. Run(0.1f) makes steps at 0, 0.02,
        // 0.04, 0.06 and 0.08; a sum landing a hair under 0.1 would otherwise add a sixth frame.
        for (float t = 0; t < seconds - 1e-4f; t += DT) scene->Step(DT);
    }
    // Runs the system service's attempt to its end, closing an advertisement once it may be closed.
    bool TryShowInterstitial(float interval) {
        // The return value says that the attempt ended; whether an advertisement appeared is left
        // in shown. An attempt that rightly shows nothing therefore returns true with shown false.
        bool done = false;
        shown = false;
        // The lambda captures nothing and takes its values as parameters, because parameters are
        // copied into the coroutine's frame. Captures would live in the temporary lambda, which is
        // gone after this statement while the routine still runs.
        service->StartRoutine([](SystemService* s, float i, bool* d) -> engine::Routine {
            co_yield s->CoTryShowInterstitial(i, "level_end");
            *d = true;
        }(service, interval, &done));
        // At most 2000 frames, 40 s of scene time, so a routine that hangs fails the test instead
        // of blocking it.
        for (int frame = 0; frame < 2000 && !done; ++frame) {
            scene->Step(DT);
            if (ads->Mediation()->Showing()) {
                shown = true;
                // Asked again in each frame in which the advertisement still shows, so a close
                // that comes too early is simply repeated.
                ads->Mediation()->Close();
            }
            // Plays the user who puts the rating dialog away, since the attempt waits for it.
            if (StoreReview::Platform().DialogOpen()) StoreReview::Platform().Dismiss();
        }
        return done;
    }
    // Counts over everything the back end has received so far in the test, so a repeated check
    // also proves that nothing was added.
    int Count(const std::string& name) const {
        const std::vector<std::string> names = backEnd->Names();
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }

    // Every test gets a fresh copy with its fixture, but a test that calls TearDown and SetUp
    // itself keeps the values it has set. With countdown 0 an advertisement can be closed at once.
    sdk::AdMediationConfig config = [] {
        sdk::AdMediationConfig c;
        c.initDelay = 0;
        c.loadLatency = 0;
        c.fillRate = 1;
        c.countdown = 0;
        return c;
    }();
    SoundManager* sound = nullptr;
    AdService* ads = nullptr;
    AdOverlay* overlay = nullptr;
    // Valid only after TryShowInterstitial, which clears it at the start of each attempt.
    bool shown = false;
};

TEST_F(AdServiceTest, Interval_ShowsOnlyOnceTheAdFreeTimeHasReachedIt) {
    Start();
    Run(1.5f); // loaded and polled
    ASSERT_TRUE(ads->InterstitialReady());

    // The first eligible level passes 0: shown, the timer starts again.
    ASSERT_TRUE(TryShowInterstitial(0));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(service->LastInterstitialShown());
    EXPECT_LT(service->InterstitialTimer(), 0.1f);

    // Time for the next advertisement to load, so that the refusal below can only come from the
    // interval.
    Run(1.5f);
    ASSERT_TRUE(ads->InterstitialReady());
    service->ResetInterstitialTimer();
    Run(29.5f);
    const float before = service->InterstitialTimer();
    ASSERT_NEAR(before, 29.5f, 0.05f);
    ASSERT_TRUE(TryShowInterstitial(30));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(service->LastInterstitialShown());
    Run(0.6f);
    // A refused attempt must leave the timer running. From 29.5 s another 0.6 s brings it past 30,
    // and the next attempt succeeds; a timer reset by the refusal would fail here.
    EXPECT_GT(service->InterstitialTimer(), before + 0.5f);
    ASSERT_TRUE(TryShowInterstitial(30));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(service->LastInterstitialShown());
}

TEST_F(AdServiceTest, NotReady_SendsNotReadyAndTheGameGoesOn) {
    // No load is ever filled, so the attempt finds nothing to show and must still end.
    config.fillRate = 0;
    Start();
    Run(0.5f);
    ASSERT_TRUE(TryShowInterstitial(0));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(service->LastInterstitialShown());
    Run(0.1f);
    EXPECT_EQ(Count("pk_interstitial_not_ready"), 1);
}

TEST_F(AdServiceTest, ReviewDue_RequestedOnceInsteadOfTheInterstitialThenAdsAgain) {
    Start();
    Run(1.5f);
    ASSERT_TRUE(ads->InterstitialReady());
    ASSERT_GT(service->GetSaveData().totalPlayTime, 1.0);
    // Just below the play time asserted above, so the review is due at the next attempt.
    service->reviewRequestTimeInSeconds = 1;

    ASSERT_TRUE(TryShowInterstitial(0));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(service->GetSaveData().reviewRequested);
    // The flag must be in the stored record too, not just in memory, so that a restart does not
    // ask again.
    EXPECT_NE(StoredRecord().find("\"reviewRequested\":true"), std::string::npos);
    Run(0.1f);
    EXPECT_EQ(Count("pk_store_review"), 1);

    // The review is now marked as requested, so the same call goes on to the advertisement that
    // was ready all along.
    ASSERT_TRUE(TryShowInterstitial(0));
    EXPECT_TRUE(shown);
    Run(0.1f);
    EXPECT_EQ(Count("pk_store_review"), 1);
}

TEST_F(AdServiceTest, ReviewInARunWithoutAWindow_IsPutAwaySoTheGameGoesOn) {
    // The destructor puts the flag back on every way out, including an early return from a failed
    // assertion.
    struct Restore {
        bool headless = engine::Application::isHeadless();
        ~Restore() { engine::Application::SetHeadless(headless); }
    } restore;
    engine::Application::SetHeadless(true);
    StoreReview::Platform().Configure(sdk::StoreReviewConfig{});
    Start();
    Run(1.5f);
    service->reviewRequestTimeInSeconds = 1;
    engine::LogCapture log;
    // The platform lives for the whole process: an earlier test may have left its stars.
    const int starsBefore = StoreReview::Platform().SubmittedStars();
    // No stand-in user here: nothing taps the dialog away.
    bool done = false;
    // Started directly because TryShowInterstitial would dismiss the dialog and hide what is
    // tested here.
    service->StartRoutine([](SystemService* s, bool* d) -> engine::Routine {
        co_yield s->CoTryShowInterstitial(0, "level_end");
        *d = true;
    }(service, &done));
    for (int frame = 0; frame < 2000 && !done; ++frame) scene->Step(DT);
    EXPECT_TRUE(done) << "the attempt ends although nobody answers the dialog";
    EXPECT_TRUE(log.Has(LogType::Info, "CoAndroidReview: LauncheReviewFlow()")) << "the dialog was launched";
    EXPECT_FALSE(StoreReview::Platform().DialogOpen());
    EXPECT_EQ(StoreReview::Platform().SubmittedStars(), starsBefore) << "nobody answered";
    EXPECT_TRUE(service->GetSaveData().reviewRequested);
}

TEST_F(AdServiceTest, ReviewErrors_AreLoggedAndTheReviewStillCountsAsRequested) {
    struct Case {
        const char* requestError;
        const char* launchError;
        const char* logged;
    };
    // The first case fails before the dialog could be launched, the second at the launch itself.
    for (const Case& c : {Case{"PlayStoreNotFound", "NoError", "RequestReviewFlow Error: PlayStoreNotFound"},
                          Case{"NoError", "InternalError", "LaunchReviewFlow Error: InternalError"}}) {
        SCOPED_TRACE(c.logged);
        // Rebuilds the fixture for each case; the pair that the test framework calls around the
        // test stays balanced.
        TearDown();
        SetUp();
        sdk::StoreReviewConfig review;
        review.requestError = c.requestError;
        review.launchError = c.launchError;
        // Has to come after SetUp, which resets the platform's configuration.
        StoreReview::Platform().Configure(review);
        Start();
        // With a threshold of 0 s the review is due at once.
        service->reviewRequestTimeInSeconds = 0;
        engine::LogCapture log;
        ASSERT_TRUE(TryShowInterstitial(0));
        EXPECT_TRUE(log.Has(LogType::Error, c.logged));
        EXPECT_FALSE(StoreReview::Platform().DialogOpen());
        EXPECT_TRUE(service->GetSaveData().reviewRequested);
    }
}

TEST_F(AdServiceTest, LoadFailures_BackOffDoublingToSixtyFourAndResetOnSuccess) {
    config.fillRate = 0;
    engine::LogCapture log;
    Start();
    // Each wait is 2 to the power of the failure count, at most 64 s. Loads fail at about 0, 2, 6,
    // 14, 30, 62 and 126 s, so 127 s see exactly seven failures.
    Run(2 + 4 + 8 + 16 + 32 + 64 + 1);
    std::vector<std::string> failures;
    for (const engine::LogMessage& m : log.messages)
        if (m.text.rfind("Interstitial Load Failed: ", 0) == 0) failures.push_back(m.text);
    ASSERT_EQ(failures.size(), 7u);
    // The seventh failure repeats t=64: the count goes on growing, the wait does not.
    const char* expected[] = {"1 t=2", "2 t=4", "3 t=8", "4 t=16", "5 t=32", "6 t=64", "7 t=64"};
    for (size_t i = 0; i < failures.size(); ++i)
        EXPECT_EQ(failures[i].rfind(std::string("Interstitial Load Failed: ") + expected[i], 0), 0u)
            << failures[i];

    // The next load fills: the poll marks it ready and the count starts again.
    ads->Mediation()->SetFillRate(1);
    // One second more than the longest wait, so the pending retry is sure to run.
    Run(65.0f);
    EXPECT_TRUE(ads->InterstitialReady());
    EXPECT_EQ(ads->InterstitialLoadFailCount(), 0);
}

// The retry after a failed load happens while a level runs: its log line is formatted in place.
TEST_F(AdServiceTest, LoadFailureAndRetry_OnceAdsHaveStarted_AllocateNothing) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    config.fillRate = 0;
    Start();
    // Failures at about 0, 2 and 6 s give the count of 3. Whatever is allocated while starting up
    // happens before the measurement.
    Run(2 + 4 + 1);
    ASSERT_EQ(ads->InterstitialLoadFailCount(), 3);
    const uint64_t before = bench::Allocations();
    // 24 s more cover the retries at about 14 and 30 s, so two whole failures lie inside the
    // measured span.
    Run(8 + 16);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_EQ(ads->InterstitialLoadFailCount(), 5);
}

TEST_F(AdServiceTest, NoNetwork_EveryLoadFailsAfterTwoSeconds) {
    sdk::NetworkReachability::SetReachable(false);
    Start();
    // With the usual doubling, failures at 0, 2 and 6 s would have brought the count to 3 by now.
    Run(10.0f);
    EXPECT_FALSE(ads->InterstitialReady());
    // The count starts at 0 before each such failure, so the wait never grows.
    EXPECT_EQ(ads->InterstitialLoadFailCount(), 1);
    EXPECT_LE(ads->InterstitialLoadTimer(), 2.0f);
    EXPECT_GT(ads->InterstitialLoadTimer(), 0.0f);
}

TEST_F(AdServiceTest, RewardedWaiting_HoldsBackTheInterstitialCountdownButInFlightDoesNot) {
    config.fillRate = 0;
    config.loadLatency = 0.5f;
    Start();
    Run(0.6f); // the first interstitial load has failed: it waits 2 s
    ASSERT_GT(ads->InterstitialLoadTimer(), 1.5f);

    ads->LoadRewarded();
    scene->Step(DT); // the rewarded load starts
    // Zero means that the rewarded load is in flight. Only a positive timer, a wait for a retry,
    // holds the interstitial back.
    ASSERT_EQ(ads->RewardedLoadTimer(), 0.0f);
    const float beforeInFlight = ads->InterstitialLoadTimer();
    Run(0.3f);
    // The tolerance leaves room for about one frame of 0.02 s.
    EXPECT_NEAR(ads->InterstitialLoadTimer(), beforeInFlight - 0.3f, 0.03f);

    Run(0.3f); // the rewarded load has failed: it waits 2 s, and the interstitial with it
    ASSERT_GT(ads->RewardedLoadTimer(), 1.0f);
    const float held = ads->InterstitialLoadTimer();
    Run(1.0f);
    // Compared exactly: during the wait the timer is not touched at all, where a running one would
    // have lost a whole second.
    EXPECT_EQ(ads->InterstitialLoadTimer(), held);
}

TEST_F(AdServiceTest, CountryCode_ChinaInAnyCaseOrLength) {
    struct Case {
        const char* code;
        bool china;
    };
    for (const Case& c :
         {Case{"cn", true}, Case{"CHN", true}, Case{"China", true}, Case{"us", false}, Case{"", false}}) {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        // Set after SetUp and before Start, which passes it on with the rest of the configuration.
        config.countryCode = c.code;
        Start();
        EXPECT_EQ(ads->IsInChina(), c.china);
    }
}

TEST_F(AdServiceTest, Clicks_OneEventPerAdAndPerBannerImpression_RevenueReported) {
    config.countdown = 5;
    Start();
    Run(1.5f);
    ASSERT_TRUE(ads->InterstitialReady());
    ASSERT_TRUE(overlay->BannerVisible());
    bool done = false;
    service->StartRoutine([](SystemService* s, bool* d) -> engine::Routine {
        co_yield s->CoTryShowInterstitial(0, "level_end");
        *d = true;
    }(service, &done));
    Run(0.2f);
    ASSERT_TRUE(overlay->AdVisible());
    // The close button waits for the countdown.
    EXPECT_FALSE(overlay->CloseButton()->gameObject()->ActiveSelf());
    // Handlers are invoked directly, so the banner can be clicked under the full-screen
    // advertisement. Each target is clicked twice to show that the second click sends nothing.
    overlay->AdBody()->onClick.Invoke();
    overlay->AdBody()->onClick.Invoke();
    overlay->BannerButton()->onClick.Invoke();
    overlay->BannerButton()->onClick.Invoke();
    // Together with the 0.2 s before it this passes the countdown of 5 s.
    Run(5.0f);
    ASSERT_TRUE(overlay->CloseButton()->gameObject()->ActiveSelf());
    overlay->CloseButton()->onClick.Invoke();
    Run(0.2f);
    EXPECT_TRUE(done);
    EXPECT_FALSE(overlay->AdVisible());

    int interstitialClicks = 0, bannerClicks = 0;
    for (const Analytics::Event& e : backEnd->events)
        if (e.CustomName == "pk_ad_click") {
            const Analytics::Param* placement = FindParam(e, "placement");
            ASSERT_NE(placement, nullptr);
            // Adds 1 when the placement matches, so both totals come from one pass over the same
            // event name.
            interstitialClicks += placement->StringValue == "interstitial";
            bannerClicks += placement->StringValue == "banner";
        }
    EXPECT_EQ(interstitialClicks, 1);
    EXPECT_EQ(bannerClicks, 1);
}

TEST_F(AdServiceTest, AdThatNeverReturns_EmergencyButtonAfterItsWaitEndsIt) {
    // Far longer than the test runs, so the advertisement cannot be closed in the normal way.
    config.countdown = 1000;
    Start();
    Run(1.5f);
    bool done = false;
    service->StartRoutine([](SystemService* s, bool* d) -> engine::Routine {
        co_yield s->CoTryShowInterstitial(0, "level_end");
        *d = true;
    }(service, &done));
    // Still hidden after 4.5 s and visible after 5.5 s: this brackets the wait of the emergency
    // button without fixing it to a frame.
    Run(4.5f);
    EXPECT_TRUE(service->AdPlaying());
    EXPECT_FALSE(ads->AnyVisible());
    Run(1.0f);
    ASSERT_TRUE(ads->AnyVisible());
    overlay->EmergencyButton()->onClick.Invoke();
    Run(0.2f);
    EXPECT_TRUE(done);
    EXPECT_FALSE(ads->AnyVisible());
    // Ended as if shown.
    EXPECT_TRUE(service->LastInterstitialShown());
}

TEST_F(AdServiceTest, FullScreenAd_SoundFadedOutAndBack_PlayTimeStandsStill) {
    config.countdown = 3;
    Start();
    Run(1.5f);
    // A level other than 0 dB, so the last check tells a restored volume from one merely set to
    // full.
    sound->SetMasterVolume(-6);
    bool done = false;
    service->StartRoutine([](SystemService* s, bool* d) -> engine::Routine {
        co_yield s->CoTryShowInterstitial(0, "level_end");
        *d = true;
    }(service, &done));
    Run(1.0f);
    const double playTime = service->GetSaveData().totalPlayTime;
    EXPECT_LE(sound->MasterVolume(), sound->SilenceThresholdDb() + 1);
    Run(1.0f);
    // Exact equality: not one frame of the advertisement may be added to the play time.
    EXPECT_EQ(service->GetSaveData().totalPlayTime, playTime);
    // 3.5 s in all, past the 3 s countdown, so the close below is accepted.
    Run(1.5f);
    ads->Mediation()->Close();
    Run(1.0f);
    EXPECT_TRUE(done);
    EXPECT_NEAR(sound->MasterVolume(), -6, 0.01f);
}

TEST_F(AdServiceTest, Rewarded_RewardOnlyWhenWatchedAndIdleAfterIt) {
    config.countdown = 2;
    Start();
    service->LoadRewarded();
    Run(1.5f);
    ASSERT_TRUE(service->RewardedReady());
    bool done = false;
    service->StartRoutine([](SystemService* s, bool* d) -> engine::Routine {
        co_yield s->CoShowRewarded();
        *d = true;
    }(service, &done));
    Run(1.0f);
    ads->Mediation()->Close(); // too early: ignored
    Run(0.1f);
    EXPECT_FALSE(done);
    // 2.1 s have passed since the routine began, more than the countdown of 2 s, so this close
    // ends the advertisement and earns the reward.
    Run(1.0f);
    ads->Mediation()->Close();
    Run(0.1f);
    EXPECT_TRUE(done);
    EXPECT_TRUE(service->LastRewardedReceived());
    // The timer is back at its idle value: no wait for another load is running.
    EXPECT_EQ(ads->RewardedLoadTimer(), AdService::TIMER_IDLE);
}

} // namespace
