/*
 * Runs the game loop: start-up finds the sub-systems, restores the saved level index and loads a
 * level, and the end of a level leads to the next load. StartUp, LoadLevel, GameEnd and HitStop
 * are coroutines tied to this object's destroy token, so their waits end with it. Two flags guard
 * the loop: isLoading admits one load at a time, and isBlockRestart refuses restarts and skips
 * from a game end until the next game start. Sound, input and vibration calls are forwarded to
 * players found beneath this object during start-up.
 */
#include "framework/MainSystem.h"

#include "engine/anim/PlayableDirector.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Screen.h"
#include "framework/AbTestChoices.h"
#include "framework/Console.h"
#include "framework/InterfaceRefCodec.h"
#include "framework/Promise.h"
#include "framework/ResourceManager.h"
#include "framework/Singleton.h"
#include "framework/SoundChecker.h"
#include "framework/Utils.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Corvane {
namespace {

// Shared by the whole process, not held per instance. It stays set through the interval after a
// hit stop as well, which is how later ones are held off.
bool g_isInSlowMotion = false;

// The display's refresh rate as the ratio's single-precision value.
float DisplayRefreshRate() {
    const engine::RefreshRate rate = engine::Screen::currentResolution().refreshRateRatio;
    return static_cast<float>(rate.value());
}

} // namespace

// Returned by reference, so the loader can be replaced before a level is loaded. An empty path
// gives null, which LoadLevel reports as a level that was not found.
MainSystem::TemplateLoader& MainSystem::LevelTemplateLoader() {
    static TemplateLoader loader = [](const std::string& path) -> std::shared_ptr<engine::Prefab> {
        if (path.empty()) return nullptr;
        return engine::Resources::Load<engine::Prefab>(path);
    };
    return loader;
}

MainSystem* MainSystem::Singleton() {
    return Corvane::Singleton<MainSystem>::Get();
}

float MainSystem::RandomPitch() {
    return engine::Random::Range(0.75f, 1.25f);
}

bool MainSystem::IsInSlowMotion() {
    return g_isInSlowMotion;
}

// Completed passes through the catalogue: index 23 with 10 levels gives 2. An empty or absent
// catalogue gives 0 instead of dividing by zero.
int MainSystem::LoopCount() const {
    const int count = levelMasterData ? levelMasterData->Count() : 0;
    return count == 0 ? 0 : currentLevelIndex / count;
}

// The handler is found in step 5 of StartUp; until then, or once it is destroyed, this reads as
// not pressed and the two position getters return (0, 0).
bool MainSystem::IsPointerDown() const {
    IScreenInput* input = inputHandler.Get();
    return input && input->IsPointerDown();
}

engine::Vector2 MainSystem::ScreenPosition() const {
    IScreenInput* input = inputHandler.Get();
    return input ? input->ScreenPosition() : engine::Vector2(0, 0);
}

engine::Vector2 MainSystem::NormalizedScreenPosition() const {
    IScreenInput* input = inputHandler.Get();
    return input ? input->NormalizedScreenPosition() : engine::Vector2(0, 0);
}

void MainSystem::OnPointerDown(const engine::PointerEventData& eventData) {
    if (IScreenInput* input = inputHandler.Get()) input->OnPointerDown(eventData);
}

void MainSystem::OnPointerUp(const engine::PointerEventData& eventData) {
    if (IScreenInput* input = inputHandler.Get()) input->OnPointerUp(eventData);
}

// Returns the first match in the hierarchy, or null. Levels are instantiated beneath this object
// too, so a search for ILevel also reaches a level loaded earlier.
template <class I>
I* MainSystem::FindInHierarchy() const {
    return gameObject()->GetComponentInChildren<I>();
}

// Kept as weak references, so a sub-system destroyed later is skipped by the game start and game
// end loops instead of being called through a dangling pointer.
template <class I>
std::vector<InterfaceRef<I>> MainSystem::CollectInHierarchy() const {
    std::vector<InterfaceRef<I>> refs;
    for (I* found : gameObject()->GetComponentsInChildren<I>()) refs.emplace_back(found);
    return refs;
}

