// The root component of the game scene and the owner of its flow: start-up of the sub-systems
// beneath it, level loading, the end sequence, and the shared entry for sounds, vibration and
// hit stop. Levels report game start and end to it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Task.h"
#include "framework/AbTestChoices.h"
#include "framework/InterfaceRef.h"
#include "framework/LevelContracts.h"
#include "framework/LevelMasterData.h"
#include "framework/PlayerInterfaces.h"
#include "framework/SystemInterfaces.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Asset;
class Camera;
class Light;
class PlayableDirector;
class Prefab;
class PointerEventData;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Corvane {

class ResourceManager;

class MainSystem : public engine::Component {
public:
    static constexpr const char* LEVEL_INDEX_KEY = "LevelIndex";
    // Largest level count taken from the stored settings; far beyond any real play, and small enough
    // that counting on from it cannot overflow.
    static constexpr int MAX_LEVEL_INDEX = 1'000'000'000;
    // Loads a level template by resource path; null when there is none. Replaceable for tools and tests.
    using TemplateLoader = std::function<std::shared_ptr<engine::Prefab>(const std::string& path)>;
    static TemplateLoader& LevelTemplateLoader();

    static MainSystem* Singleton();
    // The first configured A/B test unit that is a T.
    template <class T>
    static bool TryGetTestUnit(T*& unit);
    // Uniform in [0.75, 1.25] from the engine's global sequence.
    static float RandomPitch();
    // True while a hit stop runs (slow phase and interval).
    static bool IsInSlowMotion();

    int CurrentLevelIndex() const { return currentLevelIndex; }
    int LoopCount() const;
    ILevel* CurrentLevel() const { return currentLevel.Get(); }
    bool IsBlockRestart() const { return isBlockRestart; }
    bool IsLoading() const { return isLoading; }

    bool IsPointerDown() const;
    engine::Vector2 ScreenPosition() const;
    engine::Vector2 NormalizedScreenPosition() const;
    void OnPointerDown(const engine::PointerEventData& eventData);
    void OnPointerUp(const engine::PointerEventData& eventData);

    void CallGameStart();
    void CallGameEnd();
    // Ignored during the end sequence and while a level is loading.
    void CallGameRestart();
    // The debug level buttons: loads the level `step` entries on (or back, never below 0) and stores
    // its index; ignored like a restart.
    void CallSkipLevel(int step);
    void EmitHitStop(float duration, float interval = 0.3f, float timeScale = 0.1f);

    // Sound entry points return the channel, or -1 when the name already played this frame.
    int PlaySE(const std::string& name, float volume = 0, bool loop = false, bool stopSame = true,
               bool useRandomPitch = false, float delay = 0, bool useNativeAudio = false);
    int PlaySE2(const std::string& name, float volume = 0, float pitch = 1, bool useRandomPitch = false,
                bool useNativeAudio = false);
    int PlayAttenuationSE(const engine::Vector3& position, const std::string& name, float volume = 0,
                          bool loop = false, bool stopSame = true, bool useRandomPitch = false,
                          float delay = 0, bool useNativeAudio = false);
    int PlayAttenuationSE2(const engine::Vector3& position, const std::string& name, float volume = 0,
                           float pitch = 1, bool useRandomPitch = false, bool useNativeAudio = false);
    void PlayVibration();
    void OnToggleVibration();
    // Stores 0 as the saved index; the running level and CurrentLevelIndex stay as they are.
    void ResetLevelIndex();

    engine::Camera* MainCamera() const { return mainCamera.Get(); }
    ICameraShaker* MainCameraShaker() const { return mainCameraShaker.Get(); }
    engine::GameObject* MainCameraTarget() const { return mainCameraTarget.Get(); }
    engine::Light* MainLight() const { return mainLight.Get(); }
    engine::Component* ReflectionProbe() const { return reflectionProbe.Get(); }
    const std::shared_ptr<engine::Asset>& RendererData() const { return rendererData; }
    engine::Component* VolumeProfile() const { return volume.Get(); }
    IAbTestChoices* GetAbTestManager() const { return abTestManager.Get(); }
    ResourceManager* GetResourceManager() const { return resourceManager.Get(); }
    engine::Component* MainUI() const { return mainUI.Get(); }
    bool IsNewDownSlashLine() const { return isNewDownSlashLine; }
    // The A/B test of the down-slash line switches it on.
    void SetIsNewDownSlashLine(bool value) { isNewDownSlashLine = value; }
    bool ShowVibrationUI() const { return showVibrationUI; }
    const std::shared_ptr<LevelMasterData>& GetLevelMasterData() const { return levelMasterData; }

