// The playable's gesture recogniser: projects the finger onto the ground, draws the drag line
// while the finger is down and, on release, hands the stroke straight to its slash manager. The
// playable level feeds it the touch state every frame.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <optional>

namespace engine {
class LineRenderer;
template <class T>
class TypeBuilder;
} // namespace engine

class PlayableSlashManager;

class PlayableSlashSystem : public engine::Component {
public:
    static constexpr float LINE_WIDTH_PER_LENGTH = 0.08f;
    static constexpr float LINE_MAX_WIDTH = 0.32f;

    bool IsTouchStartFrame() const { return isTouchStartFrame; }
    void SetIsTouchStartFrame(bool value) { isTouchStartFrame = value; }
    bool IsTouchEndFrame() const { return isTouchEndFrame; }
    void SetIsTouchEndFrame(bool value) { isTouchEndFrame = value; }
    const engine::Vector3& CurrentMousePosition() const { return currentMousePosition; }
    void SetCurrentMousePosition(const engine::Vector3& value) { currentMousePosition = value; }
    void Clear();
    bool HasPress() const { return keepPoint.has_value(); }
    // The drag line's width for a drag of this length at the measuring depth.
    static float LineWidthOf(float length);

    engine::Vector3 downSlashBaseLine{0, 0, 0};
    engine::Vector3 upSlashBaseLine{0, 0, 0};
    engine::Vector3 sweepBaseLine{0, 0, 0};
    engine::Handle<engine::LineRenderer> lineRenderer;
    engine::Handle<PlayableSlashManager> slashManager;

    static void Reflect(engine::TypeBuilder<PlayableSlashSystem>& t);

    void Update() override;

private:
    void UpdateRaycastHit();
    void UpdateAction();
    void HandleTouchEnd();
    void UpdateMasterLine();
    float CalcDragRatio() const;

    bool isTouchStartFrame = false;
    bool isTouchEndFrame = false;
    engine::Vector3 currentMousePosition{0, 0, 0};
    // The finger's ground point this frame, and the one at the press.
    std::optional<engine::Vector3> currentPoint;
    std::optional<engine::Vector3> keepPoint;
    std::optional<engine::Vector3> currentScreenPoint;
    std::optional<engine::Vector3> keepScreenPoint;
    // Height of the sweep origin above sweepBaseLine.
    float height = 0;
};
