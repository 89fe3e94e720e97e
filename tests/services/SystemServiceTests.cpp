/*
 * Exercises SystemService across simulated launches: NextRun begins a run on the settings left by
 * the one before, Frame advances time, and the fake back end keeps the events that were sent. The
 * start tests cover how the stored record is created, repaired, backed up and reset. The
 * bookkeeping tests cover what frames add to the timers and what those timers trigger in events
 * and quality steps. Tests that need their own quality or advertisement object call
 * NextRun(false), set the pointer and then call ManualStart themselves.
 */
#include "ServiceFixture.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"
#include "engine/render/Screen.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

using namespace servicetest;
using engine::LogType;
using engine::Settings;

namespace {

// Stands in for the quality control and changes nothing: it notes each requested step with its
// arguments. The requested dpi is reported back as applied unless appliedDpi is positive.
class RecordingQuality : public IQualitySteps {
public:
    float ApplyResolution(float dpi, int, bool) override { return appliedDpi > 0 ? appliedDpi : dpi; }
    void TryChangeResolution(float avgFrameTimeMs, bool downOnly) override {
        steps.push_back({avgFrameTimeMs, downOnly});
    }

    struct Step {
        float avgFrameTimeMs;
        bool downOnly;
    };
    float appliedDpi = 0;
    std::vector<Step> steps;
};

// Reports a started advertisement service outside China; a test switches playing to mark the
// frames covered by an advertisement.
class FakeAds : public IAdServiceState {
public:
    bool Started() const override { return true; }
    bool Playing() const override { return playing; }
    bool IsInChina() const override { return false; }
    bool playing = false;
};

using ServiceStartTest = ServiceTest;

TEST_F(ServiceStartTest, FirstLaunch_FreshRecordFirstOpenFirstAndDrawsStoredAtTheirIndices) {
    NextRun();
    const SaveData& record = service->GetSaveData();
    EXPECT_EQ(record.urpDpi, service->resolutionSettings.defaultUrpDpi);
    EXPECT_EQ(record.msaa, 1);
    EXPECT_FALSE(record.shadowCascadeEnabled);
    EXPECT_TRUE(record.vibrationEnabled);
    EXPECT_TRUE(record.soundEnabled);
    EXPECT_FALSE(record.firstOpenTime.empty());
    service->OnLevelStart(true, false);

    const std::vector<std::string> names = backEnd->Names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "pk_first_open") << "before any other event";
    const Analytics::Param* install = FindParam(backEnd->events[0], "install_time");
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->ValueKind, Analytics::ValueType::Int);
    EXPECT_EQ(names[1], "#1") << "then the level start";

    // Stored as JSON with the members by name, in order, and the draws at positions 0 and 1.
    const nlohmann::ordered_json stored = nlohmann::ordered_json::parse(StoredRecord());
    std::vector<std::string> members;
    for (const auto& item : stored.items()) members.push_back(item.key());
    const std::vector<std::string> expected{
        "totalPlayTime",   "vibrationEnabled", "soundEnabled", "testGroupAssigned",        "reviewRequested",
        "testGroupValues", "urpDpi",           "msaa",         "shadowCascadeEnabled",     "firstOpenTime",
        "userData",        "prevFps",          "prevUrpDpi",   "prevShadowCascadeEnabled", "dFpsPerReso"};
    std::vector<std::string> expectedWithMsaa = expected;
    // Position 13 lies between prevUrpDpi and prevShadowCascadeEnabled, which makes sixteen
    // members.
    expectedWithMsaa.insert(expectedWithMsaa.begin() + 13, "prevMsaa");
    EXPECT_EQ(members, expectedWithMsaa);
    EXPECT_EQ(stored["testGroupValues"], nlohmann::json({"LevelTable_V14_2", "Vibration_UI_off"}));
    ASSERT_EQ(backEnd->properties.size(), 1u);
    // The property name carries the position of the draw in testGroupValues, so reordering the
    // test entries would change what a stored value means.
    EXPECT_EQ(backEnd->properties[0].Pairs,
              (std::vector<std::pair<std::string, std::string>>{{"test_group_0", "LevelTable_V14_2"},
                                                                {"test_group_1", "Vibration_UI_off"}}));
}

