#include "props/LevelBounds.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <cmath>

bool LevelBounds::Inside(const engine::Vector3& p) const {
    // A position that is not finite any more is out of every bound too.
    return p.y >= minimumY && std::fabs(p.x) <= maximumDistance && std::fabs(p.z) <= maximumDistance;
}

void LevelBounds::FixedUpdate() {
    // Nearly every step has every body inside: the world's list of bodies tells that without
    // walking every component of the level.
    engine::PhysicsWorld* world = engine::PhysicsWorld::Get(gameObject()->GetScene());
    if (!world) return;
    world->GetBodies(bodies_);
    bool anyOutside = false;
    for (engine::Rigidbody* body : bodies_)
        if (!Inside(body->Position()) && body->transform()->IsChildOf(transform())) anyOutside = true;
    if (!anyOutside) {
        bodies_.clear();
        return;
    }
    // Hierarchy order, so that targets leave the level in the same order on every run.
    gameObject()->GetComponentsInChildren(bodies_);
    for (engine::Rigidbody* body : bodies_) {
        if (Inside(body->Position())) continue;
        for (ILevelBoundsTarget* target : body->gameObject()->GetComponentsInChildren<ILevelBoundsTarget>())
            target->LeaveLevel();
        engine::Destroy(body->gameObject());
    }
    bodies_.clear();
}

void LevelBounds::Reflect(engine::TypeBuilder<LevelBounds>& t) {
    t.Field("minimumY", &LevelBounds::minimumY).Field("maximumDistance", &LevelBounds::maximumDistance);
}