void MainSystem::Start() {
    // A task, so that a start-up failure ends it with its message instead of crossing the frame loop.
    StartUp();
}

// The steps depend on each other: the instance is registered before any sub-system is called, the
// A/B choice settles the catalogue before a level is picked from it, and late set-up runs once the
// players, input and level index are ready. An exception ends the sequence, so no level is loaded
// after a failed step.
engine::Task MainSystem::StartUp() {
    // 1. The single instance.
    MainSystem* registered = Singleton();
    // Finding itself already registered is accepted; only a different instance is an error.
    if (registered && registered != this)
        throw std::runtime_error(Utils::LogText(gameObject(), "既にSingletonが設定されています。"));
    Corvane::Singleton<MainSystem>::Set(this);

    // 2. Sub-systems beneath this object, in hierarchy order.
    gameStartSystems = CollectInHierarchy<ISystemGameStart>();
    gameEndSystems = CollectInHierarchy<ISystemGameEnd>();
    for (ISystemSetup* setup : gameObject()->GetComponentsInChildren<ISystemSetup>()) setup->HandleSetup();

    // 3. The A/B choices that concern the main system.
    IAbTestChoices* choices = abTestManager.Get();
    if (!choices) throw std::runtime_error(Utils::LogText(gameObject(), "AbTestManagerが見つかりません。"));
    std::shared_ptr<LevelMasterData> chosenTable;
    if (choices->TryGetLevelTable(chosenTable)) levelMasterData = chosenTable;
    std::string vibrationCase;
    // Only the exact text "UI_on" shows the toggle; another value hides it, and with no choice
    // made the current setting stays.
    if (choices->TryGetVibrationCase(vibrationCase)) showVibrationUI = vibrationCase == "UI_on";

    // 4. Players; sound and vibration are used without further checks, so they must be here.
    interstitialPlayer.Reset(FindInHierarchy<IInterstitialPlayer>());
    soundPlayer.Reset(FindInHierarchy<ISoundPlayer>());
    vibrationPlayer.Reset(FindInHierarchy<IVibrationPlayer>());
    if (!soundPlayer)
        throw std::runtime_error(Utils::LogText(gameObject(), "ISoundPlayerが見つかりません。"));
    if (!vibrationPlayer)
        throw std::runtime_error(Utils::LogText(gameObject(), "IVibrationPlayerが見つかりません。"));

    // 5. Screen input.
    inputHandler.Reset(FindInHierarchy<IScreenInput>());
    if (!inputHandler)
        throw std::runtime_error(Utils::LogText(gameObject(), "IScreenInputが見つかりません。"));

    // 6. Frame rate from the display, halves to even.
    engine::Application::SetTargetFrameRate(static_cast<int>(std::nearbyint(DisplayRefreshRate())));

    // 7. Saved level index.
    currentLevelIndex = RestoreLevelIndex();

    // 8. Late set-up.
    for (ISystemLateSetup* late : gameObject()->GetComponentsInChildren<ISystemLateSetup>())
        late->HandleLateSetup();

    // 9. Debug console.
    Console::Singleton()->SetIsActive(isUseConsole);

    // 10. Vibration toggle.
    if (!vibrationIconRoot || !vibrationOnIcon || !vibrationOffIcon)
        throw std::runtime_error(Utils::LogText(gameObject(), "バイブレーションUIが設定されていません。"));
    // Needs the vibration player from step 4, whose state decides which icon is shown.
    RefreshVibrationUI();

    // 11. First level.
    co_await LoadLevel(currentLevelIndex);
}

void MainSystem::Update() {
    // PlaySE and PlaySE2 ask this checker before each sound; it is emptied once per frame, so
    // nothing it has noted carries on indefinitely.
    SoundChecker::Singleton().Clear();
}

void MainSystem::OnDestroy() {
    Corvane::Singleton<MainSystem>::Clear(this);
}

