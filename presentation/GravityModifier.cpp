#include "presentation/GravityModifier.h"

#include "engine/data/Reflection.h"
#include "engine/physics/Physics.h"

#include <algorithm>
#include <vector>

using namespace engine;

namespace {

// The live modifiers in the order they applied, and the gravity from before the first of them.
struct AppliedModifiers {
    std::vector<std::pair<const GravityModifier*, float>> factors;
    Vector3 baseGravity{0.0f};
};

AppliedModifiers& Applied() {
    static AppliedModifiers applied;
    return applied;
}

} // namespace

GravityModifier::GravityModifier(const GravityModifier& other)
    : Component(other), gravityModifier(other.gravityModifier) {}

void GravityModifier::Start() {
    defaultGravity = Physics::Gravity();
    AppliedModifiers& all = Applied();
    if (all.factors.empty()) all.baseGravity = defaultGravity;
    all.factors.emplace_back(this, gravityModifier);
    applied = true;
    Physics::SetGravity(defaultGravity * gravityModifier);
}

void GravityModifier::OnDestroy() {
    if (!applied) return;
    applied = false;
    AppliedModifiers& all = Applied();
    std::erase_if(all.factors, [this](const auto& entry) { return entry.first == this; });
    // Restoring our own remembered gravity would undo the ones applied after us if we go first.
    Vector3 gravity = all.baseGravity;
    for (const auto& [owner, factor] : all.factors) gravity *= factor;
    Physics::SetGravity(gravity);
}

void GravityModifier::Reflect(engine::TypeBuilder<GravityModifier>& t) {
    t.Field("gravityModifier", &GravityModifier::gravityModifier);
}
