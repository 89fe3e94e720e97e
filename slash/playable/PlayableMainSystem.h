// The root of the playable advertisement: loops through its short list of levels, counts the
// seconds played and, once a level starts after the first minute, turns the viewer's releases
// into the store call. Nothing is saved, so every showing starts at the first level.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

#include <memory>
#include <vector>

namespace engine {
class Prefab;
template <class T>
class TypeBuilder;
} // namespace engine

class PlayableLevel;
class TutorialUI;

class PlayableMainSystem : public engine::Component {
public:
    // Levels created after this much play send the viewer to the store.
    static constexpr float CTA_SECONDS = 60.0f;
    static constexpr float NEXT_LEVEL_DELAY = 2.0f;
    // The old level is gone (deferred destruction) before the next one is made.
    static constexpr float LOAD_DELAY = 0.002f;

    // The running root, or null.
    static PlayableMainSystem* Singleton();
    TutorialUI* GetTutorialUI() const { return tutorialUI.Get(); }
    int CurrentLevelIndex() const { return currentLevelIndex; }
    float TimeCount() const { return timeCount; }
    bool IsShowCTA() const { return timeCount > CTA_SECONDS; }
    PlayableLevel* CurrentLevel() const { return currentLevel.Get(); }

    // The playable has no game-start listeners.
    void CallGameStart() {}
    void CallGameEnd();
    void LoadLevel();
    void ShowCTA();

    engine::Handle<TutorialUI> tutorialUI;
    std::vector<std::shared_ptr<engine::Prefab>> playableLevels;

    static void Reflect(engine::TypeBuilder<PlayableMainSystem>& t);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Routine Load(int levelIndex);
    engine::Routine GameEnd();

    engine::Handle<PlayableLevel> currentLevel;
    // Levels played, never wrapped.
    int currentLevelIndex = 0;
    // Seconds played since the root started.
    float timeCount = 0;
};