// Rewinds and evaluates while the object is still active, so the first frame's pose is applied
// before it is hidden. Otherwise the last pose could show briefly at the next completion.
void MainSystem::HideCompleteTimeline() {
    engine::PlayableDirector* director = completePlayableDirector.Get();
    if (!director) return;
    director->Stop();
    director->SetTime(0);
    director->Evaluate();
    director->gameObject()->SetActive(false);
}

void MainSystem::DisposeCurrentLevel() {
    if (engine::Component* level = currentLevel.AsComponent()) engine::Destroy(level->gameObject());
    // Cleared at once, so nobody asking for the current level gets one that is being destroyed.
    currentLevel.Reset();
}

// Replaces the current level with the one for levelIndex. The old level is destroyed and its
// assets are unloaded before the new template is loaded, and Init runs last, on a level already
// stored as current.
engine::Task MainSystem::LoadLevel(int levelIndex) {
    // A second load meanwhile would initialise a level twice and count its conditions twice.
    if (isLoading) co_return;
    // LoadingFlag lowers it however the coroutine ends, by return, exception or cancellation. Left
    // raised, it would refuse every later load, restart and skip.
    isLoading = true;
    // Through a handle: a cancelled load unwinds after this system is gone.
    struct LoadingFlag {
        engine::Handle<MainSystem> system;
        ~LoadingFlag() {
            if (MainSystem* s = system.Get()) s->isLoading = false;
        }
    } loadingFlag{engine::Handle<MainSystem>(this)};
    const engine::CancellationToken token = DestroyCancellationToken();

    // 1-2.
    HideCompleteTimeline();
    // Has to come before the waits: they give the old level time to go, and the ILevel search in
    // step 4 would otherwise find it again.
    DisposeCurrentLevel();

    // 3.
    co_await Promise::Delay(1, token);
    // Sits between the old level's removal and the next template's load, so the assets of both
    // need not be in memory together.
    co_await Promise::UnloadUnusedAssetsAsync(token);
    co_await Promise::Delay(1, token);

    // 4. A level placed in the scene; the previous one is gone by now, so this happens once.
    if (ILevel* sceneLevel = FindInHierarchy<ILevel>()) {
        engine::Log::Warning(Utils::LogText(
            gameObject(), "シーンに存在するレベル(" + sceneLevel->sceneObject()->Name() + ")を使用します。"));
        currentLevel.Reset(sceneLevel);
        isLoading = false;
        sceneLevel->Init(this);
        co_return;
    }

    // 5-6.
    const int count = levelMasterData ? levelMasterData->Count() : 0;
    if (count == 0)
        throw std::runtime_error(Utils::LogText(gameObject(), "レベルが1つも登録されていません。"));
    // The index keeps growing across loops and only the look-up wraps: index 23 with 10 levels
    // loads entry 3. It must not be negative, since -1 % 10 is -1 and GetPath would return an
    // empty path.
    const int index = levelIndex % count;
    const std::string path = levelMasterData->GetPath(index);
    std::shared_ptr<engine::Prefab> levelTemplate = LevelTemplateLoader()(path);
    if (!levelTemplate || !levelTemplate->Root())
        throw std::runtime_error(
            Utils::LogText(gameObject(), "レベル(" + std::to_string(index) + ")が見つかりません。"));

    // 7.
    engine::GameObject* instance = engine::Instantiate(levelTemplate->Root(), transform(), false);
    if (!instance)
        throw std::runtime_error(
            Utils::LogText(gameObject(), "レベル(" + std::to_string(index) + ")が見つかりません。"));

    // 8.
    ILevel* level = instance->GetComponent<ILevel>();
    if (!level)
        throw std::runtime_error(
            Utils::LogText(gameObject(), instance->Name() + "がILevelを実装していません。"));
    // Stored before Init, so code reached from there that asks for the current level, as
    // LevelProgress does at game start, finds the new one.
    currentLevel.Reset(level);

    // 9.
    isLoading = false;
    level->Init(this);
}

