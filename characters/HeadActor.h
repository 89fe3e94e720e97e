// A character's head: holds the body state its ragdoll drives (alive, ragdoll, torn, joint strain)
// and the head bone the death announcement points at. The look-at and face steps are not built yet;
// ForceLookAtCamera records the request.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class Transform;
template <class T>
class TypeBuilder;
} // namespace engine

class HeadActor : public engine::Component {
public:
    engine::Transform* HeadTransform() const { return headTransform.Get(); }
    void ForceLookAtCamera() { isForcedToCamera = true; }
    bool IsForcedToCamera() const { return isForcedToCamera; }

    bool IsAliveBody = true;
    bool IsRagdollBody = false;
    bool IsBrokenBody = false;
    // Strongest joint strain of the frame over the break limit, 0 to 1.
    float CurrentForceRatio = 0;
    float CurrentTorqueRatio = 0;

    engine::Handle<engine::Transform> neckTransform;
    // A ragdoll part with a rigid body.
    engine::Handle<engine::Transform> headTransform;

    static void Reflect(engine::TypeBuilder<HeadActor>& t);

private:
    bool isForcedToCamera = false;
};
