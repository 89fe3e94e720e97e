// The root of the service layer: loads and saves the save record, draws the A/B groups once per
// installation, keeps play time and level time, sends the level, attribution and exception events
// through analytics, steps the sound manager, and offers vibration. Started by its adapter.
#pragma once

#include "abtests/AbTestEntry.h"
#include "abtests/AbTestValueList.h"
#include "engine/core/Component.h"
#include "services/IVibrator.h"
#include "services/SaveData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Canvas;
class RenderPipelineAsset;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Pelkin::HyperCasual {

class AdService;
class AdjustWrapper;
class DebugMenu;
class FpsView;
class HiddenCommand;
class LevelMoveButtons;
class NoConnectionWindow;
class QualityManager;
class Analytics;
class CpiTestKit;
class IFirebaseWrapper;
class SoundManager;
struct StoreItem;

// What the service reads from the advertising service.
class IAdServiceState {
public:
    virtual ~IAdServiceState() = default;
    virtual bool Started() const = 0;
    // A full-screen advertisement is on screen: play time stands still.
    virtual bool Playing() const = 0;
    virtual bool IsInChina() const = 0;
};

// The display-quality steps; none in this build, so the stored quality is kept as it is.
class IQualitySteps {
public:
    virtual ~IQualitySteps() = default;
    // Returns the effective dpi.
    virtual float ApplyResolution(float dpi, int msaa, bool shadowCascadeEnabled) = 0;
    virtual void TryChangeResolution(float avgFrameTimeMs, bool downOnly) = 0;
};

class SystemService : public engine::Component, public IVibrator {
public:
    static constexpr const char* SAVE_DATA_KEY = "Pelkin.HyperCasual.SystemService.SaveData";
    // Where an unreadable record is kept before a fresh one replaces it; a number is added when taken.
    static constexpr const char* SAVE_DATA_BACKUP_KEY =
        "Pelkin.HyperCasual.SystemService.SaveData.Unreadable";
    // The stored int the vibration toggle used before the save record held it; moved into the record once.
    static constexpr const char* LEGACY_VIBRATION_KEY = "vibrationEnabled";
    static constexpr const char* BUILD_VERSION_PATH = "Pelkin/buildVersion";

    struct ResolutionSettings {
        // Quality presets; the shadow-map resolution of each picks it for a render size.
        std::vector<std::shared_ptr<engine::RenderPipelineAsset>> urpAssets;
        float defaultUrpDpi = 250;
        // Exponent of the sharpness term of an option's score.
        float resolutionPremium = 0.25f;
        float shadowDistanceCasceded = 256;
        float shadowDistanceNonCasceded = 64;
        // Smallest allowed short side of the render, pixels.
        int minVmin = 480;
        // Whether stepping up may switch cascades on.
        bool shadowCascadeEnabled = false;
        // Level time after which quality is evaluated again, seconds.
        float resolutionUpdateTimeThreshold = 8;
        // Weight of a new sample in the learned slope.
        float fpsResoRatioUpdate = 0.5f;
        // Turns scores into odds.
        float resoScorePower = 64;
        float resoScoreMsaaPower = 0.125f;
        float resoScoreCascadeFactor = 1.05f;

        ResolutionSettings();
        float GetShadowDistance(bool cascaded) const {
            return cascaded ? shadowDistanceCasceded : shadowDistanceNonCasceded;
        }
    };

    static void Reflect(engine::TypeBuilder<SystemService>& t);

    SystemService();
    // A copy takes the settings only; it starts with ManualStart like any other.
    SystemService(const SystemService& other);
    ~SystemService() override;

    void ManualStart(CpiTestKit* cpiTestKit, const AbTestEntries& abTestEntries,
                     std::function<void()> onTestGroupAssign);
    bool IsStarted() const { return analytics != nullptr; }
    AbTestValueList GetAbTestValueList() const;

    void ResetSaveData();
    void DeleteSaveData();
    void Save();

    void OnLevelStart(bool sendEvent, bool enableOpaqueTextureThisLevelOnly);
    void OnLevelEnd(bool sendEvent);
    void OnPastLevelEnd(bool sendEvent);
    void OnLevelFail(bool sendEvent);
    void OnPastLevelFail(bool sendEvent);
    void OnPurchase(const StoreItem& item);