    std::shared_ptr<engine::Asset> rendererData;
    engine::Handle<engine::Light> mainLight;
    engine::Handle<engine::Component> reflectionProbe;
    // Reference point of attenuated sounds.
    engine::Handle<engine::Camera> mainCamera;
    InterfaceRef<ICameraShaker> mainCameraShaker;
    engine::Handle<engine::GameObject> mainCameraTarget;
    engine::Handle<engine::Component> volume;
    // Required.
    InterfaceRef<IAbTestChoices> abTestManager;
    engine::Handle<ResourceManager> resourceManager;
    engine::Handle<engine::Component> mainUI;
    // Required: the vibration toggle and its two icons.
    engine::Handle<engine::GameObject> vibrationIconRoot;
    engine::Handle<engine::GameObject> vibrationOnIcon;
    engine::Handle<engine::GameObject> vibrationOffIcon;
    engine::Handle<engine::PlayableDirector> completePlayableDirector;
    // Replaced at start-up by the level-table test's choice.
    std::shared_ptr<LevelMasterData> levelMasterData;
    int interstitialInterval = 30;
    // First level index after which interstitials are offered.
    int unlockInterstitialLevelIndex = 0;
    bool isUseConsole = true;
    // The final hit of a level plays in slow motion for this long (real seconds) at this scale;
    // no slow motion at 0.
    float completeSlowMotionDuration = 0.6f;
    float completeSlowMotionTimeScale = 0.25f;

    static void Reflect(engine::TypeBuilder<MainSystem>& t);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Task StartUp();
    engine::Task LoadLevel(int levelIndex);
    engine::Task GameEnd();
    engine::Task HitStop(float duration, float interval, float timeScale);
    template <class I>
    I* FindInHierarchy() const;
    template <class I>
    std::vector<InterfaceRef<I>> CollectInHierarchy() const;
    void HideCompleteTimeline();
    void DisposeCurrentLevel();
    void RefreshVibrationUI();
    // The stored level count, or 0 (with a warning) when it is negative or absurd.
    int RestoreLevelIndex() const;
    // The count after completing a level; at the bound it restarts from the catalogue entry that
    // comes next, so the count stays in range and play goes on where it was.
    int NextLevelIndex() const;
    float DistanceToCamera(const engine::Vector3& position) const;

    InterfaceRef<ILevel> currentLevel;
    bool isBlockRestart = false;
    // Guards against a second load initialising a level twice.
    bool isLoading = false;
    InterfaceRef<IScreenInput> inputHandler;
    InterfaceRef<IInterstitialPlayer> interstitialPlayer;
    InterfaceRef<ISoundPlayer> soundPlayer;
    InterfaceRef<IVibrationPlayer> vibrationPlayer;
    std::vector<InterfaceRef<ISystemGameStart>> gameStartSystems;
    std::vector<InterfaceRef<ISystemGameEnd>> gameEndSystems;
    // Levels played so far, never wrapped.
    int currentLevelIndex = 0;
    bool isNewDownSlashLine = false;
    bool showVibrationUI = false;
};

template <class T>
bool MainSystem::TryGetTestUnit(T*& unit) {
    unit = nullptr;
    MainSystem* system = Singleton();
    IAbTestChoices* choices = system ? system->abTestManager.Get() : nullptr;
    if (!choices) return false;
    for (size_t i = 0; i < choices->TestUnitCount(); ++i)
        if ((unit = dynamic_cast<T*>(choices->TestUnitAt(i)))) return true;
    return false;
}

} // namespace Corvane
