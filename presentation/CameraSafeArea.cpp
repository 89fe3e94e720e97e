/*
 * Recomputes the safe rectangle when the camera's pixel size or the depth changes, then sets the
 * camera's local z from it. UpdatePoints stores the lens angles and projected corners and raises a
 * flag; UpdateCameraZ reads them through HeightLength and does nothing without that flag, so it
 * must run second in the same frame.
 */
#include "presentation/CameraSafeArea.h"

#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/render/Camera.h"

#include <cmath>

using namespace engine;

Vector3 CameraSafeArea::ScreenToWorldPoint(const Camera& camera, const Vector2& screenPoint, float depth) {
    return camera.ScreenToWorldPoint(Vector3(screenPoint.x, screenPoint.y, depth));
}

void CameraSafeArea::Update() {
    UpdatePoints();
    UpdateCameraZ();
}

void CameraSafeArea::UpdatePoints() {
    isNeedsUpdate = false;
    Camera* camera = targetCamera.Get();
    if (!camera) return;

    const int width = camera->pixelWidth();
    const int height = camera->pixelHeight();
    // A camera without pixels (a minimised window) has no shape to frame; keep the last framing.
    if (width <= 0 || height <= 0) return;
    // The stored size starts at 0 x 0, so the first valid camera size gets past this test.
    if (width == screenWidth && height == screenHeight && currentDepth == depth) return;

    isNeedsUpdate = true;
    currentDepth = depth;
    screenWidth = width;
    screenHeight = height;

    sensorWidth = static_cast<int>(std::floor(camera->sensorSize.x));
    sensorHeight = static_cast<int>(std::floor(camera->sensorSize.y));
    focalLength = camera->focalLength;
    horizontalFOV = 2.0f * std::atan(sensorWidth / 2.0f / focalLength) * Mathf::RAD2DEG;
    // The sensor's height is derived from its width and the screen's shape, so the vertical angle
    // follows the aspect.
    verticalFOV = 2.0f * std::atan((sensorWidth / ScreenAspect()) / 2.0f / focalLength) * Mathf::RAD2DEG;

    safeWidth = screenWidth;
    const float referenceAspect = static_cast<float>(resolution.x) / static_cast<float>(resolution.y);
    // On a wider screen the safe height exceeds the screen: 1920 x 1080 pixels give floor(1920 *
    // 1920 / 1080) = 3413, so its corners project from outside the picture.
    if (ScreenAspect() < referenceAspect)
        safeHeight = screenHeight;
    else
        safeHeight =
            static_cast<int>(std::floor(static_cast<float>(screenWidth) * resolution.y / resolution.x));

    // Taking the camera's offset off gives the corners as if it stood at the rig, however far back
    // it already is.
    const Vector3 offset = camera->transform()->Position() - transform()->Position();
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    const float sw = static_cast<float>(safeWidth);
    const float sh = static_cast<float>(safeHeight);
    p0 = ScreenToWorldPoint(*camera, {0.0f, 0.0f}, depth) - offset;
    p1 = ScreenToWorldPoint(*camera, {w, 0.0f}, depth) - offset;
    p2 = ScreenToWorldPoint(*camera, {0.0f, h}, depth) - offset;
    p3 = ScreenToWorldPoint(*camera, {w, h}, depth) - offset;
    safeP0 = ScreenToWorldPoint(*camera, {(w - sw) / 2.0f, (h - sh) / 2.0f}, depth) - offset;
    safeP1 = ScreenToWorldPoint(*camera, {(w + sw) / 2.0f, (h - sh) / 2.0f}, depth) - offset;
    safeP2 = ScreenToWorldPoint(*camera, {(w - sw) / 2.0f, (h + sh) / 2.0f}, depth) - offset;
    safeP3 = ScreenToWorldPoint(*camera, {(w + sw) / 2.0f, (h + sh) / 2.0f}, depth) - offset;
}

void CameraSafeArea::UpdateCameraZ() {
    Camera* camera = targetCamera.Get();
    if (!isNeedsUpdate || !camera) return;
    Transform* t = camera->transform();
    const Vector3 local = t->LocalPosition();
    // Distance at which half the safe height fills half the vertical angle, less the depth already
    // there. With half height 3, tangent 0.5 and depth 2, z is -(6 - 2) = -4.
    const float z = -(HeightLength() / std::tan(verticalFOV * 0.5f * Mathf::DEG2RAD) - depth);
    t->SetLocalPosition(Vector3(local.x, local.y, z));
}

void CameraSafeArea::Reflect(engine::TypeBuilder<CameraSafeArea>& t) {
    t.Field("targetCamera", &CameraSafeArea::targetCamera)
        .Field("resolution", &CameraSafeArea::resolution)
        .Field("depth", &CameraSafeArea::depth);
}
