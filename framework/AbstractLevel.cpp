/*
 * Runs a level from set-up to its end. Init seeds the random sequence, hands the level to the
 * objects that need it, subscribes to the completion and failure conditions below it and then
 * announces the start. After that, condition events drive the counters and the finished flag,
 * while Update refreshes the time and the pointer state each frame until the level is finished.
 * The set-up and update steps are virtual, so a derived level can replace single ones.
 */
#include "framework/AbstractLevel.h"

#include "engine/core/Log.h"
#include "engine/core/RecyclingPool.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Screen.h"
#include "framework/MainSystem.h"
#include "framework/Utils.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace Corvane {
namespace {

template <size_t N>
size_t FormatCountLine(char (&line)[N], const char* format, int value) {
    const int n = std::snprintf(line, N, format, value);
    // snprintf returns the length the full text would need, or a negative value on error. Capping
    // it at N - 1 keeps the view inside the buffer: a 70-character result in a 64-byte line counts
    // as 63.
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), N - 1);
}

} // namespace

void AbstractLevel::Init(MainSystem* system) {
    // Bullet, routines and tweens take their blocks from the free lists: room past the busiest
    // moment so far, so a boss's phases do not reach the heap mid-level.
    engine::RecyclingPool::KeepSpare(0.5, 16);
    mainSystem = system;
    // Set before the set-up hooks, so overrides can already use the random sequence and the main
    // system. The same level index gives the same seed; without a system it is 0.
    randomize = Randomize(system ? system->CurrentLevelIndex() : 0);
    SetupSkybox();
    SetupNeedsLevelObjects();
    SetupLevelCompleteConditions();
    SetupLevelFailConditions();
    levelStartTime = engine::Time::time();
    // Comes last, when the conditions are subscribed and the start time is set.
    if (mainSystem) mainSystem->CallGameStart();
}

void AbstractLevel::SetupSkybox() {
    if (skyboxMaterial) engine::RenderSettings::SetSkybox(skyboxMaterial);
}

void AbstractLevel::SetupNeedsLevelObjects() {
    // The explicit template argument selects the template overload, so this does not call itself.
    // It serves INeedsLevel<AbstractLevel>; a derived level can override this to pass its own
    // type.
    SetupNeedsLevelObjects<AbstractLevel>();
}

void AbstractLevel::SetupLevelCompleteConditions() {
    for (ILevelCompleteCondition* condition :
         gameObject()->GetComponentsInChildren<ILevelCompleteCondition>())
        AddLevelCompleteCondition(condition);
}

void AbstractLevel::AddLevelCompleteCondition(ILevelCompleteCondition* condition) {
    completeConditionCount += 1;
    // The listener holds a handle, not the raw pointer, and does nothing when the level can no
    // longer be reached.
    engine::Handle<AbstractLevel> self(this);
    condition->OnComplete().AddListener([self] {
        if (AbstractLevel* level = self.Get()) level->HandleAchievedLevelCompleteCondition();
    });
}

void AbstractLevel::SetupLevelFailConditions() {
    engine::Handle<AbstractLevel> self(this);
    for (ILevelFailCondition* condition : gameObject()->GetComponentsInChildren<ILevelFailCondition>())
        condition->OnFail().AddListener([self] {
            if (AbstractLevel* level = self.Get()) level->HandleLevelFailed();
        });
}

void AbstractLevel::HandleAchievedLevelCompleteCondition() {
    // The first outcome stands: once finished, later completions and failures are ignored.
    if (isFinished) return;
    completedCount += 1;
    // Formatted in place: a target falling mid-level allocates nothing.
    char line[64];
    engine::Log::Info(std::string_view(line, FormatCountLine(line, "CompletedCount: %d", completedCount)));
    engine::Log::Info(
        std::string_view(line, FormatCountLine(line, "CompletedConditionCount: %d", completeConditionCount)));
    // Signals are counted, not who sent them, so each condition is expected to fire once. With
    // three conditions, the third signal ends the game.
    if (completedCount >= completeConditionCount) {
        isFinished = true;
        if (mainSystem) mainSystem->CallGameEnd();
    }
}

void AbstractLevel::HandleLevelFailed() {
    if (isFinished) return;
    // Only the flags change here; CallGameEnd belongs to the completion path.
    isFailed = true;
    isFinished = true;
}

void AbstractLevel::Update() {
    // Done here and not in OnUpdate, so a derived level that overrides OnUpdate still gets it.
    if (!roomKept) KeepRoomForRunning();
    OnUpdate();
}

// On the level's first frame, once every object of it has started and filled its pools: the rigs,
// blocks and effects switched on later find their physics records ready, and the free lists are
// topped up past what those pools took.
void AbstractLevel::KeepRoomForRunning() {
    roomKept = true;
    if (engine::Scene* scene = gameObject()->GetScene())
        if (auto* physics = scene->GetSystem<engine::PhysicsWorld>()) physics->KeepRoomForInactive(*scene);
    engine::RecyclingPool::KeepSpare(0.5, 16);
}

void AbstractLevel::OnUpdate() {
    // Stopping here also freezes levelCurrentTime, so the elapsed time stays at its final value.
    if (isFinished || !mainSystem) return;
    UpdateTime();
    UpdtePointerData();
    UpdateDevelopment();
}

void AbstractLevel::UpdateTime() {
    levelCurrentTime = engine::Time::time();
}

void AbstractLevel::UpdtePointerData() {
    rawScreenPosition = mainSystem->ScreenPosition();
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    // 0.5625 is 1080 / 1920. On a narrower screen the width limits the scale, otherwise the height
    // does. At 1080 x 2400 the scale is 1, with margins of 0 and 240.
    const float scale = w / h < 0.5625f ? w / 1080.0f : h / 1920.0f;
    const float marginX = (w - scale * 1080.0f) / 2.0f;
    const float marginY = (h - scale * 1920.0f) / 2.0f;
    // Clamping pins a pointer in the margins to the edge of the reference area.
    currentDownXRatio = engine::Mathf::Clamp01(
        Utils::Remap(rawScreenPosition.x, marginX, w - marginX, 0.0f, 1080.0f) / 1080.0f);
    currentDownYRatio = engine::Mathf::Clamp01(
        Utils::Remap(rawScreenPosition.y, marginY, h - marginY, 0.0f, 1920.0f) / 1920.0f);
    if (!mainSystem->IsPointerDown()) {
        isDowned = false;
        downXRatio = downYRatio = diffX = diffY = 0;
        return;
    }
    // The first frame of a press records its origin, so the differences start at 0.
    if (!isDowned) {
        isDowned = true;
        downXRatio = currentDownXRatio;
        downYRatio = currentDownYRatio;
    }
    // Offset from the origin as a share of the area: from 0.25 to 0.75 gives 0.5.
    diffX = currentDownXRatio - downXRatio;
    diffY = currentDownYRatio - downYRatio;
}

} // namespace Corvane
