// The level component of the playable: counts its completion conditions, feeds the finger to its
// slash system, hides the tutorial hint on the first press and, in a level made after the first
// minute of play, turns each release into the store call instead of a slash.
#pragma once

#include "engine/core/Object.h"
#include "framework/AbstractLevel.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class PlayableSlashSystem;

class PlayableLevel : public Corvane::AbstractLevel {
public:
    // The running playable level, or null.
    static PlayableLevel* Singleton();
    // Called by the playable root instead of the game's Init.
    void Init();
    void Init(Corvane::MainSystem*) override { Init(); }
    void HandleAchievedLevelCompleteCondition() override;
    bool IsShowCTA() const { return isShowCTA; }
    // The playable's own completion state; the base level's is never set here.
    bool IsFinished() const { return isFinished; }
    int CompletedCount() const { return completedCount; }
    bool IsCompleted() const { return completedCount >= CompleteConditionCount(); }

    engine::Handle<PlayableSlashSystem> slashSystem;

    static void Reflect(engine::TypeBuilder<PlayableLevel>& t);

    void Start() override;
    void OnDestroy() override;

protected:
    void OnUpdate() override;

private:
    void FeedTouch();

    // Fixed when the level is made: more than a minute had been played.
    bool isShowCTA = false;
    bool isFinished = false;
    int completedCount = 0;
};
