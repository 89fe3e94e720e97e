// Turns its object to face the main camera every frame (heads, labels and other billboards).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class LookAtMainCamera : public engine::Component {
public:
    // The rotation whose forward axis points from `from` to `to`, with the given up direction.
    static engine::Quaternion CalcLookAtQuaternion(const engine::Vector3& from, const engine::Vector3& to,
                                                   const engine::Vector3& up);

    void Update() override;
};