TEST_F(ServiceStartTest, LaterRuns_ReuseTheStoredDrawsAndSendNoFirstOpen) {
    NextRun();
    EXPECT_EQ(draws, 2);
    // Rewinds the fixture's choice so that another draw would give LevelTable_V13_1, as in the
    // reset test. The stored V14_2 below therefore has to come from the record.
    nextCase = 0;
    NextRun();
    EXPECT_EQ(draws, 2) << "drawn once per installation";
    EXPECT_EQ(service->GetAbTestValueList().GetTestGroupStringValue(0, "LevelTable", "none"), "V14_2");
    EXPECT_EQ(backEnd->Find("pk_first_open"), nullptr);
}

TEST_F(ServiceStartTest, StoredRecord_MissingMembersKeepFreshValuesAndZerosAreRepaired) {
    // The zeros for msaa and urpDpi are present but unusable and become 1 and 250, while valid
    // members are kept. Because testGroupAssigned is true, no draw takes place even though the
    // record has no values.
    Settings::SetString(
        SystemService::SAVE_DATA_KEY,
        R"({"msaa":0,"urpDpi":0,"totalPlayTime":12.5,"testGroupAssigned":true,"reviewRequested":true})");
    Settings::Save();
    NextRun();
    const SaveData& record = service->GetSaveData();
    EXPECT_EQ(record.msaa, 1);
    EXPECT_EQ(record.urpDpi, 250.0f);
    EXPECT_EQ(record.totalPlayTime, 12.5);
    EXPECT_TRUE(record.reviewRequested);
    EXPECT_TRUE(record.vibrationEnabled) << "missing: its fresh value";
    EXPECT_EQ(draws, 0);
}

TEST_F(ServiceStartTest, UnreadableRecord_IsKeptAsBackupAndAFreshOneStarts) {
    // The array and the object are never closed, so parsing fails. The play time of 3600 is not
    // salvaged from the readable part: the new record starts at 0.
    const std::string broken = R"({"totalPlayTime": 3600, "testGroupValues": ["LevelTable_V13_1")";
    Settings::SetString(SystemService::SAVE_DATA_KEY, broken);
    Settings::Save();
    engine::LogCapture log;
    NextRun();
    EXPECT_TRUE(log.Has(LogType::Exception, "SaveData could not be read"));
    EXPECT_EQ(Settings::GetString(SystemService::SAVE_DATA_BACKUP_KEY, ""), broken);
    EXPECT_EQ(service->GetSaveData().totalPlayTime, 0);
    EXPECT_NE(backEnd->Find("pk_first_open"), nullptr);

    // A second unreadable record does not overwrite the first backup.
    Settings::SetString(SystemService::SAVE_DATA_KEY, "[1,2]");
    Settings::Save();
    NextRun();
    EXPECT_EQ(Settings::GetString(SystemService::SAVE_DATA_BACKUP_KEY, ""), broken);
    EXPECT_EQ(Settings::GetString(std::string(SystemService::SAVE_DATA_BACKUP_KEY) + ".2", ""), "[1,2]");
}

TEST_F(ServiceStartTest, EarlierVibrationChoice_MovesIntoTheRecordOnce) {
    Settings::SetInt(SystemService::LEGACY_VIBRATION_KEY, 0);
    Settings::Save();
    NextRun();
    EXPECT_FALSE(service->VibrationEnabled()) << "the player's choice survives the upgrade";
    // The old key has to disappear once it was taken over. If it stayed, the next start would
    // apply its 0 again and undo the choice made below.
    EXPECT_FALSE(Settings::HasKey(SystemService::LEGACY_VIBRATION_KEY));
    service->SetEnableVibration(true);
    NextRun();
    EXPECT_TRUE(service->VibrationEnabled()) << "the record decides from then on";
}