void MainSystem::CallGameStart() {
    // Lifts the block set by GameEnd; from here the player may restart or skip again.
    isBlockRestart = false;
    for (const auto& system : gameStartSystems)
        if (ISystemGameStart* s = system.Get()) s->HandleGameStart();
}

void MainSystem::CallGameEnd() {
    GameEnd();
}

// Ends the current level: slow motion, notices to the sub-systems, the completion timeline,
// perhaps an interstitial, then the next load. The values that depend on the level index are
// worked out first, before the index moves on.
engine::Task MainSystem::GameEnd() {
    const engine::CancellationToken token = DestroyCancellationToken();
    const int count = levelMasterData ? levelMasterData->Count() : 0;
    // 1-3.
    const bool isJustLooped = currentLevelIndex + 1 == count;
    const bool allowInterstitial = currentLevelIndex >= unlockInterstitialLevelIndex;
    // The first unlocked level asks for no minimum interval. With an unlock index of 3, level 2
    // shows nothing, level 3 passes 0, and level 4 onwards passes interstitialInterval.
    const float interval =
        currentLevelIndex == unlockInterstitialLevelIndex ? 0.0f : static_cast<float>(interstitialInterval);
    // The final hit lingers; interval 0 so later hit stops are not held back.
    EmitHitStop(completeSlowMotionDuration, 0.0f, completeSlowMotionTimeScale);
    // 4-5.
    isBlockRestart = true;
    // The restart block is already up here, so a sub-system that reacts by asking for a restart or
    // skip is refused.
    for (const auto& system : gameEndSystems)
        if (ISystemGameEnd* s = system.Get()) s->HandleGameEnd(isJustLooped);

    // 6. Completion timeline.
    if (engine::PlayableDirector* director = completePlayableDirector.Get()) {
        // Rewound before it is activated, so the timeline does not appear at an old position.
        director->SetTime(0);
        director->gameObject()->SetActive(true);
        co_await Promise::PlayAsync(director, token);
    }
    // 7-8.
    co_await Promise::Delay(500, token);
    if (IInterstitialPlayer* player = interstitialPlayer.Get(); player && allowInterstitial) {
        // The attempt is the player's own wait; ours must still end with this system.
        const AwaitableEnumerator attempt = player->CoTryShowInterstitial(interval);
        co_await Promise::WhenCompleted(attempt, token);
        attempt.GetResult();
    }

    // 9-10.
    currentLevelIndex = NextLevelIndex();
    // Saved before the load, so quitting during it resumes at the next level. Quitting earlier,
    // during the timeline or the interstitial, resumes at the level just finished.
    engine::Settings::SetInt(LEVEL_INDEX_KEY, currentLevelIndex);
    engine::Settings::Save();
    LoadLevel(currentLevelIndex);
}

int MainSystem::RestoreLevelIndex() const {
    const int stored = engine::Settings::GetInt(LEVEL_INDEX_KEY, 0);
    // Keeps the index within 0 to MAX_LEVEL_INDEX, the range that the modulo in LoadLevel and the
    // increment in NextLevelIndex rely on.
    if (stored >= 0 && stored <= MAX_LEVEL_INDEX) return stored;
    engine::Log::Warning(Utils::LogText(gameObject(), "The stored " + std::string(LEVEL_INDEX_KEY) + " " +
                                                          std::to_string(stored) +
                                                          " is out of range; starting from level 0."));
    return 0;
}

int MainSystem::NextLevelIndex() const {
    if (currentLevelIndex < MAX_LEVEL_INDEX) return currentLevelIndex + 1;
    const int count = levelMasterData ? levelMasterData->Count() : 0;
    // At the upper limit the index drops to a small one with the same place in the catalogue. If
    // the limit were 1000 with 7 levels, 1000 % 7 + 1 is 7, which loads entry 0, just as 1001
    // would.
    return count > 0 ? currentLevelIndex % count + 1 : 0;
}

