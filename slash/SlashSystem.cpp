/*
 * Turns a finger's press and release into a recognised slash. Every Update first projects the
 * pointer into the world, then stores the press or, on release, compares it with the current point
 * and emits the result, and finally draws the guide line. That order matters: the action step uses
 * points computed in the same frame, and the line, drawn after the release has cleared them,
 * disappears at once. The pointer position and the touch flags must be set before Update runs.
 */
#include "slash/SlashSystem.h"

#include "engine/data/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "framework/MainSystem.h"
#include "presentation/CameraFraming.h"

#include <algorithm>
#include <cmath>

using engine::Vector3;

namespace {

// Below this the drag runs parallel to the depth plane and never reaches the base depth.
constexpr float MIN_DEPTH_COSINE = 1e-4f;
// Sweeps are drags within 30 degrees of the x axis on the ground.
constexpr float SWEEP_MAX_YAW = 120.0f;
constexpr float SWEEP_MIN_YAW = 240.0f;
constexpr float SWEEP_HEIGHT_OFFSET = 1.5f;
// Presses this deep put the down slash at its base depth; presses at the front at twice that.
constexpr float DOWN_LINE_NEAR_Z = -0.5f;
constexpr float DOWN_LINE_SPAN = 20.5f;
constexpr float LINE_WIDTH_PER_LENGTH = 0.02f;
constexpr float LINE_MAX_WIDTH = 0.08f;

// Screen positions have no depth of their own; one shared depth makes distances between them
// comparable.
Vector3 ScreenDepthPoint(const engine::Camera& camera, const Vector3& screen) {
    return camera.ScreenToWorldPoint(Vector3(screen.x, screen.y, SlashSystem::SCREEN_DEPTH));
}

} // namespace

void SlashData::Reflect(engine::TypeBuilder<SlashData>& t) {
    t.Field("Origin1", &SlashData::Origin1)
        .Field("Origin2", &SlashData::Origin2)
        .Field("Origin3", &SlashData::Origin3)
        .Field("Direction", &SlashData::Direction)
        .Field("DragRatio", &SlashData::DragRatio)
        .Field("Rotation", &SlashData::Rotation)
        .Field("IsDownSlash", &SlashData::IsDownSlash)
        .Field("IsUpSlash", &SlashData::IsUpSlash)
        .Field("IsLeftSweep", &SlashData::IsLeftSweep)
        .Field("IsRightSweep", &SlashData::IsRightSweep);
}

void SlashSystem::Reflect(engine::TypeBuilder<SlashSystem>& t) {
    t.Field("downSlashBaseLine", &SlashSystem::downSlashBaseLine)
        .Field("upSlashBaseLine", &SlashSystem::upSlashBaseLine)
        .Field("sweepBaseLine", &SlashSystem::sweepBaseLine)
        .Field("lineRenderer", &SlashSystem::lineRenderer)
        .Field("onSlash", &SlashSystem::onSlash)
        .Method("Clear", &SlashSystem::Clear);
}

// Dropping the press keeps a later release from pairing with it. The height can stay, as it is
// recomputed every frame.
void SlashSystem::Clear() {
    currentPoint.reset();
    keepPoint.reset();
    currentScreenPoint.reset();
    keepScreenPoint.reset();
}

// Finds where a shot along the ray falls to the ground at y = 0, by solving o.y + vy * t - gravity
// * t * t / 2 = 0. From above the ground, the plus root is the one that lies ahead in time. From
// (0, 5, 0) along +z with speed 10 and gravity 10, the discriminant is 100, t is 1 and the hit is
// (0, 0, 10). There is no result without positive gravity or when the arc never reaches the
// ground.
std::optional<Vector3> SlashSystem::CalcBallisticHitPoint(const engine::Ray& ray, float speed,
                                                          float gravity) {
    const Vector3& o = ray.origin;
    const Vector3& d = ray.direction;
    const float vy = d.y * speed;
    const float discriminant = 2.0f * gravity * o.y + vy * vy;
    if (gravity <= 0 || discriminant < 0) return std::nullopt;
    const float t = (vy + std::sqrt(discriminant)) / gravity;
    return o + d * speed * t + Vector3(0, -gravity, 0) * t * t / 2.0f;
}

std::optional<Vector3> SlashSystem::CalcBallisticHitPoint(const engine::Camera& camera,
                                                          const Vector3& screenPosition, float speed,
                                                          float gravity) {
    return CalcBallisticHitPoint(camera.ScreenPointToRay(screenPosition), speed, gravity);
}

