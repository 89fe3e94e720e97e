/*
 * Checks the adapters between the game, the service and the SDKs: attribution events, build keys,
 * the wrapper that the game calls, and vibration. Attribution tests register keys with readable
 * tokens, start a run, and read back the rows that the events left in the local SQLite database.
 * Wrapper tests build the A/B units and the wrapper around the service; building them again starts
 * another run on the same stored settings, which is how a restart is imitated. The key factory is
 * shared by the whole process, so tests that change it leave the CPI test keys registered at the
 * end.
 */
#include "ServiceFixture.h"

#include "abtests/AbTestManager.h"
#include "abtests/CaseAbTest.h"
#include "abtests/LevelTableTest.h"
#include "engine/core/LogCapture.h"
#include "sdk/DeviceVibrator.h"
#include "services/AdKeys.h"
#include "services/SoundManager.h"
#include "services/SystemServiceWrapper.h"
#include "services/Vibrator.h"

#include <sqlite3.h>
#include <stdexcept>

using namespace servicetest;

namespace {

// Attribution rows of one kind in the local database, in order.
std::vector<std::string> StoredTokens(const std::string& dataDir, const std::string& kind) {
    std::vector<std::string> tokens;
    sqlite3* db = nullptr;
    // A read-only open does not create the file, so a missing database gives an empty list, the
    // same as one without matching rows. SQLite may hand out a handle even when the open fails,
    // hence the close on that path.
    if (sqlite3_open_v2((dataDir + "/analytics.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return tokens;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT token FROM attribution WHERE kind = ?1 ORDER BY id", -1, &stmt, nullptr);
    // Parameters count from 1, while result columns count from 0. SQLITE_TRANSIENT makes SQLite
    // take its own copy of the text.
    sqlite3_bind_text(stmt, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        tokens.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return tokens;
}

// A different word for each event, so the order of the stored rows can be read directly as the
// order of sending.
class TokenKeys : public AdKeys {
public:
    std::string AdjustEngagementEventToken() const override { return "engage"; }
    std::string AdjustLevelEndEventToken() const override { return "end"; }
    std::string AdjustLevelLoopEventToken() const override { return "loop"; }
    std::string AdjustLevelStartEventToken() const override { return levelStart; }
    std::string AdjustSessionStartEventToken() const override { return "session"; }
    std::string levelStart = "start";
};

class WithTokenKeys : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Registered before the test calls NextRun, so that the run it starts works with these
        // tokens.
        AdKeys::Register([] { return std::unique_ptr<AdKeys>(std::make_unique<TokenKeys>()); });
    }
    void TearDown() override {
        // The factory is static and would otherwise hand these tokens to later tests.
        AdKeys::Register([] { return std::unique_ptr<AdKeys>(std::make_unique<AdKeysCpiTest>()); });
        ServiceTest::TearDown();
    }
};

using CpiTestKitTest = WithTokenKeys;

TEST_F(CpiTestKitTest, LevelEnd_SendsEndThenLoopWhenJustLooped) {
    NextRun(false);
    kit->OnLevelStart();
    kit->OnLevelEnd(false);
    kit->OnLevelEnd(true);
    // "session" comes from starting the run. The first level end adds "end" alone; the second,
    // with the loop flag, adds "end" and then "loop".
    EXPECT_EQ(StoredTokens(dataDir, "event"),
              (std::vector<std::string>{"session", "start", "end", "end", "loop"}));
}

TEST_F(CpiTestKitTest, Engagement_EveryIntervalOfPlayWithFramesCappedAt50ms) {
    struct Case {
        float frame;
        int frames;
        // 905 frames of 1/30 s are about 30.2 s, one event; 1830 frames are 61 s, two. Frames of
        // 0.1 s count half: 590 give 29.5 s and no event, 610 give 30.5 s and one. Without the cap
        // the last two cases would see 59 s and 61 s.
        int expectedEvents;
    };
    // 30 frames per second: one event per 30 s. 10 frames per second: each frame counts 0.05 s.
    for (const Case c : {Case{1.0f / 30.0f, 30 * 30 + 5, 1}, Case{1.0f / 30.0f, 30 * 61, 2},
                         Case{0.1f, 10 * 59, 0}, Case{0.1f, 10 * 61, 1}}) {
        NextRun(false);
        kit->GetAdjustWrapper();
        // The database is kept from one case to the next, so the rows already there are counted
        // now and cut off below.
        const size_t before = StoredTokens(dataDir, "event").size();
        for (int i = 0; i < c.frames; ++i) {
            engine::Time::BeginFrame(c.frame);
            kit->Update();
            // A second call in the same frame must not count its time again: doubled, the 29.5 s
            // case would reach 59 s and send an event.
            kit->Update();
        }
        std::vector<std::string> tokens = StoredTokens(dataDir, "event");
        tokens.erase(tokens.begin(), tokens.begin() + static_cast<long>(before));
        EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "engage"), c.expectedEvents)
            << c.frames << " frames of " << c.frame << " s";
    }
}

