/*
 * Implements how a component changes state, finds its name and hosts routines. Switching it on or
 * off goes through the owning GameObject, which runs the callbacks, while routines go to the
 * scene's scheduler with the component as their host. Until a GameObject sets gameObject_, the
 * component is detached, and these calls do nothing or return an empty or null result.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

#include <cxxabi.h>
#include <typeinfo>

namespace engine {
namespace {
Component::RemapHook g_remapHook = nullptr;
Component::TypeNameHook g_typeNameHook = nullptr;
} // namespace

void Component::SetDefaultRemapHook(RemapHook hook) {
    g_remapHook = hook;
}
void Component::SetTypeNameHook(TypeNameHook hook) {
    g_typeNameHook = hook;
}

Component::Component(const Component& other)
    : Object(other), enabled_(other.enabled_), cloner_(other.cloner_) {}

Component::~Component() = default;

Transform* Component::transform() const {
    return gameObject_ ? gameObject_->transform() : nullptr;
}

const std::string& Component::Name() const {
    static const std::string none;
    return gameObject_ ? gameObject_->Name() : none;
}

// The flag is stored even while the object is inactive; ActivateTree reads it later. The live_
// tests keep OnEnable and OnDisable paired when callbacks call back into this method.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!gameObject_ || !gameObject_->ActiveInHierarchy() || destroyed_) return;
    if (enabled) {
        if (!live_) gameObject_->EnableComponent(this);
    } else if (live_) {
        gameObject_->DisableComponent(this);
    }
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->ActiveInHierarchy() && !destroyed_;
}

std::string Component::TypeName() const {
    if (g_typeNameHook)
        if (const std::string* registered = g_typeNameHook(*this)) return *registered;
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // The demangler allocates its result with malloc, so it is freed here once the string has
    // copied it; freeing null after a failure does nothing.
    std::free(demangled);
    if (name.rfind("engine::", 0) == 0) name = name.substr(8);
    return name;
}

RoutineId Component::StartRoutine(Routine routine) {
    if (!gameObject_ || !gameObject_->ActiveInHierarchy() || destroyed_) {
        Log::Error("StartRoutine: " + TypeName() + " on " + Name() +
                   " cannot start a routine while its object is inactive");
        return {};
    }
    Scene* scene = gameObject_->GetScene();
    // Counted before Start because the first step runs inside that call: if the step deactivates
    // the object, DeactivateTree must see a nonzero count to stop the routine.
    ++routineCount_;
    return scene->Routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
    if (gameObject_ && gameObject_->GetScene()) gameObject_->GetScene()->Routines().Stop(id);
}

void Component::StopAllRoutines() {
    if (routineCount_ == 0) return;
    routineCount_ = 0;
    if (gameObject_ && gameObject_->GetScene()) gameObject_->GetScene()->Routines().StopAll(this);
}

CancellationToken Component::DestroyCancellationToken() {
    if (!destroySource_) {
        destroySource_ = std::make_unique<CancellationTokenSource>();
        // A token first requested after destruction starts out cancelled, so late callers do not
        // wait for a signal that has already passed.
        if (destroyed_) destroySource_->Cancel();
    }
    return destroySource_->Token();
}

Component* Component::CloneInto(GameObject& target) const {
    return cloner_ ? cloner_(*this, target) : nullptr;
}

void Component::RemapReferences(const ObjectRemap& remap) {
    if (g_remapHook) g_remapHook(*this, remap);
}

} // namespace engine
