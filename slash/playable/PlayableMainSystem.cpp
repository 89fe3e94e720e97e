/*
 * Runs the levels in an endless loop: Start registers the instance and loads the first level, a
 * finished level calls CallGameEnd, and after a delay GameEnd advances the index and loads again.
 * Loading is a coroutine that destroys the old level, waits, then instantiates the next prefab
 * under this object and initialises it. Play time adds up across levels, as loading does not reset
 * it.
 */
#include "slash/playable/PlayableMainSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "framework/Singleton.h"
#include "framework/Utils.h"
#include "slash/playable/LunaUtils.h"
#include "slash/playable/PlayableLevel.h"
#include "slash/playable/TutorialUI.h"

#include <stdexcept>
#include <string>

void PlayableMainSystem::Reflect(engine::TypeBuilder<PlayableMainSystem>& t) {
    t.Field("tutorialUI", &PlayableMainSystem::tutorialUI)
        .Field("playableLevels", &PlayableMainSystem::playableLevels)
        .Method("CallGameEnd", &PlayableMainSystem::CallGameEnd)
        .Method("LoadLevel", &PlayableMainSystem::LoadLevel)
        .Method("ShowCTA", &PlayableMainSystem::ShowCTA);
}

PlayableMainSystem* PlayableMainSystem::Singleton() {
    return Corvane::Singleton<PlayableMainSystem>::Get();
}

void PlayableMainSystem::Start() {
    PlayableMainSystem* registered = Singleton();
    if (registered && registered != this) {
        engine::Log::Error(Corvane::Utils::LogText(gameObject(), "既にSingletonが設定されています。"));
        return;
    }
    // Registered before loading because PlayableLevel::Init reaches this object through
    // Singleton().
    Corvane::Singleton<PlayableMainSystem>::Set(this);
    LoadLevel();
}

void PlayableMainSystem::Update() {
    timeCount += engine::Time::deltaTime();
}

void PlayableMainSystem::OnDestroy() {
    Corvane::Singleton<PlayableMainSystem>::Clear(this);
}

void PlayableMainSystem::LoadLevel() {
    StartRoutine(Load(currentLevelIndex));
}

engine::Routine PlayableMainSystem::Load(int levelIndex) {
    if (PlayableLevel* old = currentLevel.Get()) engine::Destroy(old->gameObject());
    // currentLevel stays empty through the wait, and also after it if one of the throws below ends
    // the load.
    currentLevel.Reset();
    co_yield engine::WaitForSeconds(LOAD_DELAY);
    if (playableLevels.empty())
        throw std::runtime_error(Corvane::Utils::LogText(gameObject(), "レベルが1つも登録されていません。"));
    // The index grows without wrapping, so it is reduced here: with three levels, index 4 loads
    // entry 1. The empty check above also keeps the modulo from dividing by zero.
    const int index = levelIndex % static_cast<int>(playableLevels.size());
    const std::shared_ptr<engine::Prefab>& entry = playableLevels[static_cast<size_t>(index)];
    engine::GameObject* instance =
        entry && entry->Root() ? engine::Instantiate(entry->Root(), transform(), false) : nullptr;
    PlayableLevel* level = instance ? instance->GetComponent<PlayableLevel>() : nullptr;
    if (!level) {
        // A template without a playable level is as unusable as a missing one.
        if (instance) engine::Destroy(instance);
        throw std::runtime_error(
            Corvane::Utils::LogText(gameObject(), "レベル(" + std::to_string(index) + ")が見つかりません。"));
    }
    currentLevel = level;
    level->Init();
}

void PlayableMainSystem::CallGameEnd() {
    StartRoutine(GameEnd());
}

engine::Routine PlayableMainSystem::GameEnd() {
    // The finished level stays in the scene during this wait; Load is what removes it.
    co_yield engine::WaitForSeconds(NEXT_LEVEL_DELAY);
    currentLevelIndex += 1;
    LoadLevel();
}

void PlayableMainSystem::ShowCTA() {
    LunaUtils::EndGame();
}