TEST_F(ServiceStartTest, TargetFrameRate_IsTheRefreshRateRoundedHalfUp) {
    struct Case {
        uint32_t numerator, denominator;
        int expected;
    };
    // 60000/1001 is about 59.94 and gives 60, and 145/2 is 72.5 and gives 73, so neither
    // truncation nor rounding half down would pass.
    for (const Case c : {Case{60000, 1001, 60}, Case{30, 1, 30}, Case{145, 2, 73}}) {
        engine::Screen::SetDisplay({540, 960, {c.numerator, c.denominator}}, 160);
        engine::LogCapture log;
        NextRun();
        EXPECT_EQ(engine::Application::targetFrameRate(), c.expected) << c.numerator << "/" << c.denominator;
        EXPECT_TRUE(
            log.Has(LogType::Info, "SystemService.ManualStart: refreshRate=" + std::to_string(c.expected)));
    }
    // The display is shared state outside the fixture, so it is put back for the tests that
    // follow.
    engine::Screen::Reset();
}

TEST_F(ServiceStartTest, ResetSaveData_DrawsAgainThenRefusesEverySave) {
    // The service has not been started and knows no test entries, so a reset could not draw new
    // groups and is refused.
    NextRun(false);
    {
        engine::LogCapture log;
        service->ResetSaveData();
        EXPECT_TRUE(log.Has(LogType::Error, "No AB TestEntries Set. ResetSaveData() is ignored."));
    }
    service->ManualStart(kit, entries, nullptr);
    // Stores a value that differs from a fresh record, so finding true after the reset proves that
    // the whole record was replaced.
    service->SetEnableVibration(false);
    nextCase = 0;
    engine::LogCapture log;
    service->ResetSaveData();
    EXPECT_TRUE(log.Has(LogType::Warning, "SaveData has been reseted. REBOOT APPLICATION."));
    // Two draws at the start and two more for the reset.
    EXPECT_EQ(draws, 4);
    const std::string afterReset = StoredRecord();
    EXPECT_NE(afterReset.find("LevelTable_V13_1"), std::string::npos) << "the new draws were stored";
    EXPECT_NE(afterReset.find("\"vibrationEnabled\":true"), std::string::npos);
    // The service still runs with the state from before the reboot, so saves are refused from here
    // on; the stored text must stay exactly as the reset left it.
    service->SetEnableVibration(false);
    EXPECT_TRUE(log.Has(LogType::Error, "SaveData has been reseted. REBOOT APPLICATION. Save() is ignored."));
    EXPECT_EQ(StoredRecord(), afterReset);
}

TEST_F(ServiceStartTest, BuildVersion_ReadFromTheTextResource) {
    NextRun();
    EXPECT_GT(service->BuildVersion(), 0);
}

using LevelBookkeepingTest = ServiceTest;

TEST_F(LevelBookkeepingTest, LevelEnd_CarriesLevelTimeAverageFrameTimeAndPlayTime) {
    NextRun();
    service->OnLevelStart(true, false);
    // Four frames of 0.25 s give a level time of 1.0, an average of 1.0 / 4 = 0.25 and a total
    // play time of 1.0.
    for (int i = 0; i < 4; ++i) Frame(0.25f);
    service->OnLevelEnd(true);
    service->OnLevelFail(true);
    service->OnPastLevelEnd(false);
    // The level failure was sent after the level end, so the end is the last event but one.
    const Analytics::Event& end = backEnd->events.at(backEnd->events.size() - 2);
    EXPECT_EQ(end.Type, Analytics::EventType::LevelEnd);
    ASSERT_EQ(end.Parameters.size(), 3u);
    EXPECT_EQ(end.Parameters[0].CustomName, "level_time");
    EXPECT_DOUBLE_EQ(end.Parameters[0].FloatValue, 1.0);
    EXPECT_EQ(end.Parameters[1].CustomName, "avg_frame_time");
    EXPECT_DOUBLE_EQ(end.Parameters[1].FloatValue, 0.25);
    EXPECT_EQ(end.Parameters[2].CustomName, "total_play_time");
    EXPECT_DOUBLE_EQ(end.Parameters[2].FloatValue, 1.0);
    EXPECT_EQ(backEnd->events.back().CustomName, "pk_level_fail");
    EXPECT_EQ(backEnd->Find("pk_past_level_end"), nullptr) << "sendEvent false sends nothing";
}

