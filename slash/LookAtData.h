// The look-at announcement carried by the event bus: a point (or an object) the characters' heads
// should turn to, how strongly, for how long and with which priority. The chain emits one per
// strong impact; the heads listen.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class Transform;
}

struct LookAtData {
    // Followed every frame when set; overrides Position.
    engine::Handle<engine::Transform> Target;
    engine::Vector3 Position{0, 0, 0};
    // 0.2 or less is ignored by the heads; 0.8 or more surprises.
    float Strength = 0;
    float Duration = 0;
    bool IsShocked = false;
    // Taken only when at least the priority being followed.
    int Priority = 0;
};