Vector3 SlashSystem::CalcZZeroWorldPosition(const engine::Camera& camera, const Vector3& screenPosition) {
    return CalcDepthPlanePosition(camera, screenPosition, 0.0f);
}

// Returns the zero vector when the ray runs parallel to the plane or the plane lies behind it;
// callers cannot tell this from a real hit at the origin.
Vector3 SlashSystem::CalcDepthPlanePosition(const engine::Camera& camera, const Vector3& screenPosition,
                                            float depth) {
    const engine::Ray ray = camera.ScreenPointToRay(screenPosition);
    if (engine::Mathf::Approximately(ray.direction.z, 0.0f)) return Vector3(0, 0, 0);
    const float distance = (depth - ray.origin.z) / ray.direction.z;
    if (distance < 0) return Vector3(0, 0, 0);
    Vector3 point = ray.GetPoint(distance);
    // Removes the rounding error of the ray arithmetic, so the point lies exactly on the plane.
    point.z = depth;
    return point;
}

float SlashSystem::SweepPlaneDepth(const engine::Camera& camera) {
    return CameraFraming::SweepDepthOf(&camera);
}

// Follows the line through a and b to the depth basePoint.z, then adds basePoint's x and y as
// offsets. With a = (0, 0, 10), b = (3, 0, 6) and a base of (0, 2, -2), the cosine is 0.8, s is 12
// / 0.8 = 15 and the result is (9, 2, -2). If the base depth lies on the other side of a, the
// cosine and s turn negative and the line is followed backwards to it.
Vector3 SlashSystem::CalcPosition(const Vector3& a, const Vector3& b, const Vector3& basePoint) {
    const Vector3 u = engine::Vec3::Normalized(b - a);
    const Vector3 depthAxis(0, 0, basePoint.z >= a.z ? 1.0f : -1.0f);
    const float cosine = engine::Vec3::Dot(u, depthAxis);
    // A drag along the depth plane never reaches the base depth: place it straight across from a.
    if (std::fabs(cosine) < MIN_DEPTH_COSINE)
        return Vector3(a.x + basePoint.x, a.y + basePoint.y, basePoint.z);
    const float s = std::fabs(a.z - basePoint.z) / cosine;
    return Vector3(a.x + s * u.x + basePoint.x, a.y + s * u.y + basePoint.y, a.z + s * u.z);
}

// Even a zero drag gives MIN_DRAG / MAX_DRAG, so the ratio does not reach 0.
float SlashSystem::DragRatioOf(float worldDistance) {
    return engine::Mathf::Clamp(worldDistance, MIN_DRAG, MAX_DRAG) / MAX_DRAG;
}

// On false `out` is left untouched; on true every field has been written.
bool SlashSystem::Recognize(const Vector3& press, const Vector3& release, const Vector3& downSlashBase,
                            const Vector3& upSlashBase, const Vector3& sweepBase, float height,
                            float dragRatio, SlashData& out) {
    const Vector3& p = press;
    const Vector3& r = release;
    // 2. A tap is not a slash.
    if (engine::Vec3::Distance(p, r) < MIN_SLASH_DISTANCE) return false;
    // 3. Far and near by depth.
    const bool pressIsFar = p.z >= r.z;
    // Sorting the ends by depth gives strokes drawn up and down over the same ground the same
    // Direction and Rotation; the flags alone tell them apart. At equal depth the press counts as
    // far.
    const Vector3& far = pressIsFar ? p : r;
    const Vector3& near = pressIsFar ? r : p;
    // 5. Origins.
    out.Origin1 = CalcPosition(far, near, downSlashBase);
    out.Origin2 = CalcPosition(far, near, upSlashBase);
    out.Origin3 = sweepBase + Vector3(0, height, 0);
    // 6.
    out.DragRatio = dragRatio;
    // 7.
    out.Direction = near - far;
    out.Rotation = engine::Quat::LookRotation(engine::Vec3::Normalized(out.Direction), engine::Vec3::Up);
    // 8. Heading on the ground, 0 along +z, 90 along +x.
    float yaw = std::atan2(out.Direction.x, out.Direction.z) * engine::Mathf::RAD2DEG;
    if (yaw < 0) yaw += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 in a float, which has to wrap to 0.
    if (yaw >= 360.0f) yaw -= 360.0f;
    // Direction points from far to near, so a ground drag heads between 90 and 270 degrees, and
    // slashes take the middle of that range. A direction of (3, 0, -1) heads about 108 and is a
    // sweep; (1, 0, -3) heads about 162 and is a slash.
    const bool isSweep = yaw <= SWEEP_MAX_YAW || yaw >= SWEEP_MIN_YAW;
    // 9.
    out.IsDownSlash = !isSweep && p.z >= r.z;
    out.IsUpSlash = !isSweep && p.z < r.z;
    // A left sweep starts at the smaller x and moves towards +x. The comparisons complement each
    // other, so a tie still sets exactly one flag.
    out.IsLeftSweep = isSweep && p.x <= r.x;
    out.IsRightSweep = isSweep && p.x > r.x;
    return true;
}

