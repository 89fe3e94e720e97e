/*
 * Bends a lattice where something on the Chain layer touches it. Both entry points take the first
 * contact, find the nearest handle and move it only if it is close enough. HandleCollisionEnter
 * works through a routine that adds to the handle's world position and then holds the cool-down
 * flag; MoveHandle acts at once, replaces the handle's offset and ignores that flag.
 */
#include "props/LatticeModule.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/data/Reflection.h"
#include "engine/lattice/Lattice.h"
#include "engine/physics/PhysicsTypes.h"

namespace {

// Gives a unit vector, or zero when the points nearly coincide, where dividing by the length could
// give numbers that are not finite.
engine::Vector3 Toward(const engine::Vector3& from, const engine::Vector3& to) {
    const engine::Vector3 d = to - from;
    const float length = glm::length(d);
    return length <= 0.00001f ? engine::Vector3(0.0f) : d / length;
}

} // namespace

bool LatticeModule::IsChain(const engine::Collision& collision) {
    const engine::GameObject* other = collision.gameObject;
    return other && other->Layer() == engine::Layers::NameToLayer("Chain");
}

// Needs a live lattice, which both callers check first. Without handles the distance stays at the
// float maximum.
int LatticeModule::NearestHandle(const engine::Vector3& point, float& squaredDistance) const {
    engine::Lattice* target = lattice.Get();
    int nearest = -1;
    squaredDistance = std::numeric_limits<float>::max();
    const auto& handles = target->Handles();
    for (size_t i = 0; i < handles.size(); ++i) {
        const engine::Vector3 d = target->GetHandleWorldPosition(handles[i]) - point;
        const float sq = glm::dot(d, d);
        // Strictly smaller: the first found wins ties.
        if (sq < squaredDistance) {
            squaredDistance = sq;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

void LatticeModule::HandleCollisionEnter(const engine::Collision& collision) {
    if (isOnCooldown) return;
    // The routine runs on after this call; the collision record does not, so it takes the point.
    if (!lattice || !IsChain(collision) || collision.contactCount <= 0) return;
    StartRoutine(CoMoveHandle(collision.GetContact(0).point));
}

engine::Routine LatticeModule::CoMoveHandle(engine::Vector3 point) {
    engine::Lattice* target = lattice.Get();
    if (!target) co_return;
    // Set before the search, so a hit too far from every handle starts the cool-down too.
    isOnCooldown = true;

    // Aims at the lattice's own transform, while MoveHandle aims at the transform of this
    // component.
    const engine::Vector3 d = Toward(point, target->transform()->Position());
    float squaredDistance = 0;
    const int nearest = NearestHandle(point, squaredDistance);
    // The limit is compared with a squared distance: a value of 4 reaches handles less than 2
    // units away.
    if (nearest >= 0 && squaredDistance < effectiveDistance) {
        const engine::Lattice::Coordinate c = target->Handles()[static_cast<size_t>(nearest)];
        // Builds on the current position, so repeated hits push the handle further each time.
        target->SetHandleWorldPosition(c, target->GetHandleWorldPosition(c) + d * crashDegreeTypeB);
    }

    // Hits that arrive during this wait are dropped, not queued.
    co_yield engine::WaitForSeconds(cooldownTime);
    isOnCooldown = false;
}

void LatticeModule::MoveHandle(const engine::Collision& collision) {
    engine::Lattice* target = lattice.Get();
    if (!target || !IsChain(collision) || collision.contactCount <= 0) return;
    const engine::Vector3 point = collision.GetContact(0).point;
    const engine::Vector3 d = Toward(point, transform()->Position());
    float squaredDistance = 0;
    const int nearest = NearestHandle(point, squaredDistance);
    if (nearest >= 0 && squaredDistance < effectiveDistance)
        target->SetHandleOffset(target->Handles()[static_cast<size_t>(nearest)], d * crashDegree);
}

void LatticeModule::OnDisable() {
    // Deactivation ends the routine before its cool-down is over; do not stay deaf forever.
    isOnCooldown = false;
}

void LatticeModule::Reflect(engine::TypeBuilder<LatticeModule>& t) {
    t.Field("lattice", &LatticeModule::lattice)
        .Field("crashDegree", &LatticeModule::crashDegree)
        .Field("crashDegreeTypeB", &LatticeModule::crashDegreeTypeB)
        .Field("effectiveDistance", &LatticeModule::effectiveDistance, engine::NOT_NEGATIVE)
        .Field("cooldownTime", &LatticeModule::cooldownTime, engine::NOT_NEGATIVE)
        .Method("HandleCollisionEnter", &LatticeModule::HandleCollisionEnter)
        .Method("MoveHandle", &LatticeModule::MoveHandle);
}
