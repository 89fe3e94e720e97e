// A clip bound to one animated hierarchy: the bone transforms and float-property sinks the clip
// drives, found once and kept as weak handles, so posing every frame walks no names.
#pragma once

#include "engine/anim/AnimatedFloatProperty.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"

#include <memory>
#include <vector>

namespace engine {

class Transform;

class ClipBinding {
public:
    // Binds again when the root or clip changed, or a bound object has been destroyed.
    void Bind(Transform* root, const std::shared_ptr<const AnimationClip>& clip);
    void Reset();
    // Poses the bound hierarchy at clip-local `time`.
    void Apply(float time) const;

private:
    struct Sink {
        Handle<Component> component;
        IAnimatedFloatProperty* property = nullptr;
        size_t curve = 0;
    };
    bool Stale() const;

    Handle<Transform> root_;
    std::shared_ptr<const AnimationClip> clip_;
    // One per clip bone, empty where the path names nothing.
    std::vector<Handle<Transform>> bones_;
    std::vector<Sink> sinks_;
};

} // namespace engine
