// Frames each level's content (its props and figures) in the middle of the screen: at every level
// start and screen change it slides the camera rig along the camera's own up axis and zooms the
// lens, so that the content's box fills the width and sits just above the bottom edge. The strokes
// keep working: the drag length is read through the unzoomed lens, and sweeps are read on a plane
// at the content's near edge (see SweepDepth), whose strip for the lowest sweeps stays on screen.
// Sits on the camera rig, next to the safe area, whose offset of the camera it keeps.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/core/Math.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {
template <class T>
class TypeBuilder;
class Camera;
class GameObject;
} // namespace engine

class CameraFraming : public engine::Component {
public:
    // Where the content's box goes on the screen, in fractions of the screen.
    struct Frame {
        // Height of the content's lowest projected corner above the bottom edge.
        float bottom = 0.12f;
        // The content shorter than the frame is lifted toward the frame's middle, its lowest
        // corner up to this height (the band under it stays small).
        float highestBottom = 0.12f;
        // The lowest the stroke space may reach (the finger needs a margin from the edge).
        float strokeBottom = 0.12f;
        // Height under which the whole box stays (the top UI band and the markers lie above).
        float top = 0.80f;
        // Gap left beside the box on each side, of the width.
        float side = 0.03f;
    };
    struct Fitted {
        // How far the camera moves along its up axis (world units).
        float lift = 0.0f;
        // Focal length over the unframed one, at least 1.
        float zoom = 1.0f;
    };

    // The lift and zoom that frame `content` and `strokeSpace` as `frame` says (the content on the
    // bottom, or lifted toward the middle when it is short), for a camera at
    // `position` turned by `rotation` with this unzoomed vertical field of view (degrees) and
    // aspect; the zoom lies between `minZoom` and `maxZoom`. None when even the widest lens cannot
    // hold the box between the frame's sides, or the box reaches behind the camera.
    // The middle lifted is that of `shown` (what is really there, inside the content's box) when
    // given, else the content's. The lift stops where the lowest of `surface` (points on what is
    // really there) reaches the highest bottom; without them, where the content's box does.
    static std::optional<Fitted> Fit(const engine::Bounds& content, const engine::Bounds& strokeSpace,
                                     const engine::Vector3& position, const engine::Quaternion& rotation,
                                     float verticalFOV, float aspect, const Frame& frame, float maxZoom,
                                     float minZoom = 1.0f, const std::optional<engine::Bounds>& shown = {},
                                     const std::vector<engine::Vector3>& surface = {});
    // The world box of every renderer under the level's content roots, with room for the target
    // markers on top, grown to at least the smallest framed size (up and back from its floor and
    // front; across first on the side nearer the line at `across`, then evenly); none when the
    // level shows no content. The camera does not pan: a box grown away from its line would hold
    // the zoom back for room where nothing is.
    std::optional<engine::Bounds> ContentBounds(const engine::GameObject& level,
                                                std::optional<float> across = {}) const;
    // The same box as it is, with the markers' room but not grown to the smallest framed size.
    std::optional<engine::Bounds> ShownBounds(const engine::GameObject& level) const;
    // Points on the content's surface: its meshes' vertices, and the box corners of renderers
    // without a mesh. A ball's box reaches lower on the screen than the ball itself.
    std::vector<engine::Vector3> SurfacePoints(const engine::GameObject& level) const;
    // Frames the given level now (the running level is framed on its own each frame it changes).
    void FrameLevel(const engine::GameObject& level);
    float Zoom() const { return zoom; }
    // The zoom of the framing on the rig that carries `camera`; 1 without one.
    static float ZoomOf(const engine::Camera* camera);
    // Depth of the plane on which sweeps are read: `sweepInset` behind the framed content's near
    // edge (never in front of z = 0), and 0 while the view is unframed.
    float SweepDepth() const { return sweepDepth; }
    // The sweep depth of the framing on the rig that carries `camera`; 0 without one.
    static float SweepDepthOf(const engine::Camera* camera);
    // The strip kept on screen for the strokes: the stroke space at the sweep depth.
    engine::Bounds StrokeSpace() const;

    void Awake() override;
    void LateUpdate() override;

    static void Reflect(engine::TypeBuilder<CameraFraming>& t);

    engine::Handle<engine::Camera> targetCamera;
    // Children of the level root whose renderers are its content.
    std::vector<std::string> contentRoots{"Props", "Characters"};
    // The frame, as in Frame.
    float bottom = 0.12f;
    float highestBottom = 0.12f;
    float strokeBottom = 0.12f;
    float top = 0.80f;
    float side = 0.03f;
    // Height kept clear at the top of a 1080 x 1920 screen (the HUD and the markers above the
    // targets), scaled as the canvas scales the HUD; it lowers `top` where the HUD takes more.
    float uiBand = 270.0f;
    // The chain swings close to the camera; more zoom would let it fill the screen. A camera the
    // safe area moved back may zoom as much more as it is farther.
    float maxZoom = 1.3f;
    // A portrait screen shows the chain narrower, and its content would sit small in the middle:
    // it may zoom this much.
    float portraitMaxZoom = 1.3f;
    // A level wider than the view is shown through a wider lens, down to this zoom.
    float minZoom = 0.8f;
    // A level with little in it is framed as if it were this big (world units), so a lone crate
    // is not filmed from up close.
    engine::Vector3 minimumSize{8.0f, 1.0f, 4.0f};
    // Kept above the content's top for the markers that float over the targets (world units).
    float markerRoom = 1.5f;
    // Always framed with the content: where the strokes are drawn, its depth measured from the
    // sweep depth. A sweep's height is where the release's ray crosses the sweep plane, 1.5 or more
    // below the ground for the lowest, so that strip stays on the screen for a finger to reach.
    engine::Vector3 strokeSpaceMin{-4.0f, -2.0f, 0.0f};
    engine::Vector3 strokeSpaceMax{4.0f, 0.0f, 0.0f};
    // How far behind the content's near edge sweeps are read. Along the camera's 3 : 4 slope the
    // row of the lowest sweep (1.5 below the ground on that plane) is then the row of the
    // content's front edge, so no floor before the content need be on screen for it.
    float sweepInset = 2.0f;

private:
    // The rig's position and the camera's focal length as the scene set them.
    engine::Vector3 unframedPosition{0.0f};
    float unframedFocalLength = 0.0f;
    float zoom = 1.0f;
    float sweepDepth = 0.0f;
    // The level and screen last framed; a change of either frames again.
    engine::Handle<engine::GameObject> framedLevel;
    int framedWidth = 0;
    int framedHeight = 0;
};