TEST_F(LevelBookkeepingTest, LevelOfNoFrames_SendsAverageZeroAndStepsNoQuality) {
    RecordingQuality quality;
    NextRun(false);
    service->quality = &quality;
    // A threshold of zero is met even by a level without time, so only the missing frames can hold
    // back a quality step.
    service->resolutionSettings.resolutionUpdateTimeThreshold = 0;
    service->ManualStart(kit, entries, nullptr);
    service->OnLevelEnd(true);
    service->OnLevelStart(true, false);
    // Index 0 is the first-open event, which leaves the level end at index 1.
    const Analytics::Param* avg = FindParam(backEnd->events.at(1), "avg_frame_time");
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(avg->FloatValue, 0.0) << "not NaN";
    EXPECT_TRUE(quality.steps.empty());
    // The JSON library writes NaN as null, so the word in the record would mean that a division by
    // zero frames had been stored.
    EXPECT_EQ(StoredRecord().find("null"), std::string::npos);
}

TEST_F(LevelBookkeepingTest, QualitySteps_AtLevelStartAfterThresholdAndOnceWhenCrossingIt) {
    RecordingQuality quality;
    NextRun(false);
    service->quality = &quality;
    // Whole seconds in one frame, so the crossing frame is exact.
    engine::Time::SetMaximumDeltaTime(10.0f);
    service->ManualStart(kit, entries, nullptr);
    service->OnLevelStart(true, false);
    Frame(7.99f);
    service->OnLevelStart(true, false);
    EXPECT_TRUE(quality.steps.empty()) << "a level below the threshold: no step at its end";

    // The two frames add up to 7.99 s, just below the threshold, and the 0.02 s frame then crosses
    // it. The average handed over is 7990 ms over two frames, 3995 ms, and does not yet include
    // the crossing frame.
    Frame(3.99f);
    Frame(4.0f);
    EXPECT_TRUE(quality.steps.empty());
    Frame(0.02f);
    ASSERT_EQ(quality.steps.size(), 1u) << "7.99 s -> 8.01 s crosses 8 s";
    EXPECT_TRUE(quality.steps[0].downOnly);
    EXPECT_FLOAT_EQ(quality.steps[0].avgFrameTimeMs, 7990.0f / 2.0f) << "from the values before the frame";
    Frame(1.0f);
    EXPECT_EQ(quality.steps.size(), 1u);
    // By now the level has 9.01 s in four frames, so the average is 2252.5 ms. This step comes
    // between levels and may go either way, unlike the one during play.
    service->OnLevelStart(true, false);
    ASSERT_EQ(quality.steps.size(), 2u);
    EXPECT_FALSE(quality.steps[1].downOnly);
    EXPECT_FLOAT_EQ(quality.steps[1].avgFrameTimeMs, 9010.0f / 4.0f);
}

TEST_F(LevelBookkeepingTest, AdvertisementTime_CountsForNoTimer) {
    FakeAds ads;
    NextRun(false);
    service->adService = &ads;
    service->ManualStart(kit, entries, nullptr);
    // Of the four frames only the first and last count: 0.1 + 0.1 = 0.2 s and two frames. The 0.4
    // s under the advertisement enter neither the level, the interstitial nor the total time.
    Frame(0.1f);
    ads.playing = true;
    Frame(0.2f);
    Frame(0.2f);
    ads.playing = false;
    Frame(0.1f);
    EXPECT_FLOAT_EQ(service->LevelTime(), 0.2f);
    EXPECT_EQ(service->LevelFrames(), 2);
    EXPECT_FLOAT_EQ(service->InterstitialTimer(), 0.2f);
    EXPECT_NEAR(service->GetSaveData().totalPlayTime, 0.2, 1e-6);
}

