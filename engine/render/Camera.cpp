/*
 * Keeps the enabled cameras in one process-wide list and turns a camera's angle, pixel size and
 * transform into matrices, points and rays. Enabling adds a camera to the list, disabling or
 * destroying takes it out, and the static lookups read it. The projection and the point
 * conversions go through fieldOfView() and aspect(), so a physical sensor, a viewport rect or a
 * pixel override affects them alike. Nothing is cached: each call works from the current fields.
 */
#include "engine/render/Camera.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/render/Screen.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {
// A function-local static is built on first use, so a camera enabled during start-up finds the
// list ready. The pointers are not owned.
std::vector<Camera*>& Registry() {
    static std::vector<Camera*> all;
    return all;
}
} // namespace

void Camera::Awake() {
    fieldOfView_ = std::clamp(fieldOfView_, 0.00001f, 179.0f);
}

// The list keeps the order of enabling, so a camera switched off and on again moves behind the
// others when Main() looks for the first match.
void Camera::OnEnable() {
    if (registered_) return;
    Registry().push_back(this);
    registered_ = true;
}
void Camera::OnDisable() {
    Unregister();
}
void Camera::OnDestroy() {
    Unregister();
}
// Runs from both OnDisable and OnDestroy; the flag makes the second call do nothing.
void Camera::Unregister() {
    if (!registered_) return;
    std::erase(Registry(), this);
    registered_ = false;
}

Camera* Camera::Main() {
    for (Camera* c : Registry())
        if (c->gameObject()->Tag() == "MainCamera") return c;
    return nullptr;
}

// This is the live list, so enabling or disabling a camera while looping over it invalidates the
// iterators.
const std::vector<Camera*>& Camera::AllCameras() {
    return Registry();
}

float Camera::fieldOfView() const {
    if (!usePhysicalProperties || focalLength <= 0.0f) return fieldOfView_;
    // A horizontal gate fixes the sensor's width and the height follows the aspect: 36 mm at 16:9
    // gives 20.25 mm, which with a 50 mm focal length is about 22.9 degrees.
    const float sensorHeight = gateFit == GateFit::Horizontal ? sensorSize.x / aspect() : sensorSize.y;
    return 2.0f * std::atan(sensorHeight * 0.5f / focalLength) * Mathf::RAD2DEG;
}

void Camera::SetFieldOfView(float degrees) {
    fieldOfView_ = std::clamp(degrees, 0.00001f, 179.0f);
    if (usePhysicalProperties) {
        // Keep the physical description consistent with the angle asked for.
        const float sensorHeight = gateFit == GateFit::Horizontal ? sensorSize.x / aspect() : sensorSize.y;
        // Inverse of the formula in fieldOfView(). It uses the aspect of this moment, so under a
        // horizontal gate a later change of viewport shape changes the angle.
        focalLength = sensorHeight * 0.5f / std::tan(fieldOfView_ * 0.5f * Mathf::DEG2RAD);
    }
}

int Camera::pixelWidth() const {
    if (pixelOverride_) return pixelWidth_;
    return std::max(1, static_cast<int>(std::lround(Screen::width() * rect.z)));
}
int Camera::pixelHeight() const {
    if (pixelOverride_) return pixelHeight_;
    return std::max(1, static_cast<int>(std::lround(Screen::height() * rect.w)));
}
void Camera::SetPixelSize(int width, int height) {
    pixelOverride_ = true;
    pixelWidth_ = std::max(width, 1);
    pixelHeight_ = std::max(height, 1);
}
float Camera::aspect() const {
    return float(pixelWidth()) / float(pixelHeight());
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    // Built from position and rotation alone, so a scaled object does not stretch the view.
    Matrix4x4 world = glm::translate(Matrix4x4(1.0f), t->Position()) * glm::mat4_cast(t->Rotation());
    // The camera looks down +z in its own space but GL looks down -z, hence the flip.
    return glm::scale(Matrix4x4(1.0f), Vector3(1, 1, -1)) * glm::inverse(world);
}

Matrix4x4 Camera::projectionMatrix() const {
    return glm::perspective(fieldOfView() * Mathf::DEG2RAD, aspect(), nearClipPlane, farClipPlane);
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    const float tanHalf = std::tan(fieldOfView() * 0.5f * Mathf::DEG2RAD);
    const float z = viewport.z;
    // Maps 0..1 to -1..1 and widens it with depth: at 60 degrees and aspect 2, viewport (1, 0.5,
    // 10) becomes local (11.55, 0, 10).
    const Vector3 local((viewport.x * 2.0f - 1.0f) * tanHalf * aspect() * z,
                        (viewport.y * 2.0f - 1.0f) * tanHalf * z, z);
    const Transform* t = transform();
    return t->Position() + t->Rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screenPoint) const {
    return ViewportToWorldPoint(
        Vector3(screenPoint.x / float(pixelWidth()), screenPoint.y / float(pixelHeight()), screenPoint.z));
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Transform* t = transform();
    const Vector3 local = glm::inverse(t->Rotation()) * (world - t->Position());
    const float tanHalf = std::tan(fieldOfView() * 0.5f * Mathf::DEG2RAD);
    // A point in the camera plane has no projection; keep it finite rather than dividing by 0.
    const float z = std::abs(local.z) > 1e-7f ? local.z : 1e-7f;
    const float ndcX = local.x / (z * tanHalf * aspect());
    const float ndcY = local.y / (z * tanHalf);
    // Returns the real local.z, not the adjusted one, so a caller can tell a point behind the
    // camera by its negative z.
    return {(ndcX + 1.0f) * 0.5f, (ndcY + 1.0f) * 0.5f, local.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Vector3 v = WorldToViewportPoint(world);
    return {v.x * float(pixelWidth()), v.y * float(pixelHeight()), v.z};
}

Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
    const Vector3 origin = ViewportToWorldPoint(Vector3(viewport.x, viewport.y, nearClipPlane));
    // View rays spread out from the camera, so the direction comes from a second point one unit
    // deeper. The z passed in is ignored.
    const Vector3 far = ViewportToWorldPoint(Vector3(viewport.x, viewport.y, nearClipPlane + 1.0f));
    return Ray(origin, far - origin);
}

Ray Camera::ScreenPointToRay(const Vector3& screenPoint) const {
    return ViewportPointToRay(
        Vector3(screenPoint.x / float(pixelWidth()), screenPoint.y / float(pixelHeight()), 0));
}

namespace {

// A wider view turns the projection inside out.
constexpr ValueRange VIEW_ANGLE{0.0f, 179.0f, true, "must be above 0 and at most 179 degrees"};

} // namespace

void Camera::Reflect(TypeBuilder<Camera>& t) {
    t.Field("fieldOfView", &Camera::fieldOfView_, VIEW_ANGLE)
        .Field("nearClipPlane", &Camera::nearClipPlane, POSITIVE)
        .Field("farClipPlane", &Camera::farClipPlane, POSITIVE)
        .Field("usePhysicalProperties", &Camera::usePhysicalProperties)
        .Field("sensorSize", &Camera::sensorSize, POSITIVE)
        .Field("focalLength", &Camera::focalLength, POSITIVE)
        .Field("gateFit", &Camera::gateFit)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("rect", &Camera::rect)
        .Method("SetFieldOfView", &Camera::SetFieldOfView);
}

} // namespace engine
