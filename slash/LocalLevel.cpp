#include "slash/LocalLevel.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "framework/EventEmitter.h"
#include "framework/MainSystem.h"
#include "framework/Singleton.h"
#include "slash/SlashSystem.h"

void LocalLevel::Reflect(engine::TypeBuilder<LocalLevel>&) {}

LocalLevel* LocalLevel::Singleton() {
    return Corvane::Singleton<LocalLevel>::Get();
}

void LocalLevel::Start() {
    Corvane::Singleton<LocalLevel>::Set(this);
    slashSystem = GetComponentInChildren<SlashSystem>();
}

void LocalLevel::SetupNeedsLevelObjects() {
    AbstractLevel::SetupNeedsLevelObjects<LocalLevel>();
}

void LocalLevel::OnUpdate() {
    SlashSystem* slash = slashSystem.Get();
    Corvane::MainSystem* mainSystem = GetMainSystem();
    // 1. No drag line and no pending slash once the level is over.
    if (IsFinished() || !mainSystem) {
        if (slash) {
            // The flags of the last fed frame would otherwise keep pressing and releasing.
            slash->SetIsTouchStartFrame(false);
            slash->SetIsTouchEndFrame(false);
            slash->Clear();
        }
        wasPointerDown = false;
        return;
    }
    // 2.
    UpdateTime();
    // 3. The main system's screen input, so a press a UI control took never becomes a slash.
    const bool isPointerDown = mainSystem->IsPointerDown();
    if (slash) {
        const engine::Vector2 position = mainSystem->ScreenPosition();
        slash->SetIsTouchStartFrame(isPointerDown && !wasPointerDown);
        slash->SetIsTouchEndFrame(!isPointerDown && wasPointerDown);
        slash->SetCurrentMousePosition(engine::Vector3(position.x, position.y, 0));
    }
    wasPointerDown = isPointerDown;
    // 4.
    UpdateDevelopment();
}

void LocalLevel::OnDestroy() {
    Corvane::EventEmitter::Singleton().Clear();
    slashSystem.Reset();
    Corvane::Singleton<LocalLevel>::Clear(this);
}