TEST_F(LevelBookkeepingTest, Exception_SentWithMessageAndEightTracePieces) {
    NextRun();
    // Twelve lines of 30 characters, with an empty line that counts for nothing.
    std::vector<std::string> lines;
    std::string trace;
    for (int i = 1; i <= 12; ++i) {
        // Eight characters, a two-digit number and twenty dots make thirty, so the cut position in
        // the last piece can be worked out.
        lines.push_back("at Frame" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                        std::string(20, '.'));
        trace += lines.back() + "\n";
        if (i == 3) trace += "\n";
    }
    engine::LogCapture log;
    service->OnLogReceived("kaboom", trace, static_cast<int>(LogType::Exception));

    const Analytics::Event* sent = backEnd->Find("pk_exception");
    ASSERT_NE(sent, nullptr);
    // One message and eight trace pieces. The first seven pieces hold one line each and the eighth
    // takes what remains.
    ASSERT_EQ(sent->Parameters.size(), 9u);
    EXPECT_EQ(sent->Parameters[0].CustomName, "message");
    EXPECT_EQ(sent->Parameters[0].StringValue, "kaboom");
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(sent->Parameters[i].CustomName, "trace" + std::to_string(i));
        EXPECT_EQ(sent->Parameters[i].StringValue, lines[i - 1]);
    }
    // Five lines of 31 characters with their line breaks make 155, more than the 99 that one piece
    // may hold.
    std::string rest;
    for (int i = 8; i <= 12; ++i) rest += lines[i - 1] + "\n";
    EXPECT_EQ(sent->Parameters[8].CustomName, "trace8");
    EXPECT_EQ(sent->Parameters[8].StringValue, rest.substr(0, 99)) << "lines 8 to 12, cut to 99";
    EXPECT_TRUE(log.Has(LogType::Error, "Send Error to Firebase: kaboom\n\ttrace1: " + lines[0] + "\n"));
    EXPECT_EQ(service->LastError().rfind("Send Error to Firebase: kaboom", 0), 0u)
        << "the report itself comes back as an error and only sets the last error";
    // The error log written for the report reaches the service again; sending an event for it as
    // well would go round in circles.
    EXPECT_EQ(backEnd->Names().back(), "pk_exception");

    // And from the engine log itself.
    engine::Log::Exception("boom");
    EXPECT_EQ(backEnd->events.back().CustomName, "pk_exception");
    EXPECT_EQ(backEnd->events.back().Parameters[0].StringValue, "boom");
}

TEST_F(LevelBookkeepingTest, Attribution_SentOnceWhenTheServiceReportsIt) {
    NextRun();
    Frame(0.5f);
    EXPECT_EQ(backEnd->Find("pk_attribution"), nullptr) << "not reported yet";
    // The attribution becomes available with real time, not with game frames, so the clock is
    // moved by hand. The second frame after it shows that the event is not sent again.
    engine::Time::SetRealtime(2.0);
    Frame(0.5f);
    Frame(0.5f);
    int sent = 0;
    for (const std::string& name : backEnd->Names()) sent += name == "pk_attribution";
    EXPECT_EQ(sent, 1);
    const Analytics::Event* attribution = backEnd->Find("pk_attribution");
    ASSERT_NE(attribution, nullptr);
    ASSERT_EQ(attribution->Parameters.size(), 12u);
    EXPECT_EQ(FindParam(*attribution, "attr_network")->StringValue, "Organic");
    EXPECT_EQ(FindParam(*attribution, "attr_cost_amount")->ValueKind, Analytics::ValueType::Float);
    EXPECT_EQ(attribution->Parameters.back().CustomName, "attr_fb_install_referrer");
}

TEST(InstallTimestampTest, DirectoryCreationTime_InWholeSecondsOrZero) {
    EXPECT_EQ(SystemService::GetDirectoryCreateTimestamp("/nonexistent/chainslash"), 0);
    char pattern[] = "/tmp/chainslash-birth-XXXXXX";
    // The creation time is compared with the clock before and after. The lower bound is a second
    // looser, since file times can lag slightly behind the clock.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a modifiable
    // array and not a string literal.
    const std::string dir = mkdtemp(pattern);
    const int64_t t = SystemService::GetDirectoryCreateTimestamp(dir);
    std::filesystem::remove(dir);
    // Some filesystems keep no creation time; then 0, never a made-up one.
    if (t != 0) {
        // The value is in microseconds but only whole seconds are kept, hence no remainder;
        // dividing by 1000000 makes it comparable with time().
        EXPECT_EQ(t % 1000000, 0);
        EXPECT_GE(t / 1000000, before - 1);
        EXPECT_LE(t / 1000000, static_cast<int64_t>(std::time(nullptr)));
    }
    const int64_t install = SystemService::GetInstallTimestamp();
    // Checked outside the condition, so the install time must be positive even where the file
    // system gives no creation time.
    EXPECT_GT(install, 0);
}

} // namespace
