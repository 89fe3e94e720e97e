/*
 * Turns a press, drag and release into one stroke for the slash manager. Every Update first
 * projects the current touch position, then latches it on a press or acts on a release, and last
 * redraws the line. That order lets press and release use this frame's points, and hides the line
 * in the same frame as the release, because Clear has already dropped the kept points.
 */
#include "slash/playable/PlayableSlashSystem.h"

#include "engine/data/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "slash/SlashSystem.h"
#include "slash/playable/PlayableSlashManager.h"

#include <algorithm>

using engine::Vector3;

namespace {

constexpr float SWEEP_HEIGHT_OFFSET = 1.5f;

// Puts any screen position at one fixed depth, so drag ratio and line width measure the same
// distance.
Vector3 ScreenDepthPoint(const engine::Camera& camera, const Vector3& screen) {
    return camera.ScreenToWorldPoint(Vector3(screen.x, screen.y, SlashSystem::SCREEN_DEPTH));
}

} // namespace

void PlayableSlashSystem::Reflect(engine::TypeBuilder<PlayableSlashSystem>& t) {
    t.Field("downSlashBaseLine", &PlayableSlashSystem::downSlashBaseLine)
        .Field("upSlashBaseLine", &PlayableSlashSystem::upSlashBaseLine)
        .Field("sweepBaseLine", &PlayableSlashSystem::sweepBaseLine)
        .Field("lineRenderer", &PlayableSlashSystem::lineRenderer)
        .Field("slashManager", &PlayableSlashSystem::slashManager)
        .Method("Clear", &PlayableSlashSystem::Clear);
}

void PlayableSlashSystem::Clear() {
    currentPoint.reset();
    keepPoint.reset();
    currentScreenPoint.reset();
    keepScreenPoint.reset();
}

// A drag of length 2 gives 0.16; from length 4 on the width stays at 0.32.
float PlayableSlashSystem::LineWidthOf(float length) {
    return std::min(length * LINE_WIDTH_PER_LENGTH, LINE_MAX_WIDTH);
}

void PlayableSlashSystem::Update() {
    UpdateRaycastHit();
    UpdateAction();
    UpdateMasterLine();
}

void PlayableSlashSystem::UpdateRaycastHit() {
    const engine::Camera* camera = engine::Camera::Main();
    currentScreenPoint = currentMousePosition;
    // Without a camera there is no ground point, so a press is not latched and a release makes no
    // stroke.
    if (!camera) {
        currentPoint.reset();
        height = 0;
        return;
    }
    currentPoint = SlashSystem::CalcBallisticHitPoint(*camera, currentMousePosition, SlashSystem::HIT_SPEED,
                                                      SlashSystem::HIT_GRAVITY);
    // Kept at zero or above: a point at y = 1 gives 2.5, one at y = -2 gives 0 rather than -0.5.
    height = std::max(
        SlashSystem::CalcZZeroWorldPosition(*camera, currentMousePosition).y + SWEEP_HEIGHT_OFFSET, 0.0f);
}

void PlayableSlashSystem::UpdateAction() {
    // Ground and screen points are latched together, and a press that hits no ground latches
    // neither.
    if (isTouchStartFrame && currentPoint) {
        keepPoint = currentPoint;
        keepScreenPoint = currentScreenPoint;
    }
    // Checked after the press, so a touch that starts and ends in one frame still counts, as a
    // drag of no length. The points are cleared even when no stroke was recognised.
    if (isTouchEndFrame) {
        HandleTouchEnd();
        Clear();
    }
}

float PlayableSlashSystem::CalcDragRatio() const {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera || !currentScreenPoint || !keepScreenPoint) return SlashSystem::DragRatioOf(0);
    return SlashSystem::DragRatioOf(engine::Vec3::Distance(ScreenDepthPoint(*camera, *currentScreenPoint),
                                                           ScreenDepthPoint(*camera, *keepScreenPoint)));
}

void PlayableSlashSystem::HandleTouchEnd() {
    if (!currentPoint || !keepPoint || !currentScreenPoint || !keepScreenPoint) return;
    SlashData data;
    // The playable always slashes down along the base line, wherever the press was.
    if (!SlashSystem::Recognize(*keepPoint, *currentPoint, downSlashBaseLine, upSlashBaseLine, sweepBaseLine,
                                height, CalcDragRatio(), data))
        return;
    if (PlayableSlashManager* manager = slashManager.Get()) manager->HandleSlash(data);
}

void PlayableSlashSystem::UpdateMasterLine() {
    engine::LineRenderer* line = lineRenderer.Get();
    if (!line) return;
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera || !currentScreenPoint || !keepScreenPoint) {
        line->SetEnabled(false);
        return;
    }
    const Vector3 points[2] = {ScreenDepthPoint(*camera, *currentScreenPoint),
                               ScreenDepthPoint(*camera, *keepScreenPoint)};
    const float width = LineWidthOf(engine::Vec3::Distance(points[0], points[1]));
    line->SetPositions(points, 2);
    line->startWidth = width;
    line->endWidth = width;
    line->SetEnabled(true);
}
