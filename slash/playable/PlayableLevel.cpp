/*
 * Drives one level: on update it passes the pointer state to the slash system until enough
 * completion conditions have been reported, then finishes and asks PlayableMainSystem for the next
 * level. The main system calls Init straight after creating the level, which fixes the
 * call-to-action mode. After the finish the slash system is held idle until the level is
 * destroyed.
 */
#include "slash/playable/PlayableLevel.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/render/Input.h"
#include "framework/EventEmitter.h"
#include "framework/Singleton.h"
#include "slash/playable/PlayableMainSystem.h"
#include "slash/playable/PlayableSlashSystem.h"
#include "slash/playable/TutorialUI.h"

void PlayableLevel::Reflect(engine::TypeBuilder<PlayableLevel>& t) {
    t.Field("slashSystem", &PlayableLevel::slashSystem);
}

PlayableLevel* PlayableLevel::Singleton() {
    return Corvane::Singleton<PlayableLevel>::Get();
}

void PlayableLevel::Init() {
    const PlayableMainSystem* root = PlayableMainSystem::Singleton();
    // Read once here, so a level begun before the switch keeps slashing to its end.
    isShowCTA = root && root->IsShowCTA();
    SetupLevelCompleteConditions();
}

void PlayableLevel::Start() {
    Corvane::Singleton<PlayableLevel>::Set(this);
}

void PlayableLevel::OnUpdate() {
    PlayableSlashSystem* slash = slashSystem.Get();
    if (isFinished) {
        if (slash) {
            // The flags of the last fed frame would otherwise keep pressing and releasing.
            slash->SetIsTouchStartFrame(false);
            slash->SetIsTouchEndFrame(false);
            slash->Clear();
        }
        return;
    }
    UpdateTime();
    FeedTouch();
}

void PlayableLevel::FeedTouch() {
    PlayableSlashSystem* slash = slashSystem.Get();
    PlayableMainSystem* root = PlayableMainSystem::Singleton();
    if (!slash || !root) return;
    // The engine's single pointer: the first touch acts as the left button.
    const bool pressed = engine::Input::GetMouseButtonDown(0);
    const bool released = engine::Input::GetMouseButtonUp(0);
    const engine::Vector3 position = engine::Input::mousePosition();
    slash->SetIsTouchStartFrame(pressed);
    slash->SetIsTouchEndFrame(released);
    slash->SetCurrentMousePosition(engine::Vector3(position.x, position.y, 0));
    if (pressed)
        if (TutorialUI* tutorial = root->GetTutorialUI()) tutorial->HandleTouchStart();
    if (isShowCTA && released) {
        slash->SetIsTouchEndFrame(false);
        // With the release taken away the slash system would keep the press and draw the drag
        // line after the finger for good.
        slash->Clear();
        root->ShowCTA();
    }
}

void PlayableLevel::HandleAchievedLevelCompleteCondition() {
    if (isFinished) return;
    completedCount += 1;
    PlayableMainSystem* root = PlayableMainSystem::Singleton();
    // With two conditions the first report stops at a count of 1 and the second finishes the
    // level. Setting isFinished makes later reports return early, so they cannot queue another
    // level change.
    if (IsCompleted() && root) {
        isFinished = true;
        root->CallGameEnd();
    }
}

void PlayableLevel::OnDestroy() {
    // Clear takes no owner and so reaches the whole shared emitter; the main system waits between
    // destroying a level and creating the next, which keeps the new level's listeners out of it.
    Corvane::EventEmitter::Singleton().Clear();
    slashSystem.Reset();
    Corvane::Singleton<PlayableLevel>::Clear(this);
}
