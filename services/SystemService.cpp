/*
 * Ties the game's services together around one saved record. ManualStart loads the record, sets up
 * resolution, test groups and sound, and starts a routine that waits for advertising before it
 * connects the analytics backend. Until then analytics is null, which Update and the level calls
 * take as not started. Update steps the services and adds to the timers that the quality choice,
 * the review request and the interstitial interval read. Changes to the record are written by
 * Save, which refuses to write after a reset.
 */
#include "services/SystemService.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/data/Asset.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "sdk/AnalyticsStore.h"
#include "services/AdKeys.h"
#include "services/AdService.h"
#include "services/AdjustWrapper.h"
#include "services/Analytics.h"
#include "services/CpiTestKit.h"
#include "services/DebugMenu.h"
#include "services/FirebaseWrapper.h"
#include "services/FpsView.h"
#include "services/HiddenCommand.h"
#include "services/LevelMoveButtons.h"
#include "services/NoConnectionWindow.h"
#include "services/QualityManager.h"
#include "services/SoundManager.h"
#include "services/StoreReview.h"
#include "services/Vibrator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <sys/stat.h>

namespace Pelkin::HyperCasual {
namespace {

// Pieces of an exception's trace sent with it; the last keeps the rest of the trace.
constexpr size_t MAX_TRACE_PIECES = 8;

// The format gives 19 characters, such as 2024-01-31 09:05:07, so the buffer has room to spare.
std::string UtcNowText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// A trailing slash leaves the path without a file name, and its first parent is then the same
// directory. Dropping the slash first makes both "/opt/game/" and "/opt/game" give "/opt".
std::string ParentOf(const std::string& dir) {
    std::filesystem::path path(dir);
    if (!path.has_filename()) path = path.parent_path();
    return path.parent_path().string();
}

std::string TimeText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// The first free key for a backup, so an older unreadable record is never overwritten.
std::string FreeBackupKey() {
    // The plain key is tried first, then suffixes from 2 upwards: with the plain key and ".2"
    // taken, the result ends in ".3".
    std::string key = SystemService::SAVE_DATA_BACKUP_KEY;
    for (int n = 2; engine::Settings::HasKey(key); ++n)
        key = std::string(SystemService::SAVE_DATA_BACKUP_KEY) + "." + std::to_string(n);
    return key;
}

} // namespace

void SystemService::Reflect(engine::TypeBuilder<SystemService>& t) {
    t.Field("reviewRequestTimeInSeconds", &SystemService::reviewRequestTimeInSeconds)
        .Field("soundManager", &SystemService::soundManager)
        .Field("adServiceComponent", &SystemService::adServiceComponent)
        .Field("hiddenCommand", &SystemService::hiddenCommand)
        .Field("canvas", &SystemService::canvas)
        .Method("ResetSaveData", &SystemService::ResetSaveData);
}

// Takes the settings, handles and injected hooks only. The record, analytics and log subscription
// are left out, so a copy needs its own ManualStart; a shared subscription id would be cancelled
// by both objects.
SystemService::SystemService(const SystemService& other)
    : engine::Component(other), reviewRequestTimeInSeconds(other.reviewRequestTimeInSeconds),
      resolutionSettings(other.resolutionSettings), soundManager(other.soundManager),
      adServiceComponent(other.adServiceComponent), hiddenCommand(other.hiddenCommand), canvas(other.canvas),
      adService(other.adService), quality(other.quality), drawCase(other.drawCase),
      makeFirebase(other.makeFirebase) {}

SystemService::ResolutionSettings::ResolutionSettings()
    : urpAssets{std::make_shared<engine::RenderPipelineAsset>("Low", 1024),
                std::make_shared<engine::RenderPipelineAsset>("Medium", 2048),
                std::make_shared<engine::RenderPipelineAsset>("High", 4096)} {}

SystemService::SystemService() = default;

SystemService::~SystemService() {
    // Covers an object destroyed without OnDestroy, which otherwise has already set the id to 0.
    // The subscribed callback captures this object and must not outlive it.
    if (logSubscription) engine::Log::Unsubscribe(logSubscription);
}

SoundManager* SystemService::GetSoundManager() const {
    return soundManager.Get();
}

void SystemService::ManualStart(CpiTestKit* cpiTestKit, const AbTestEntries& abTestEntries,
                                std::function<void()> onTestGroupAssign) {
    // 1.
    lastSetAbTestEntries = abTestEntries;
    // 2.
    adjust = cpiTestKit ? cpiTestKit->GetAdjustWrapper() : nullptr;
    // Has to exist before LoadRecord, which adds the first-open event without a null check.
    analytics = std::make_unique<Analytics>(adjust);
    // 3.
    const engine::RefreshRate rate = engine::Screen::currentResolution().refreshRateRatio;
    // Rounds to the nearest whole rate: 59.94 + 0.5 is 60.44, giving 60, where plain truncation
    // would give 59.
    engine::Application::SetTargetFrameRate(static_cast<int>(std::floor(rate.value() + 0.5)));
    engine::Log::Info("SystemService.ManualStart: refreshRate=" +
                      std::to_string(engine::Application::targetFrameRate()));
    // 4.
    physicalWidth = engine::Screen::width();
    physicalHeight = engine::Screen::height();
    physicalDpi = engine::Screen::dpi();
    // 6-7.
    LoadRecord();
    // 8.
    // Only a window's display is managed: headless runs draw nothing, and offscreen runs render at
    // the size they were asked for.
    const engine::Scene* scene = gameObject() ? gameObject()->GetScene() : nullptr;
    if (!quality && scene && scene->GetSystem<engine::RenderSystem>() && !engine::Application::isHeadless())
        ownQuality = std::make_unique<QualityManager>(resolutionSettings, saveData, [this] { Save(); });
    // With no quality handler the stored value comes back unchanged, and nothing is saved below.
    const float dpi =
        Quality() ? Quality()->ApplyResolution(saveData.urpDpi, saveData.msaa, saveData.shadowCascadeEnabled)
                  : saveData.urpDpi;
    // NaN compares unequal to everything, so without the finite test it would pass as a change and
    // be written to the record.
    if (std::isfinite(dpi) && dpi != saveData.urpDpi) {
        saveData.urpDpi = dpi;
        Save();
    }
    // 9.
    if (!saveData.testGroupAssigned) {
        // Marks the groups as assigned and saves, so a record draws its groups once and the
        // callback runs only on the launch that drew them.
        InitializeAbTests(&abTestEntries);
        if (onTestGroupAssign) onTestGroupAssign();
    }
    // 10.
    logSubscription = engine::Log::Subscribe([this](const engine::LogMessage& m) {
        OnLogReceived(m.text, m.stackTrace, static_cast<int>(m.type));
    });
    // 11.
    if (HiddenCommand* command = hiddenCommand.Get()) command->onMatch = [this] { ShowDebugMenu(); };
    // 12.
    if (SoundManager* manager = soundManager.Get()) manager->ManualStart();
    // 13.
    StartRoutine(CoStart(false));
}

// Ends with a usable record in every case: the stored one after checking, or a fresh one when
// nothing is stored or the text cannot be read. ManualStart calls it before anything that reads
// saveData.
void SystemService::LoadRecord() {
    const std::string stored = engine::Settings::GetString(SAVE_DATA_KEY, "");
    engine::Log::Info("SaveData: " + stored);
    std::optional<SaveData> record;
    if (!stored.empty()) {
        std::string error;
        std::vector<std::string> skipped;
        record = SaveData::FromJson(stored, &error, &skipped);
        if (!record) {
            // Kept, so nothing the player had is lost with the fresh record that replaces it.
            const std::string backupKey = FreeBackupKey();
            engine::Settings::SetString(backupKey, stored);
            engine::Log::Exception("SaveData could not be read (" + error + "); kept under " + backupKey +
                                   " and started afresh");
        }
        for (const std::string& member : skipped)
            engine::Log::Warning("SaveData: member " + member +
                                 " is unusable; its first-launch value is used");
    }
    if (record) {
        // Moving the value out leaves the optional itself engaged, so the test of record further
        // down still tells a stored record from a fresh one.
        saveData = std::move(*record);
        saveData.Verify(resolutionSettings.defaultUrpDpi);
    } else {
        // An unreadable record ends up here as well, and is then treated as a first launch, with a
        // new open time and event.
        saveData = SaveData(resolutionSettings.defaultUrpDpi, false);
        saveData.firstOpenTime = UtcNowText();
        const int64_t installTime = GetInstallTimestamp();
        analytics->AddEvent("pk_first_open", {Analytics::Param("install_time", installTime)});
    }
    // The toggle's choice from before the record held it survives the upgrade, once.
    if (engine::Settings::HasKey(LEGACY_VIBRATION_KEY)) {
        // A record that was read keeps its own setting, and the old key is deleted either way. 0
        // means off, any other number on.
        if (!record) saveData.vibrationEnabled = engine::Settings::GetInt(LEGACY_VIBRATION_KEY, 1) != 0;
        engine::Settings::DeleteKey(LEGACY_VIBRATION_KEY);
        Save();
    }
}

// The order matters: the ad service has to be up before the analytics backend is made, because the
// backend's mode depends on the ad service's state. An injected ad service is only waited for,
// while the component is started from here.
engine::Routine SystemService::CoStart(bool /*firstOpen*/) {
    // 1.
    const std::unique_ptr<AdKeys> adKeys = AdKeys::Instantiate();
    if (adService) {
        IAdServiceState* ads = adService;
        co_yield engine::WaitUntil([ads] { return ads->Started(); });
    } else if (AdService* ads = adServiceComponent.Get()) {
        // The keys are lent as a plain pointer. The unique_ptr in this routine's frame keeps them
        // alive while the nested routine runs.
        co_yield ads->CoStart(this, analytics.get(), adKeys.get());
    }
    // 2.
    if (AdjustWrapper* target = adjust.Get()) target->OnMaxSdkInitialized();
    // 3.
    const bool isDummy = AdState() && AdState()->IsInChina();
    // Without any ad service isDummy is false. The hook, when set, replaces the real wrapper and
    // gets the same flag.
    firebase = makeFirebase ? makeFirebase(isDummy)
                            : std::make_shared<FirebaseWrapper>(isDummy, engine::Paths::UserDataDir() +
                                                                             sdk::AnalyticsStore::FILE_NAME);
    analytics->SetFirebase(firebase);
    // 4.
    std::vector<std::pair<std::string, std::string>> pairs;
    // The number in each property name is the position in the stored list, so the first value goes
    // out as test_group_0. With no groups drawn the list is sent empty.
    if (saveData.testGroupValues)
        for (size_t i = 0; i < saveData.testGroupValues->size(); ++i)
            pairs.emplace_back("test_group_" + std::to_string(i), (*saveData.testGroupValues)[i]);
    analytics->SetUserProperty(std::move(pairs));
    // 5.
    if (const std::shared_ptr<engine::TextAsset> text =
            engine::Resources::Load<engine::TextAsset>(BUILD_VERSION_PATH)) {
        const std::string_view digits = text->text;
        // The blanks have to be cut by hand, as from_chars does not skip leading white space and a
        // trailing newline would fail the full-length test below.
        size_t begin = digits.find_first_not_of(" \t\r\n");
        size_t end = digits.find_last_not_of(" \t\r\n");
        int value = 0;
        if (begin != std::string_view::npos) {
            const char* first = digits.data() + begin;
            const char* last = digits.data() + end + 1;
            const auto [ptr, ec] = std::from_chars(first, last, value);
            // Accepts the text only if all of it is a number that fits an int: "123" gives 123,
            // while "12a" stops after the 2 and gives 0, as does a number too large.
            if (ec != std::errc() || ptr != last) value = 0;
        }
        buildVersion = value;
    }
    co_return;
}

AbTestValueList SystemService::GetAbTestValueList() const {
    return AbTestValueList(saveData.testGroupValues);
}

// The groups count as assigned even when there are no entries or some were skipped, so entries
// added later are not drawn for an existing record.
void SystemService::InitializeAbTests(const AbTestEntries* entries) {
    if (entries)
        for (const std::optional<AbTestEntry>& entry : *entries)
            if (entry) InitializeAbTest(*entry);
    saveData.testGroupAssigned = true;
    Save();
}

void SystemService::InitializeAbTest(const AbTestEntry& entry) {
    if (entry.Values().empty()) {
        engine::Log::Error("SystemService.InitializeAbTest(): Entry has no value. index=" +
                           std::to_string(entry.Index()) + " prefix=" + entry.Prefix());
        return;
    }
    if (!saveData.testGroupValues) saveData.testGroupValues = std::make_shared<std::vector<std::string>>();
    // Blanks are added up to the entry's index, so that the value lands there: with one value
    // stored and index 3, two blanks go in and the new value becomes element 3. Values are
    // appended, so entries have to come in rising index order.
    std::vector<std::string>& values = *saveData.testGroupValues;
    while (values.size() < static_cast<size_t>(std::max(entry.Index(), 0))) values.emplace_back();
    const int count = static_cast<int>(entry.Values().size());
    int r = 0;
    if (drawCase) {
        // The hook's answer is forced into the valid range, so a fixed number can be used whatever
        // the count: 5 with three values picks the last one.
        r = std::clamp(drawCase(count), 0, count - 1);
    } else {
        // Each installation draws for itself; the engine's seeded numbers would give every one the same.
        std::random_device entropy;
        // Both bounds are inclusive, hence count - 1. The empty case has returned above, so the
        // range holds at least one number.
        r = std::uniform_int_distribution<int>(0, count - 1)(entropy);
    }
    // The prefix is stored with the value, so prefix "color" and value "red" become "color_red".
    values.push_back(entry.Prefix() + "_" + entry.Values()[static_cast<size_t>(r)]);
}

// After a reset, changes stay in memory only and each attempt to write them is logged as an error.
void SystemService::Save() {
    if (onceSaveDataReseted) {
        engine::Log::Error("SaveData has been reseted. REBOOT APPLICATION. Save() is ignored.");
        return;
    }
    engine::Settings::SetString(SAVE_DATA_KEY, saveData.ToJson());
    engine::Settings::Save();
}

// Needs the entries remembered by ManualStart, since a fresh record must draw its groups again.
void SystemService::ResetSaveData() {
    if (!lastSetAbTestEntries) {
        engine::Log::Error("No AB TestEntries Set. ResetSaveData() is ignored.");
        return;
    }
    // Cleared first so that the Save inside InitializeAbTests gets through, also on a second
    // reset. It is set again at the end, which keeps the running game from writing over the reset
    // record.
    onceSaveDataReseted = false;
    saveData = SaveData(resolutionSettings.defaultUrpDpi, false);
    InitializeAbTests(&*lastSetAbTestEntries);
    engine::Log::Warning("SaveData has been reseted. REBOOT APPLICATION.");
    onceSaveDataReseted = true;
}

// Removes the stored copy only. The record in memory stays, and a later Save writes it back.
void SystemService::DeleteSaveData() {
    engine::Settings::DeleteKey(SAVE_DATA_KEY);
}

float SystemService::AverageFrameTimeMs() const {
    // 2 s over 100 frames gives 20 ms. The callers test levelFrames first, because a count of 0
    // would divide by zero.
    return levelTime * 1000.0f / static_cast<float>(levelFrames);
}

// The counters still describe the previous level on entry, so its frame time is judged before they
// are cleared. Levels shorter than the threshold are not judged. The record is saved even when no
// event is sent.
void SystemService::OnLevelStart(bool sendEvent, bool /*enableOpaqueTextureThisLevelOnly*/) {
    if (!analytics) return;
    // 1. A level that counted no frame has no average to measure.
    if (levelTime >= resolutionSettings.resolutionUpdateTimeThreshold && levelFrames > 0 && Quality())
        Quality()->TryChangeResolution(AverageFrameTimeMs(), false);
    // 2.
    levelTime = 0;
    levelFrames = 0;
    // 3.
    if (sendEvent)
        analytics->AddEvent(Analytics::EventType::LevelStart,
                            {Analytics::Param("total_play_time", saveData.totalPlayTime)});
    // 4.
    Save();
}

// The flag picks between a built-in event type and a custom name, and the other argument is
// ignored. A custom event must come with a name, as building a string from null is undefined. The
// counters are left alone here; OnLevelStart clears them.
void SystemService::SendLevelEvent(bool sendEvent, bool custom, int type, const char* customName) {
    if (!sendEvent || !analytics) return;
    // Seconds per frame; 0 for a level that counted no frame.
    const double avgFrameTime =
        levelFrames > 0 ? static_cast<double>(levelTime / static_cast<float>(levelFrames)) : 0.0;
    std::vector<Analytics::Param> params{Analytics::Param("level_time", static_cast<double>(levelTime)),
                                         Analytics::Param("avg_frame_time", avgFrameTime),
                                         Analytics::Param("total_play_time", saveData.totalPlayTime)};
    if (custom)
        analytics->AddEvent(std::string(customName), std::move(params));
    else
        analytics->AddEvent(static_cast<Analytics::EventType>(type), std::move(params));
}

void SystemService::OnLevelEnd(bool sendEvent) {
    SendLevelEvent(sendEvent, false, static_cast<int>(Analytics::EventType::LevelEnd), nullptr);
}
void SystemService::OnPastLevelEnd(bool sendEvent) {
    SendLevelEvent(sendEvent, true, 0, "pk_past_level_end");
}
void SystemService::OnLevelFail(bool sendEvent) {
    SendLevelEvent(sendEvent, true, 0, "pk_level_fail");
}
void SystemService::OnPastLevelFail(bool sendEvent) {
    SendLevelEvent(sendEvent, true, 0, "pk_past_level_fail");
}

void SystemService::OnPurchase(const StoreItem& item) {
    if (analytics) analytics->AddPurchaseEvent(item);
}

// The ad service and the connection window are stepped before the overlay is switched, so the
// canvas follows what they show in the same frame.
void SystemService::Update() {
    if (!analytics) return;
    // 1.
    const float dt = std::min(engine::Time::unscaledDeltaTime(), engine::Time::maximumDeltaTime());
    // 2.
    if (SoundManager* manager = soundManager.Get()) manager->ManualUpdate(dt);
    // 3.
    if (!(AdState() && AdState()->Playing())) {
        // Time under a playing advertisement counts for nothing here: not for play time, the frame
        // average or the interstitial interval.
        saveData.totalPlayTime += dt;
        const float threshold = resolutionSettings.resolutionUpdateTimeThreshold;
        // True only in the frame that crosses the threshold, so a running level is judged once.
        // With a threshold of 10, a level time of 9.99 and a step of 0.02 pass the test, and the
        // next frame does not. The average covers the frames before this one, as the counters grow
        // below.
        if (levelTime < threshold && threshold <= levelTime + dt && levelFrames > 0 && Quality())
            Quality()->TryChangeResolution(AverageFrameTimeMs(), true);
        levelTime += dt;
        levelFrames += 1;
        interstitialTimer += dt;
    }
    // 4.
    if (AdService* ads = adServiceComponent.Get()) ads->ManualUpdate();
    analytics->TrySend();
    // 5.
    if (NoConnectionWindow* window = noConnectionWindow.Get()) window->ManualUpdate(dt);
    // 6.
    if (engine::Canvas* overlay = canvas.Get(); overlay && overlay->Enabled() != OverlayVisible())
        overlay->SetEnabled(OverlayVisible());
    // 7.
    SendAttributionOnce();
}

// An injected handler wins over the one made at start. Both can be missing, for example in a
// headless run, so callers test for null.
IQualitySteps* SystemService::Quality() const {
    if (quality) return quality;
    return ownQuality.get();
}

// The injected service answers questions of state only; loading and showing advertisements goes to
// the component.
IAdServiceState* SystemService::AdState() const {
    return adService ? adService : adServiceComponent.Get();
}

AdService* SystemService::GetAdService() const {
    return adServiceComponent.Get();
}

// Shows at most one interruption of play per call: a due review request takes the place of the
// advertisement and leaves its timer running. The placement is taken by value, because the
// caller's string may be gone by the time the routine resumes.
engine::Routine SystemService::CoTryShowInterstitial(float interval, std::string placement) {
    // 1.
    lastInterstitialShown = false;
    if (NoConnectionWindow* window = noConnectionWindow.Get()) co_yield window->CoTryShow();
    // 2.
    if (!saveData.reviewRequested && saveData.totalPlayTime >= reviewRequestTimeInSeconds) {
        engine::Log::Info("StoreReview: " + std::to_string(saveData.totalPlayTime) +
                          " >= " + std::to_string(reviewRequestTimeInSeconds));
        co_yield StoreReview::CoRequestReview();
        if (analytics) analytics->AddEvent("pk_store_review", {});
        // Set whatever the review flow ended with, since its errors are not reported back, so a
        // failed request is not repeated.
        saveData.reviewRequested = true;
        Save();
        co_return;
    }
    // 3.
    if (interstitialTimer < interval) co_return;
    // 4.
    AdService* ads = adServiceComponent.Get();
    if (!ads) co_return;
    co_yield CoFullScreenWithSoundFaded(ads->CoShowInterstitial(std::move(placement)));
    // The timer restarts only after an advertisement was really shown. A failed attempt leaves it
    // due, and the next call tries again.
    if (ads->LastAdShown()) {
        interstitialTimer = 0;
        lastInterstitialShown = true;
    }
}

engine::Routine SystemService::CoShowRewarded() {
    if (AdService* ads = adServiceComponent.Get()) co_yield CoFullScreenWithSoundFaded(ads->CoShowRewarded());
}

// Wraps any full-screen routine: effects stop, the master level goes down, the routine runs to its
// end and the level comes back. Nothing waits for the fade, so the 0.5 s run on while the
// advertisement opens.
engine::Routine SystemService::CoFullScreenWithSoundFaded(engine::Routine show) {
    SoundManager* sound = soundManager.Get();
    float volume = 0;
    if (sound) {
        sound->StopAllSe();
        // The level to return to has to be read before the fade towards silence is requested.
        volume = sound->MasterVolume();
        sound->FadeMasterVolume(sound->SilenceThresholdDb(), 0.5f);
    }
    co_yield std::move(show);
    // The manager may have gone with its scene while the advertisement played.
    if ((sound = soundManager.Get())) {
        sound->ResetAudioDevice();
        sound->FadeMasterVolume(volume, 0.5f);
    }
}

// The menu is built on first use and kept, so later calls only show it.
void SystemService::ShowDebugMenu() {
    if (!debugMenu) {
        debugMenu = engine::GameObject::Create("DebugMenu", transform())->AddComponent<DebugMenu>();
        debugMenu->ManualStart(this);
    }
    debugMenu->Show();
}

// Switching off before the buttons exist builds nothing; once made, they are kept and only
// toggled.
void SystemService::SetEnableLevelMoveDebug(bool enabled) {
    if (!levelMoveButtons) {
        if (!enabled) return;
        levelMoveButtons = LevelMoveButtons::Create(
            transform(),
            [this] {
                // Looked up at each press, so a handler can be set or replaced after the buttons
                // were made, and a missing one is ignored.
                if (OnPrevLevelButton) OnPrevLevelButton();
            },
            [this] {
                if (OnNextLevelButton) OnNextLevelButton();
            });
    }
    levelMoveButtons->gameObject()->SetActive(enabled);
}

bool SystemService::LevelMoveDebugEnabled() const {
    const LevelMoveButtons* buttons = levelMoveButtons.Get();
    return buttons && buttons->gameObject()->ActiveSelf();
}

// Hiding a view that was never created does nothing.
void SystemService::SetEnableFpsView(bool enabled) {
    if (enabled) {
        if (!fpsView) fpsView = FpsView::Create(transform());
        fpsView->Show(this);
    } else if (FpsView* view = fpsView.Get()) {
        view->Hide();
    }
}

void SystemService::LoadRewarded() {
    if (AdService* ads = adServiceComponent.Get()) ads->LoadRewarded();
}

bool SystemService::RewardedReady() const {
    const AdService* ads = adServiceComponent.Get();
    return ads && ads->RewardedReady();
}

bool SystemService::InterstitialReady() const {
    const AdService* ads = adServiceComponent.Get();
    return ads && ads->InterstitialReady();
}

bool SystemService::LastRewardedReceived() const {
    const AdService* ads = adServiceComponent.Get();
    return ads && ads->LastRewardedReceived();
}

bool SystemService::AdPlaying() const {
    return AdState() && AdState()->Playing();
}

void SystemService::HideBanner() {
    if (AdService* ads = adServiceComponent.Get()) ads->HideBanner();
}

void SystemService::ShowMediationDebugger() {
    if (AdService* ads = adServiceComponent.Get()) ads->ShowMediationDebugger();
}

void SystemService::ShowCreativeDebugger() {
    if (AdService* ads = adServiceComponent.Get()) ads->ShowCreativeDebugger();
}

// Skips the play-time condition and leaves reviewRequested as it is, so the regular request can
// still come.
void SystemService::RequestInAppReviewForDebug() {
    StartRoutine(StoreReview::CoRequestReview());
}

// The window is made once; a later call only passes it the new tolerance.
void SystemService::InitNoConnectionWindow(float torrelanceSeconds) {
    if (!noConnectionWindow) {
        const std::shared_ptr<engine::Prefab> prefab =
            engine::Resources::Load<engine::Prefab>(NoConnectionWindow::TEMPLATE_PATH);
        engine::GameObject* copy = prefab ? prefab->Instantiate(transform()) : nullptr;
        noConnectionWindow = copy ? copy->GetComponent<NoConnectionWindow>() : nullptr;
        if (!noConnectionWindow) {
            engine::Log::Error(std::string("InitNoConnectionWindow: ") + NoConnectionWindow::TEMPLATE_PATH +
                               " is missing or has no NoConnectionWindow");
            // The useless copy is removed so that repeated calls, which try again from the start,
            // do not pile up objects.
            if (copy) engine::Destroy(copy);
            return;
        }
    }
    noConnectionWindow->Init(torrelanceSeconds);
}

bool SystemService::OverlayVisible() const {
    const AdService* ads = adServiceComponent.Get();
    const NoConnectionWindow* window = noConnectionWindow.Get();
    const DebugMenu* menu = debugMenu.Get();
    const FpsView* view = fpsView.Get();
    return LevelMoveDebugEnabled() || (ads && ads->AnyVisible()) || (window && window->Visible()) ||
           (menu && menu->Visible()) || (view && view->Visible());
}

// Tried every frame, because the attribution may arrive long after the start. Update has already
// made sure that analytics exists.
void SystemService::SendAttributionOnce() {
    if (attributionSent) return;
    const AdjustWrapper* target = adjust.Get();
    if (!target || !target->Attribution()) return;
    // Kept for this object's lifetime, not in the saved record. A missing cost amount below is
    // sent as 0.
    attributionSent = true;
    const AttributionInfo& a = *target->Attribution();
    using P = Analytics::Param;
    analytics->AddEvent(
        "pk_attribution",
        {P("attr_ad_id", a.AdId), P("attr_network", a.Network), P("attr_ad_group", a.AdGroup),
         P("attr_campaign", a.Campaign), P("attr_creative", a.Creative), P("attr_click_label", a.ClickLabel),
         P("attr_tracker_name", a.TrackerName), P("attr_tracker_token", a.TrackerToken),
         P("attr_cost_type", a.CostType), P("attr_cost_amount", a.CostAmount.value_or(0.0)),
         P("attr_cost_currency", a.CostCurrency), P("attr_fb_install_referrer", a.FbInstallReferrer)});
    engine::Log::Info(a.ToString());
}

// Keeps the latest error text and passes exceptions on; warnings and plain messages are ignored.
void SystemService::OnLogReceived(const std::string& logString, const std::string& stackTrace, int type) {
    const auto logType = static_cast<engine::LogType>(type);
    if (logType == engine::LogType::Error) {
        lastError = logString;
    } else if (logType == engine::LogType::Exception) {
        lastError = logString;
        OnException(logString, stackTrace);
    }
}

void SystemService::OnException(const std::string& logString, const std::string& stackTrace) {
    // 1.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < stackTrace.size()) {
        if (pieces.size() == MAX_TRACE_PIECES - 1) {
            std::string rest = stackTrace.substr(start);
            // Like the pieces before it, the remainder starts at a line, not at the separators.
            const size_t first = rest.find_first_not_of('\n');
            // A remainder of nothing but newlines adds no piece.
            if (first != std::string::npos) pieces.push_back(rest.substr(first));
            break;
        }
        const size_t end = stackTrace.find('\n', start);
        const size_t stop = end == std::string::npos ? stackTrace.size() : end;
        // Blank lines are dropped and do not use up a piece.
        if (stop > start) pieces.push_back(stackTrace.substr(start, stop - start));
        // When no newline is left, stop equals the trace's size, so start moves past it and the
        // loop ends.
        start = stop + 1;
    }
    // 2-3.
    std::vector<Analytics::Param> params{Analytics::Param("message", logString)};
    std::string text = "Send Error to Firebase: " + logString + "\n";
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string name = "trace" + std::to_string(i + 1);
        params.emplace_back(name, pieces[i]);
        text += "\t" + name + ": " + pieces[i] + "\n";
    }
    // Must not be logged as an exception: the entry can come back through the log subscription,
    // and OnLogReceived would then call OnException again without end.
    engine::Log::Error(text);
    // 4.
    if (analytics) analytics->AddEvent("pk_exception", std::move(params));
}