TEST_F(CpiTestKitTest, EmptyTokens_AndAMissingAdapter_SendNothing) {
    NextRun(false);
    // This run only asks for the wrapper, and that accounts for the single "session" row expected
    // below.
    static_cast<void>(kit->GetAdjustWrapper());
    // From here the tokens are empty, so level events of the next run must leave no row.
    AdKeys::Register([] { return std::unique_ptr<AdKeys>(std::make_unique<AdKeysCpiTest>()); });
    NextRun(false);
    kit->OnLevelStart();
    kit->OnLevelEnd(true);
    adjust->SendPurchaseEvent(0.99, "USD");
    EXPECT_EQ(StoredTokens(dataDir, "event"), std::vector<std::string>{"session"})
        << "from the first run only";
    EXPECT_TRUE(StoredTokens(dataDir, "purchase").empty()) << "the build has no purchase token";

    NextRun(false);
    // Without the adapter the attribution side has nowhere to send, but revenue and purchase must
    // still reach the analytics back end.
    kit->adjust = nullptr;
    service->ManualStart(kit, entries, nullptr);
    service->GetAnalytics()->AddRevenueEvent("interstitial", 0.02, "net", "unit", "placement");
    service->OnPurchase({"coins", 1.99, "USD", "$1.99"});
    kit->OnLevelEnd(true);
    EXPECT_NE(backEnd->Find("pk_revenue"), nullptr);
    EXPECT_NE(backEnd->Find("pk_purchase"), nullptr);
}

