// The base level component: seeds the level's random sequence, hands itself to the objects that
// need it, counts completion conditions and reports game start and end to the main system. Keeps
// per-level time and a press state normalised to a 1080 x 1920 reference area.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "framework/LevelContracts.h"
#include "framework/Randomize.h"

#include <memory>
#include <vector>

namespace engine {
class Material;
} // namespace engine

namespace Corvane {

class AbstractLevel : public engine::Component, public ILevel {
public:
    engine::GameObject* sceneObject() const override { return gameObject(); }
    engine::Transform* transform() const override { return Component::transform(); }

    void Init(MainSystem* mainSystem) override;
    virtual void AddLevelCompleteCondition(ILevelCompleteCondition* condition);
    virtual void HandleAchievedLevelCompleteCondition();
    virtual void HandleLevelFailed();

    Randomize& Random() { return randomize; }
    MainSystem* GetMainSystem() const { return mainSystem; }
    float LevelStartTime() const { return levelStartTime; }
    float LevelCurrentTime() const { return levelCurrentTime; }
    float LevelElapsedTime() const { return levelCurrentTime - levelStartTime; }
    int CompleteConditionCount() const { return completeConditionCount; }
    int CompletedCount() const { return completedCount; }
    bool IsCompleted() const { return completedCount >= completeConditionCount; }
    bool IsFailed() const { return isFailed; }
    bool IsFinished() const { return isFinished; }
    bool IsDowned() const { return isDowned; }
    engine::Vector2 RawScreenPosition() const { return rawScreenPosition; }
    float DownXRatio() const { return downXRatio; }
    float DownYRatio() const { return downYRatio; }
    float CurrentDownXRatio() const { return currentDownXRatio; }
    float CurrentDownYRatio() const { return currentDownYRatio; }
    float DiffX() const { return diffX; }
    float DiffY() const { return diffY; }

    // Applied as the scene's sky at set-up when set.
    std::shared_ptr<engine::Material> skyboxMaterial;

    void Update() override;

protected:
    virtual void OnUpdate();
    virtual void SetupNeedsLevelObjects();
    template <class T>
    void SetupNeedsLevelObjects();
    virtual void SetupLevelCompleteConditions();
    virtual void SetupLevelFailConditions();
    virtual void SetupSkybox();
    virtual void UpdateDevelopment() {}
    virtual void UpdtePointerData();
    virtual void UpdateTime();

private:
    void KeepRoomForRunning();

    Randomize randomize{0};
    // The room for the running level has been kept (its first frame).
    bool roomKept = false;
    // Not owned; the main system outlives every level it creates.
    MainSystem* mainSystem = nullptr;
    float levelStartTime = 0;
    float levelCurrentTime = 0;
    int completeConditionCount = 0;
    int completedCount = 0;
    bool isFailed = false;
    bool isFinished = false;
    bool isDowned = false;
    engine::Vector2 rawScreenPosition{0, 0};
    float downXRatio = 0;
    float downYRatio = 0;
    float currentDownXRatio = 0;
    float currentDownYRatio = 0;
    float diffX = 0;
    float diffY = 0;
};

template <class T>
void AbstractLevel::SetupNeedsLevelObjects() {
    T* self = dynamic_cast<T*>(this);
    for (INeedsLevel<T>* needer : gameObject()->GetComponentsInChildren<INeedsLevel<T>>())
        needer->SetLevel(self);
}

} // namespace Corvane
