// The level component of the game proper, at the root of every level template: feeds the finger
// from the main system's screen input to the level's slash system each frame, stops all slashing
// once the level is finished, hands itself to the seasonal decorations and empties the event bus
// when it goes away.
#pragma once

#include "engine/core/Object.h"
#include "framework/AbstractLevel.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class SlashSystem;

// Level-wide game state; carries no data yet.
class LocalStore {};

class LocalLevel : public Corvane::AbstractLevel {
public:
    // The running game level, or null.
    static LocalLevel* Singleton();
    LocalStore& Store() { return store; }
    SlashSystem* GetSlashSystem() const { return slashSystem.Get(); }

    static void Reflect(engine::TypeBuilder<LocalLevel>& t);

    void Start() override;
    void OnDestroy() override;

protected:
    void OnUpdate() override;
    void SetupNeedsLevelObjects() override;

private:
    engine::Handle<SlashSystem> slashSystem;
    LocalStore store;
    // The screen input's press state last frame, to tell press and release frames apart.
    bool wasPointerDown = false;
};