TEST(AdKeysTest, BuildKeysComeFromTheSettingsFile_NoneGivesEmptyKeysAndAnError) {
    // Points at the source tree, so the test reads the settings file that lies there, whatever the
    // working directory is.
    engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    const std::unique_ptr<AdKeys> keys = AdKeys::Instantiate();
    // Only the form is checked, a length of 12 here and 16 lower-case hexadecimal digits for the
    // ad units, so the keys can be exchanged without touching the test.
    EXPECT_EQ(keys->AdjustAppToken().size(), 12u);
    for (const std::string& id :
         {keys->MaxInterstitialAdUnitId(), keys->MaxRewardedAdUnitId(), keys->MaxBannerAdUnitId()}) {
        EXPECT_EQ(id.size(), 16u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
    EXPECT_TRUE(keys->AdjustLevelEndEventToken().empty());

    // Even with no factory Instantiate returns an object, so callers may use the result without a
    // null check; the keys are empty and an error is logged.
    AdKeys::Register(nullptr);
    engine::LogCapture log;
    EXPECT_TRUE(AdKeys::Instantiate()->AdjustAppToken().empty());
    EXPECT_TRUE(log.Has(engine::LogType::Error, "AdKeys の派生クラスが見当たりません。"));
    AdKeys::Register([] { return std::unique_ptr<AdKeys>(std::make_unique<AdKeysCpiTest>()); });
}

class WrapperTest : public ServiceTest {
protected:
    // Begins a new run and builds fresh objects, but leaves the call of HandleSetup to the test.
    // The pointers of the fixture then refer to the new objects, so checks after a second call
    // look at the second run.
    SystemServiceWrapper* MakeWrapper() {
        NextRun(false);
        auto* abObject = engine::GameObject::Create("AbTests");
        manager = abObject->AddComponent<AbTestManager>();
        levelTable = abObject->AddComponent<LevelTableTest>();
        vibration = abObject->AddComponent<VibrationTest>();
        manager->units = {{"LevelTable", levelTable}, {"Vibration", vibration}};
        wrapper = engine::GameObject::Create("Services")->AddComponent<SystemServiceWrapper>();
        wrapper->systemService = service;
        wrapper->cpiTestKit = kit;
        wrapper->abTestManager = manager;
        return wrapper;
    }
    AbTestManager* manager = nullptr;
    LevelTableTest* levelTable = nullptr;
    VibrationTest* vibration = nullptr;
    SystemServiceWrapper* wrapper = nullptr;
};

TEST_F(WrapperTest, Setup_DrawsOnceAndTheUnitsReadTheStoredCases) {
    nextCase = 0;
    MakeWrapper()->HandleSetup();
    EXPECT_EQ(levelTable->AssignedCase(), "V13_1");
    EXPECT_EQ(vibration->AssignedCase(), "UI_off");
    // A new draw would now pick another case, so unchanged groups prove that the stored ones were
    // read.
    nextCase = 1;
    MakeWrapper()->HandleSetup();
    EXPECT_EQ(levelTable->AssignedCase(), "V13_1") << "the installation keeps its groups";
    EXPECT_EQ(vibration->AssignedCase(), "UI_off");
}

TEST_F(WrapperTest, Setup_MissingReferenceStopsWithItsMessage) {
    struct Case {
        const char* missing;
        const char* message;
    };
    for (const Case c : {Case{"systemService", "[Services] SystemServiceが見つかりません。"},
                         Case{"cpiTestKit", "[Services] CpiTestKitが見つかりません。"},
                         Case{"abTestManager", "[Services] AbTestManagerが見つかりません。"}}) {
        // Built anew for each case, so just one reference is missing at a time.
        MakeWrapper();
        const std::string missing = c.missing;
        if (missing == "systemService") wrapper->systemService = nullptr;
        if (missing == "cpiTestKit") wrapper->cpiTestKit = nullptr;
        if (missing == "abTestManager") wrapper->abTestManager = nullptr;
        try {
            wrapper->HandleSetup();
            // Records the failure without leaving the loop, so the remaining references are still
            // tried.
            ADD_FAILURE() << c.missing << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_FALSE(service->IsStarted()) << c.missing;
        // The references are checked before anything else is done: a failed setup must not leave
        // save data behind.
        EXPECT_FALSE(engine::Settings::HasKey(SystemService::SAVE_DATA_KEY)) << "nothing drawn or stored";
    }
}

TEST_F(WrapperTest, ToggleVibrationTwice_RestoresTheSettingAndSavesEachTime) {
    MakeWrapper()->HandleSetup();
    const std::string path = engine::Settings::FilePath();
    // Removed before each toggle, so the file can exist afterwards only if that toggle wrote it.
    std::filesystem::remove(path);
    wrapper->HandleToggleVibration();
    EXPECT_FALSE(wrapper->VibrationEnabled());
    ASSERT_TRUE(std::filesystem::exists(path)) << "saved at once";
    std::filesystem::remove(path);
    wrapper->HandleToggleVibration();
    EXPECT_TRUE(wrapper->VibrationEnabled());
    ASSERT_TRUE(std::filesystem::exists(path));
    // A new run reads the setting back from the file, where the second toggle left it on.
    MakeWrapper()->HandleSetup();
    EXPECT_TRUE(wrapper->VibrationEnabled());
}

TEST_F(WrapperTest, GameHooks_StartAndEndReachTheLevelEvents) {
    MakeWrapper()->HandleSetup();
    wrapper->HandleGameStart();
    Frame(0.5f);
    wrapper->HandleGameEnd(true);
    const std::vector<std::string> names = backEnd->Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "#1"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "#2"), 1);
    // Without a service the hooks must return quietly, and a sound request reports that nothing
    // was played.
    wrapper->systemService = nullptr;
    wrapper->HandleGameStart();
    wrapper->HandleGameEnd(false);
    EXPECT_EQ(wrapper->PlaySe("Tap", 0, false, false, 1, 0, false), SoundManager::NOT_PLAYED);
}

// Records each pulse by its length in milliseconds, with -1 for the default one. With fail set it
// throws before recording, so a failed pulse leaves no entry.
class FakeDevice : public sdk::DeviceVibrator {
public:
    bool HasVibrator() override { return true; }
    void Vibrate(int milliseconds) override {
        if (fail) throw std::runtime_error("motor stuck");
        pulses.push_back(milliseconds);
    }
    void VibrateDefault() override { pulses.push_back(-1); }
    std::vector<int> pulses;
    bool fail = false;
};

TEST(VibratorTest, PulsesAtLeast300msApart) {
    FakeDevice device;
    std::chrono::steady_clock::time_point now{};
    // The clock is passed in as a function that reads now, so the test moves time without
    // sleeping.
    Pelkin::HyperCasual::Vibrator vibrator(device, [&now] { return now; });
    EXPECT_TRUE(vibrator.Enabled);
    // Sets the time absolutely, counted from 100 s, so the first pulse lies far from the clock's
    // zero point.
    const auto at = [&](double seconds) {
        now = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(100.0 + seconds)));
    };
    at(0.0);
    vibrator.VibrateStrong();
    at(0.1);
    vibrator.VibrateStrong();
    at(0.35);
    vibrator.VibrateStrong();
    at(0.5);
    vibrator.VibrateWeak();
    at(0.65);
    vibrator.VibrateWeak();
    // The requests at 0.1 and 0.5 s are dropped. Time is measured from the last pulse that was let
    // through: 0.35 s is only 0.25 s after a dropped request and still passes, as does 0.65 s, 0.3
    // s after the pulse at 0.35.
    EXPECT_EQ(device.pulses, (std::vector<int>{100, 100, 16}));

    device.fail = true;
    std::string reported;
    vibrator.OnError = [&](const std::exception& e) { reported = e.what(); };
    engine::LogCapture log;
    // Well clear of the last pulse, so the request reaches the device and meets the error.
    at(2.0);
    vibrator.VibrateStrong();
    // The exception does not leave the vibrator: it goes to the handler and also to the log.
    EXPECT_EQ(reported, "motor stuck");
    EXPECT_TRUE(log.Has(engine::LogType::Exception, "motor stuck"));
}

TEST_F(WrapperTest, VibrationOff_NoRequestReachesTheVibrator) {
    MakeWrapper()->HandleSetup();
    wrapper->HandleToggleVibration();
    engine::LogCapture log;
    for (int i = 0; i < 3; ++i) wrapper->PlayVibration();
    // The log serves as the probe here, because a pulse without a device shows up only as a line
    // in it.
    EXPECT_FALSE(log.Has(engine::LogType::Info, "Vibration pulse"));
    wrapper->HandleToggleVibration();
    wrapper->PlayVibration();
    EXPECT_TRUE(log.Has(engine::LogType::Info, "Vibration pulse")) << "no controller here: a logged pulse";
}

} // namespace
