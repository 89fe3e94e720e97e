#include "presentation/LookAtMainCamera.h"

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

using namespace engine;

Quaternion LookAtMainCamera::CalcLookAtQuaternion(const Vector3& from, const Vector3& to, const Vector3& up) {
    return Quat::LookRotation(to - from, up);
}

void LookAtMainCamera::Update() {
    Camera* camera = Camera::Main();
    if (!camera) return;
    // Computed from world positions, so it is a world rotation: a turned parent must not turn it further.
    transform()->SetRotation(
        CalcLookAtQuaternion(transform()->Position(), camera->transform()->Position(), Vec3::Up));
}
