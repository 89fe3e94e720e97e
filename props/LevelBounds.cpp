#include "props/LevelBounds.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"

#include <cmath>

void LevelBounds::FixedUpdate() {
    for (engine::Rigidbody* body : gameObject()->GetComponentsInChildren<engine::Rigidbody>()) {
        const engine::Vector3 p = body->Position();
        // A body that is not finite any more is out of every bound too.
        const bool inside =
            p.y >= minimumY && std::fabs(p.x) <= maximumDistance && std::fabs(p.z) <= maximumDistance;
        if (inside) continue;
        for (ILevelBoundsTarget* target : body->gameObject()->GetComponentsInChildren<ILevelBoundsTarget>())
            target->LeaveLevel();
        engine::Destroy(body->gameObject());
    }
}

void LevelBounds::Reflect(engine::TypeBuilder<LevelBounds>& t) {
    t.Field("minimumY", &LevelBounds::minimumY).Field("maximumDistance", &LevelBounds::maximumDistance);
}