void MainSystem::CallGameRestart() {
    // Refused during a load, and from a game end until the next game start, when the next level is
    // already on its way.
    if (isBlockRestart || isLoading) return;
    LoadLevel(currentLevelIndex);
}

void MainSystem::CallSkipLevel(int step) {
    if (isBlockRestart || isLoading) return;
    // Added in a wider type so that a large step cannot overflow, then clamped: a step of -5 from
    // index 3 gives 0.
    const long long target = static_cast<long long>(currentLevelIndex) + step;
    currentLevelIndex = static_cast<int>(std::clamp<long long>(target, 0, MAX_LEVEL_INDEX));
    engine::Settings::SetInt(LEVEL_INDEX_KEY, currentLevelIndex);
    engine::Settings::Save();
    LoadLevel(currentLevelIndex);
}

void MainSystem::EmitHitStop(float duration, float interval, float timeScale) {
    HitStop(duration, interval, timeScale);
}

// Slows time for duration seconds, then holds off further hit stops for the interval. A request
// that arrives during either phase is dropped, not queued.
engine::Task MainSystem::HitStop(float duration, float interval, float timeScale) {
    // 1.
    if (duration <= 0 || g_isInSlowMotion) co_return;
    const engine::CancellationToken token = DestroyCancellationToken();
    // 2-3.
    const float previousScale = engine::Time::timeScale();
    // Delay counts game time, which runs at timeScale during the slow phase, so the length is
    // scaled to match. A duration of 0.5 at scale 0.25 waits 125 ms of game time, which is 0.5 s
    // of real time.
    const int durationMs = static_cast<int>(std::floor(duration * 1000.0f * timeScale));
    const int intervalMs = static_cast<int>(std::floor(interval * 1000.0f * timeScale));
    // 4. A cancelled hit stop must not leave the game in slow motion or block every later one.
    g_isInSlowMotion = true;
    engine::Time::SetTimeScale(timeScale);
    // Its destructor runs on every way out. Cancelled in the slow phase, it restores the scale and
    // lowers the flag; after that phase it only lowers the flag, so a scale set by someone else
    // during the interval is left alone.
    struct Restore {
        float scale;
        bool slowPhase = true;
        ~Restore() {
            if (slowPhase) engine::Time::SetTimeScale(scale);
            g_isInSlowMotion = false;
        }
    } restore{previousScale};
    // 5-6.
    co_await Promise::Delay(durationMs, token);
    engine::Time::SetTimeScale(previousScale);
    restore.slowPhase = false;
    // 7-8.
    co_await Promise::Delay(intervalMs, token);
}

int MainSystem::PlaySE(const std::string& name, float volume, bool loop, bool stopSame, bool useRandomPitch,
                       float delay, bool useNativeAudio) {
    // Asked before the player is looked up. A refusal and a missing player both return -1, so
    // callers cannot tell them apart.
    if (!SoundChecker::Singleton().Check(name)) return -1;
    const float pitch = useRandomPitch ? RandomPitch() : 1.0f;
    ISoundPlayer* player = soundPlayer.Get();
    if (!player) return -1;
    return player->PlaySe(name, volume, loop, stopSame, pitch, delay, useNativeAudio);
}

int MainSystem::PlaySE2(const std::string& name, float volume, float pitch, bool useRandomPitch,
                        bool useNativeAudio) {
    if (!SoundChecker::Singleton().Check(name)) return -1;
    // A random pitch replaces the one passed in; the two are not combined.
    if (useRandomPitch) pitch = RandomPitch();
    ISoundPlayer* player = soundPlayer.Get();
    if (!player) return -1;
    return player->PlaySeIfLouder(name, volume, pitch, useNativeAudio);
}

float MainSystem::DistanceToCamera(const engine::Vector3& position) const {
    const engine::Camera* camera = mainCamera.Get();
    // Without a camera the distance is measured from the world origin.
    const engine::Vector3 cameraPosition =
        camera ? camera->transform()->Position() : engine::Vector3(0, 0, 0);
    return glm::distance(position, cameraPosition);
}

