// Turns the player's press, drag and release into one slash: projects the finger onto the ground,
// draws the drag line while the finger is down and, on release, emits a SlashData through OnSlash.
// The game level feeds it the touch state every frame; the slash manager listens to OnSlash.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/core/Math.h"
#include "engine/data/Event.h"
#include "slash/SlashData.h"

#include <optional>

namespace engine {
class Camera;
class LineRenderer;
template <class T>
class TypeBuilder;
} // namespace engine

class SlashSystem : public engine::Component {
public:
    // Ground projection of the finger: a projectile along the camera ray, so a finger above the
    // horizon still lands on the ground far away.
    static constexpr float HIT_SPEED = 50.0f;
    static constexpr float HIT_GRAVITY = 19.62f;
    // Drags shorter than this on the ground are taps.
    static constexpr float MIN_SLASH_DISTANCE = 0.1f;
    // Distance in front of the camera at which drag length and the drag line are measured.
    static constexpr float SCREEN_DEPTH = 5.0f;
    static constexpr float MIN_DRAG = 0.1f;
    static constexpr float MAX_DRAG = 3.5f;

    bool IsTouchStartFrame() const { return isTouchStartFrame; }
    void SetIsTouchStartFrame(bool value) { isTouchStartFrame = value; }
    bool IsTouchEndFrame() const { return isTouchEndFrame; }
    void SetIsTouchEndFrame(bool value) { isTouchEndFrame = value; }
    // Screen pixels, z 0.
    const engine::Vector3& CurrentMousePosition() const { return currentMousePosition; }
    void SetCurrentMousePosition(const engine::Vector3& value) { currentMousePosition = value; }
    engine::Event<SlashData>& OnSlash() { return onSlash; }
    // No drag in progress: forgets the press and the finger.
    void Clear();
    bool HasPress() const { return keepPoint.has_value(); }

    // Where a projectile launched along the ray at `speed` under `gravity` comes back to y = 0;
    // none when it never does (a ray from below the ground).
    static std::optional<engine::Vector3> CalcBallisticHitPoint(const engine::Ray& ray, float speed,
                                                                float gravity);
    static std::optional<engine::Vector3> CalcBallisticHitPoint(const engine::Camera& camera,
                                                                const engine::Vector3& screenPosition,
                                                                float speed, float gravity);
    // The camera ray's crossing of the plane z = 0; zero when it runs parallel or behind the camera.
    static engine::Vector3 CalcZZeroWorldPosition(const engine::Camera& camera,
                                                  const engine::Vector3& screenPosition);
    // The same crossing for the plane z = `depth` (the point keeps that depth); zero as above.
    static engine::Vector3 CalcDepthPlanePosition(const engine::Camera& camera,
                                                  const engine::Vector3& screenPosition, float depth);
    // Depth of the plane on which the release's ray sets a sweep's height: z = 0, unless the
    // camera's framing moved the view onto the level's content, whose near edge it then reads on
    // (so the strip for the lowest sweeps sits just in front of the content, not 2 to 3 units of
    // floor before it). Unframed, sweeps behave exactly as on the plane z = 0.
    static float SweepPlaneDepth(const engine::Camera& camera);
    // The point on the line through a toward b at depth base.z, moved by base.x and base.y.
    static engine::Vector3 CalcPosition(const engine::Vector3& a, const engine::Vector3& b,
                                        const engine::Vector3& basePoint);
    // Clamped on-screen drag length, as a ratio of the longest drag that counts.
    static float DragRatioOf(float worldDistance);
    // Release recognition for a press at ground point `press` and a release at `release`; false
    // for a tap. The bases and the sweep height are the system's settings at that moment.
    static bool Recognize(const engine::Vector3& press, const engine::Vector3& release,
                          const engine::Vector3& downSlashBase, const engine::Vector3& upSlashBase,
                          const engine::Vector3& sweepBase, float height, float dragRatio, SlashData& out);

    float CalcDragRatio() const;
    // The down-slash base with its depth scaled by how deep the press was: twice the base depth
    // for presses at the front, the base depth for presses 20 units deep.
    engine::Vector3 CalcDownSlashLine() const;
    static engine::Vector3 CalcDownSlashLine(const engine::Vector3& downSlashBase, float pressZ);

    engine::Vector3 downSlashBaseLine{0, 0, 0};
    engine::Vector3 upSlashBaseLine{0, 0, 0};
    engine::Vector3 sweepBaseLine{0, 0, 0};
    // The drag line; optional.
    engine::Handle<engine::LineRenderer> lineRenderer;
    engine::Event<SlashData> onSlash;

    static void Reflect(engine::TypeBuilder<SlashSystem>& t);

    void Update() override;

private:
    void UpdateRaycastHit();
    void UpdateAction();
    void HandleTouchEnd();
    void UpdateMasterLine();

    bool isTouchStartFrame = false;
    bool isTouchEndFrame = false;
    engine::Vector3 currentMousePosition{0, 0, 0};
    // The finger's ground point this frame.
    std::optional<engine::Vector3> currentPoint;
    // The ground point at the press.
    std::optional<engine::Vector3> keepPoint;
    std::optional<engine::Vector3> currentScreenPoint;
    std::optional<engine::Vector3> keepScreenPoint;
    // Height of the sweep origin above sweepBaseLine.
    float height = 0;
};