    // Store review first when it is due; otherwise an interstitial once the ad-free play time has
    // reached `interval`. The sound is faded out around the advertisement.
    engine::Routine CoTryShowInterstitial(float interval, std::string placement);
    bool WillShowInterstitial(float interval, float additionalTime) const {
        return interval <= interstitialTimer + additionalTime;
    }
    void ResetInterstitialTimer() { interstitialTimer = 0; }
    bool LastInterstitialShown() const { return lastInterstitialShown; }
    engine::Routine CoShowRewarded();
    void LoadRewarded();
    bool RewardedReady() const;
    bool InterstitialReady() const;
    bool LastRewardedReceived() const;
    bool AdPlaying() const;
    void HideBanner();
    void ShowMediationDebugger();
    void ShowCreativeDebugger();
    // The review flow alone: no analytics event, and the once-per-installation flag is left alone.
    void RequestInAppReviewForDebug();
    // Makes the no-connection window from its template on first use; the interstitial routine then
    // waits while it shows. A later call only changes the tolerance.
    void InitNoConnectionWindow(float torrelanceSeconds);
    NoConnectionWindow* GetNoConnectionWindow() const { return noConnectionWindow.Get(); }
    // Whether anything the service draws over the game is showing.
    bool OverlayVisible() const;
    AdService* GetAdService() const;
    // Makes the developers' menu on first use and shows it; the hidden tap code calls it.
    void ShowDebugMenu();
    DebugMenu* GetDebugMenu() const { return debugMenu.Get(); }
    // Shows or hides the level-skip buttons, made on first use.
    void SetEnableLevelMoveDebug(bool enabled);
    bool LevelMoveDebugEnabled() const;
    LevelMoveButtons* GetLevelMoveButtons() const { return levelMoveButtons.Get(); }
    // What the level-skip buttons do; the owner sets them, nothing in the service does.
    std::function<void()> OnPrevLevelButton;
    std::function<void()> OnNextLevelButton;
    // Creates the frame-rate readout on first use.
    void SetEnableFpsView(bool enabled);
    FpsView* GetFpsView() const { return fpsView.Get(); }

    bool HasVibrator() const override;
    bool VibrationEnabled() const override;
    void SetEnableVibration(bool enabled) override;
    void VibrateWeak() override;
    void VibrateStrong() override;
    IVibrator& Vibrator() { return *this; }

    // The log subscription: errors set LastError, exceptions also go to analytics.
    void OnLogReceived(const std::string& logString, const std::string& stackTrace, int type);

    int BuildVersion() const { return buildVersion; }
    const std::string& LastError() const { return lastError; }
    float LevelTime() const { return levelTime; }
    int LevelFrames() const { return levelFrames; }
    float InterstitialTimer() const { return interstitialTimer; }
    SoundManager* GetSoundManager() const;
    const SaveData& GetSaveData() const { return saveData; }
    Analytics* GetAnalytics() const { return analytics.get(); }

    // Microseconds since 1970 UTC of the directory's creation (whole seconds), 0 when the directory
    // does not exist or the filesystem keeps no creation time.
    static int64_t GetDirectoryCreateTimestamp(const std::string& path);
    static int64_t GetInstallTimestamp();

    int reviewRequestTimeInSeconds = 1200;
    ResolutionSettings resolutionSettings;
    engine::Handle<SoundManager> soundManager;
    engine::Handle<AdService> adServiceComponent;
    // The tap code that opens the debug menu; none in a build without one.
    engine::Handle<HiddenCommand> hiddenCommand;
    // The service's own overlay canvas, enabled only while something on it shows; none is fine.
    engine::Handle<engine::Canvas> canvas;

    // Seams for the advertising and quality services and the A/B draw; tests set them. Without
    // the first, adServiceComponent answers.
    IAdServiceState* adService = nullptr;
    IQualitySteps* quality = nullptr;
    // The display-quality steps in use: the seam when set, otherwise the service's own.
    IQualitySteps* Quality() const;
    QualityManager* GetQualityManager() const { return ownQuality.get(); }
    // A uniform draw in [0, count); the platform's entropy unless set.
    std::function<int(int count)> drawCase;
    // The back end CoStart makes; a fresh FirebaseWrapper over the local database unless set.
    std::function<std::shared_ptr<IFirebaseWrapper>(bool isDummy)> makeFirebase;

    void Update() override;
    void OnDestroy() override;

private:
    engine::Routine CoStart(bool firstOpen);
    void InitializeAbTests(const AbTestEntries* entries);
    void InitializeAbTest(const AbTestEntry& entry);
    void OnException(const std::string& logString, const std::string& stackTrace);
    void SendLevelEvent(bool sendEvent, bool custom, int type, const char* customName);
    float AverageFrameTimeMs() const;
    void LoadRecord();
    void SendAttributionOnce();
    IAdServiceState* AdState() const;
    engine::Routine CoFullScreenWithSoundFaded(engine::Routine show);

    int buildVersion = 0;
    std::string lastError;
    SaveData saveData;
    std::unique_ptr<Analytics> analytics;
    std::shared_ptr<IFirebaseWrapper> firebase;
    engine::Handle<AdjustWrapper> adjust;
    bool attributionSent = false;
    float levelTime = 0;
    int levelFrames = 0;
    int physicalWidth = 0;
    int physicalHeight = 0;
    float physicalDpi = 0;
    float interstitialTimer = 0;
    bool lastInterstitialShown = false;
    // The entries given to ManualStart, for ResetSaveData; none before it.
    std::optional<AbTestEntries> lastSetAbTestEntries;
    // After ResetSaveData every Save is refused until the application restarts.
    bool onceSaveDataReseted = false;
    int logSubscription = 0;
    std::unique_ptr<QualityManager> ownQuality;
    engine::Handle<FpsView> fpsView;
    engine::Handle<DebugMenu> debugMenu;
    engine::Handle<LevelMoveButtons> levelMoveButtons;
    engine::Handle<NoConnectionWindow> noConnectionWindow;
};

} // namespace Pelkin::HyperCasual