int MainSystem::PlayAttenuationSE(const engine::Vector3& position, const std::string& name, float volume,
                                  bool loop, bool stopSame, bool useRandomPitch, float delay,
                                  bool useNativeAudio) {
    // Closer than 1 counts as 1: log10 of 0 is -inf and below 1 flips the sign.
    const float attenuated = volume * std::log10(std::max(DistanceToCamera(position), 1.0f));
    return PlaySE(name, attenuated, loop, stopSame, useRandomPitch, delay, useNativeAudio);
}

int MainSystem::PlayAttenuationSE2(const engine::Vector3& position, const std::string& name, float volume,
                                   float pitch, bool useRandomPitch, bool useNativeAudio) {
    // Closer than 1 counts as 1: log10 of 0 is -inf and below 1 flips the sign.
    const float attenuated = volume * std::log10(std::max(DistanceToCamera(position), 1.0f));
    return PlaySE2(name, attenuated, pitch, useRandomPitch, useNativeAudio);
}

void MainSystem::PlayVibration() {
    if (IVibrationPlayer* player = vibrationPlayer.Get()) player->PlayVibration();
}

void MainSystem::OnToggleVibration() {
    // Toggled first, because the refresh reads the new state back from the player.
    if (IVibrationPlayer* player = vibrationPlayer.Get()) player->HandleToggleVibration();
    RefreshVibrationUI();
}

void MainSystem::RefreshVibrationUI() {
    const IVibrationPlayer* player = vibrationPlayer.Get();
    // A missing player counts as vibration off, so exactly one of the two icons is switched on.
    const bool enabled = player && player->VibrationEnabled();
    if (engine::GameObject* root = vibrationIconRoot.Get()) root->SetActive(showVibrationUI);
    if (engine::GameObject* on = vibrationOnIcon.Get()) on->SetActive(enabled);
    if (engine::GameObject* off = vibrationOffIcon.Get()) off->SetActive(!enabled);
}

// Changes only the saved value. The running game keeps its index, and the next completed or
// skipped level writes over this 0; otherwise it takes effect at the next start-up.
void MainSystem::ResetLevelIndex() {
    engine::Settings::SetInt(LEVEL_INDEX_KEY, 0);
    engine::Settings::Save();
}

// Data binds fields and button events by these strings. The players and the input handler are
// absent because StartUp finds them in the hierarchy.
void MainSystem::Reflect(engine::TypeBuilder<MainSystem>& t) {
    t.Field("mainLight", &MainSystem::mainLight)
        .Field("mainCamera", &MainSystem::mainCamera)
        .Field("mainCameraShaker", &MainSystem::mainCameraShaker)
        .Field("mainCameraTarget", &MainSystem::mainCameraTarget)
        .Field("abTestManager", &MainSystem::abTestManager)
        .Field("resourceManager", &MainSystem::resourceManager)
        .Field("vibrationIconRoot", &MainSystem::vibrationIconRoot)
        .Field("vibrationOnIcon", &MainSystem::vibrationOnIcon)
        .Field("vibrationOffIcon", &MainSystem::vibrationOffIcon)
        .Field("completePlayableDirector", &MainSystem::completePlayableDirector)
        .Field("levelMasterData", &MainSystem::levelMasterData)
        .Field("interstitialInterval", &MainSystem::interstitialInterval)
        .Field("unlockInterstitialLevelIndex", &MainSystem::unlockInterstitialLevelIndex)
        .Field("isUseConsole", &MainSystem::isUseConsole)
        .Field("completeSlowMotionDuration", &MainSystem::completeSlowMotionDuration)
        .Field("completeSlowMotionTimeScale", &MainSystem::completeSlowMotionTimeScale)
        .Method("CallGameRestart", &MainSystem::CallGameRestart)
        .Method("CallSkipLevel", &MainSystem::CallSkipLevel)
        .Method("OnToggleVibration", &MainSystem::OnToggleVibration)
        .Method("ResetLevelIndex", &MainSystem::ResetLevelIndex);
}

} // namespace Corvane
