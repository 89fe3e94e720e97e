// Dents a prop whose mesh is bound to a lattice where the chain strikes it, by pushing the lattice
// handle nearest to the contact toward the prop's centre. Used by the dented metal props.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"

#include <limits>

namespace engine {
class Lattice;
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class LatticeModule : public engine::Component {
public:
    // Connected to the prop's collision relay by the level data.
    void HandleCollisionEnter(const engine::Collision& collision);
    // Sets the nearest handle's offset instead of adding to it; no cool-down.
    void MoveHandle(const engine::Collision& collision);
    bool IsOnCooldown() const { return isOnCooldown; }

    engine::Handle<engine::Lattice> lattice;
    // Offset length of MoveHandle.
    float crashDegree = 0.5f;
    // Push of a chain hit.
    float crashDegreeTypeB = 0.5f;
    // Squared distance below which the nearest handle moves.
    float effectiveDistance = std::numeric_limits<float>::max();
    float cooldownTime = 0.3f;

    static void Reflect(engine::TypeBuilder<LatticeModule>& t);

    void OnDisable() override;

private:
    engine::Routine CoMoveHandle(engine::Vector3 point);
    static bool IsChain(const engine::Collision& collision);
    // Index into the lattice's handle list of the handle nearest to `point`; -1 without handles.
    int NearestHandle(const engine::Vector3& point, float& squaredDistance) const;

    // A hit is being processed.
    bool isOnCooldown = false;
};