// Tells what the device offers; VibrationEnabled tells what the player chose.
bool SystemService::HasVibrator() const {
    return Vibrator::Instance().Enabled;
}

bool SystemService::VibrationEnabled() const {
    return saveData.vibrationEnabled;
}

void SystemService::SetEnableVibration(bool enabled) {
    saveData.vibrationEnabled = enabled;
    Save();
}

void SystemService::VibrateWeak() {
    if (saveData.vibrationEnabled) Vibrator::Instance().VibrateWeak();
}

void SystemService::VibrateStrong() {
    if (saveData.vibrationEnabled) Vibrator::Instance().VibrateStrong();
}

void SystemService::OnDestroy() {
    if (logSubscription) engine::Log::Unsubscribe(logSubscription);
    // Set to 0 so the destructor does not cancel the same id again.
    logSubscription = 0;
    // The manager is silenced only if ManualStart ran here, for which analytics stands.
    if (SoundManager* manager = soundManager.Get(); manager && analytics) manager->StopAll(true);
}

// Gives the creation time in microseconds since 1970, or 0 when the path is empty, is no directory
// or has no known birth time.
int64_t SystemService::GetDirectoryCreateTimestamp(const std::string& path) {
    // 1.
    engine::Log::Info("GetDirectoryCreateTimestamp : " + path);
    // 2.
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing.
    if (path.empty() || !std::filesystem::is_directory(path, ec)) return 0;
    // 3. Birth time where the filesystem keeps it.
    struct statx info {};
    // The call can succeed without a birth time, so the returned mask has to be tested as well.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        return 0;
    const int64_t seconds = info.stx_btime.tv_sec;
    // Whole seconds only: 1700000000 becomes 1700000000000000.
    const int64_t result = seconds * 1000000;
    // 4.
    engine::Log::Info("\t" + TimeText(seconds) + " -> " + std::to_string(result));
    return result;
}

// Takes the earliest known creation time among the program and asset directories and their
// parents. Unknown times are 0 and must be skipped, or they would win as the smallest: 0, 500 and
// 300 give 300.
int64_t SystemService::GetInstallTimestamp() {
    const std::string dataPath = engine::Paths::ExecutableDir();
    const std::string streamingAssetsPath = engine::Paths::AssetsDir();
    int64_t smallest = 0;
    for (const std::string& dir :
         {ParentOf(dataPath), ParentOf(streamingAssetsPath), dataPath, streamingAssetsPath}) {
        if (dir.empty()) continue;
        const int64_t t = GetDirectoryCreateTimestamp(dir);
        if (t != 0 && (smallest == 0 || t < smallest)) smallest = t;
    }
    // With no time known the result is the largest value, so callers must not take it for a real
    // date.
    return smallest != 0 ? smallest : std::numeric_limits<int64_t>::max();
}

} // namespace Pelkin::HyperCasual