// Measures between the finger positions at a fixed depth instead of between the ground points,
// whose spacing also depends on where the rays land.
float SlashSystem::CalcDragRatio() const {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera || !currentScreenPoint || !keepScreenPoint) return DragRatioOf(0);
    const Vector3 current = ScreenDepthPoint(*camera, *currentScreenPoint);
    const Vector3 kept = ScreenDepthPoint(*camera, *keepScreenPoint);
    // Through the unzoomed lens: the same finger drag swings the same chain however a level is framed.
    return DragRatioOf(engine::Vec3::Distance(current, kept) * CameraFraming::ZoomOf(camera));
}

Vector3 SlashSystem::CalcDownSlashLine() const {
    return CalcDownSlashLine(downSlashBaseLine, keepPoint ? keepPoint->z : 0.0f);
}

// For a base depth of 4, a press at z = -0.5 gives 8, at 9.75 gives 6 and at 20 or deeper gives 4.
Vector3 SlashSystem::CalcDownSlashLine(const Vector3& downSlashBase, float pressZ) {
    const float t = engine::Mathf::Clamp01((pressZ - DOWN_LINE_NEAR_Z) / DOWN_LINE_SPAN);
    return Vector3(downSlashBase.x, downSlashBase.y, downSlashBase.z * (2.0f - t));
}

void SlashSystem::Update() {
    UpdateRaycastHit();
    UpdateAction();
    UpdateMasterLine();
}

void SlashSystem::UpdateRaycastHit() {
    const engine::Camera* camera = engine::Camera::Main();
    currentScreenPoint = currentMousePosition;
    if (!camera) {
        currentPoint.reset();
        height = 0;
        return;
    }
    currentPoint = CalcBallisticHitPoint(*camera, currentMousePosition, HIT_SPEED, HIT_GRAVITY);
    const float depth = SweepPlaneDepth(*camera);
    // The offset is added before the floor at zero: a plane point at y = 2 gives 3.5, one at y =
    // -4 gives 0.
    height =
        std::max(CalcDepthPlanePosition(*camera, currentMousePosition, depth).y + SWEEP_HEIGHT_OFFSET, 0.0f);
}

// The press is stored on its first frame or not at all: if that ray finds no ground, the whole
// drag emits nothing, even when later frames do hit.
void SlashSystem::UpdateAction() {
    if (isTouchStartFrame && currentPoint) {
        keepPoint = currentPoint;
        keepScreenPoint = currentScreenPoint;
    }
    if (isTouchEndFrame) {
        HandleTouchEnd();
        Clear();
    }
}

void SlashSystem::HandleTouchEnd() {
    // 1. A release without a stored press emits nothing.
    if (!currentPoint || !keepPoint || !currentScreenPoint || !keepScreenPoint) return;
    // 4.
    const Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton();
    const Vector3 downBase =
        mainSystem && mainSystem->IsNewDownSlashLine() ? CalcDownSlashLine() : downSlashBaseLine;
    SlashData data;
    // The height is the one under the finger at release, so a sweep starts level with where the
    // drag ended.
    if (!Recognize(*keepPoint, *currentPoint, downBase, upSlashBaseLine, sweepBaseLine, height,
                   CalcDragRatio(), data))
        return;
    // 10.
    onSlash.Invoke(data);
}

void SlashSystem::UpdateMasterLine() {
    engine::LineRenderer* line = lineRenderer.Get();
    if (!line) return;
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera || !currentScreenPoint || !keepScreenPoint) {
        line->SetEnabled(false);
        return;
    }
    const Vector3 points[2] = {ScreenDepthPoint(*camera, *currentScreenPoint),
                               ScreenDepthPoint(*camera, *keepScreenPoint)};
    // The width grows with the drag and reaches its cap at a length of 4; a length of 2 gives
    // 0.04.
    const float width =
        std::min(engine::Vec3::Distance(points[0], points[1]) * LINE_WIDTH_PER_LENGTH, LINE_MAX_WIDTH);
    line->SetPositions(points, 2);
    line->startWidth = width;
    line->endWidth = width;
    line->SetEnabled(true);
}
