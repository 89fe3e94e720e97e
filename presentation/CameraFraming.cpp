#include "presentation/CameraFraming.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"
#include "framework/LevelContracts.h"
#include "framework/MainSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace engine;

namespace {

// Corners nearer than this to the camera (along its axis) would fill the lens: too close.
constexpr float MIN_CORNER_DEPTH = 1.0f;
// Steps of the search for the zoom.
constexpr int SEARCH_STEPS = 30;

std::array<Vector3, 8> CornersOf(const Bounds& b) {
    const Vector3 lo = b.Min();
    const Vector3 hi = b.Max();
    std::array<Vector3, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[static_cast<size_t>(i)] =
            Vector3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    return corners;
}

} // namespace

std::optional<CameraFraming::Fitted> CameraFraming::Fit(const Bounds& content, const Bounds& strokeSpace,
                                                        const Vector3& position, const Quaternion& rotation,
                                                        float verticalFOV, float aspect, const Frame& frame,
                                                        float maxZoom, float minZoom,
                                                        const std::optional<Bounds>& shown,
                                                        const std::vector<Vector3>& surface) {
    if (verticalFOV <= 0.0f || aspect <= 0.0f || frame.top <= frame.bottom || frame.side >= 0.5f)
        return std::nullopt;
    const Vector3 forward = rotation * Vector3(0, 0, 1);
    const Vector3 up = rotation * Vector3(0, 1, 0);
    const Vector3 right = rotation * Vector3(1, 0, 0);
    const float tanV = std::tan(verticalFOV * 0.5f * Mathf::DEG2RAD);
    const float tanH = tanV * aspect;
    // The frame in the camera's normalised view coordinates, -1 to 1.
    const float highest = 2.0f * frame.top - 1.0f;
    const float widest = 1.0f - 2.0f * frame.side;

    // Per corner: its depth, its height and side offset over the depth (unzoomed, unlifted), and
    // the lowest it may go. A lift along up keeps every depth and side offset.
    struct Corner {
        float depth, height, across, lowest;
    };
    std::array<Corner, 16> corners;
    const std::array<Vector3, 8> contentPoints = CornersOf(content);
    const std::array<Vector3, 8> strokePoints = CornersOf(strokeSpace);
    for (size_t i = 0; i < corners.size(); ++i) {
        const bool stroke = i >= 8;
        const Vector3 d = (stroke ? strokePoints[i - 8] : contentPoints[i]) - position;
        const float depth = Vec3::Dot(d, forward);
        if (depth < MIN_CORNER_DEPTH) return std::nullopt;
        corners[i] = {depth, Vec3::Dot(d, up), Vec3::Dot(d, right),
                      2.0f * (stroke ? frame.strokeBottom : frame.bottom) - 1.0f};
    }
    // Depth and height of the shown box's corners, whose middle is lifted.
    std::array<std::pair<float, float>, 8> shownCorners;
    const std::array<Vector3, 8> shownPoints = CornersOf(shown ? *shown : content);
    for (size_t i = 0; i < shownCorners.size(); ++i) {
        const Vector3 d = shownPoints[i] - position;
        const float depth = Vec3::Dot(d, forward);
        if (depth < MIN_CORNER_DEPTH) return std::nullopt;
        shownCorners[i] = {depth, Vec3::Dot(d, up)};
    }

    // At this zoom: the lift that puts the lowest corner on the frame's bottom, if the box then
    // fits under the top and between the sides.
    auto liftAt = [&](float zoom) -> std::optional<float> {
        float lift = HUGE_VALF;
        for (const Corner& c : corners) {
            if (zoom * std::fabs(c.across) / (c.depth * tanH) > widest) return std::nullopt;
            // Each corner's own lift to the bottom edge; the smallest keeps all on or above it.
            lift = std::min(lift, c.height - c.lowest * c.depth * tanV / zoom);
        }
        for (const Corner& c : corners)
            if (zoom * (c.height - lift) / (c.depth * tanV) > highest + 1e-4f) return std::nullopt;
        return lift;
    };

    // Depth and height of the surface points, or of the content's corners without them.
    std::vector<std::pair<float, float>> lowPoints;
    if (surface.empty()) {
        for (size_t i = 0; i < 8; ++i) lowPoints.emplace_back(corners[i].depth, corners[i].height);
    } else {
        lowPoints.reserve(surface.size());
        for (const Vector3& p : surface) {
            const Vector3 d = p - position;
            const float depth = Vec3::Dot(d, forward);
            if (depth < MIN_CORNER_DEPTH) return std::nullopt;
            lowPoints.emplace_back(depth, Vec3::Dot(d, up));
        }
    }

    // A smaller lift raises everything on the screen. The content's middle goes up toward the
    // frame's middle, while its lowest point stays under the highest bottom and all under the top.
    auto centred = [&](float zoom, float lift) {
        const float middle = 0.5f * (highest - 1.0f);
        const float highestBottom = 2.0f * std::max(frame.highestBottom, frame.bottom) - 1.0f;
        float floor = -HUGE_VALF;
        float bottomFloor = HUGE_VALF;
        for (const Corner& c : corners) floor = std::max(floor, c.height - highest * c.depth * tanV / zoom);
        for (const auto& [depth, height] : lowPoints)
            bottomFloor = std::min(bottomFloor, height - highestBottom * depth * tanV / zoom);
        floor = std::min(std::max(floor, bottomFloor), lift);
        auto middleAt = [&](float l) {
            float lo = HUGE_VALF, hi = -HUGE_VALF;
            for (const auto& [depth, height] : shownCorners) {
                const float y = zoom * (height - l) / (depth * tanV);
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
            return 0.5f * (lo + hi);
        };
        if (middleAt(lift) >= middle) return lift;
        if (middleAt(floor) <= middle) return floor;
        float below = floor, above = lift;
        for (int i = 0; i < SEARCH_STEPS; ++i) {
            const float mid = 0.5f * (below + above);
            if (middleAt(mid) >= middle)
                below = mid;
            else
                above = mid;
        }
        return below;
    };

    // Less zoom always fits once more does: the most zoom that fits fills the frame most.
    if (!liftAt(minZoom)) return std::nullopt;
    float fits = minZoom;
    float fails = std::max(maxZoom, minZoom);
    if (liftAt(fails)) return Fitted{centred(fails, *liftAt(fails)), fails};
    for (int i = 0; i < SEARCH_STEPS; ++i) {
        const float mid = 0.5f * (fits + fails);
        if (liftAt(mid))
            fits = mid;
        else
            fails = mid;
    }
    return Fitted{centred(fits, *liftAt(fits)), fits};
}

namespace {

// Every enabled renderer under the level's active content roots.
template <class Visit>
void ForEachShownRenderer(const GameObject& level, const std::vector<std::string>& contentRoots,
                          Visit visit) {
    std::vector<Renderer*> renderers;
    for (const std::string& name : contentRoots) {
        Transform* root = level.transform()->Find(name);
        if (!root || !root->gameObject()->ActiveInHierarchy()) continue;
        renderers.clear();
        root->gameObject()->GetComponentsInChildren(renderers);
        for (const Renderer* renderer : renderers)
            if (renderer->Enabled()) visit(*renderer);
    }
}

} // namespace

std::optional<Bounds> CameraFraming::ShownBounds(const GameObject& level) const {
    std::optional<Bounds> box;
    ForEachShownRenderer(level, contentRoots, [&](const Renderer& renderer) {
        if (box)
            box->Encapsulate(renderer.bounds());
        else
            box = renderer.bounds();
    });
    if (!box) return std::nullopt;
    Vector3 hi = box->Max();
    hi.y += markerRoom;
    return Bounds::FromMinMax(box->Min(), hi);
}

std::vector<Vector3> CameraFraming::SurfacePoints(const GameObject& level) const {
    std::vector<Vector3> points;
    ForEachShownRenderer(level, contentRoots, [&](const Renderer& renderer) {
        const MeshFilter* filter = renderer.GetComponent<MeshFilter>();
        const Mesh* mesh = filter ? filter->sharedMesh().get() : nullptr;
        if (mesh && mesh->vertexCount() > 0) {
            const Transform* t = renderer.transform();
            for (const Vector3& v : mesh->vertices()) points.push_back(t->TransformPoint(v));
        } else {
            for (const Vector3& corner : CornersOf(renderer.bounds())) points.push_back(corner);
        }
    });
    return points;
}

std::optional<Bounds> CameraFraming::ContentBounds(const GameObject& level,
                                                   std::optional<float> across) const {
    const std::optional<Bounds> box = ShownBounds(level);
    if (!box) return std::nullopt;
    Vector3 lo = box->Min();
    Vector3 hi = box->Max();
    // Grown to the smallest framed size across, but up and back from its floor and front, so that
    // what is there still rests on the frame's bottom.
    float wider = std::max(minimumSize.x - (hi.x - lo.x), 0.0f);
    if (across) {
        // The side nearer the line first, until both reach as far from it.
        const float toLow = *across - lo.x;
        const float toHigh = hi.x - *across;
        const float evened = std::min(wider, std::fabs(toLow - toHigh));
        if (toLow > toHigh)
            hi.x += evened;
        else
            lo.x -= evened;
        wider -= evened;
    }
    lo.x -= wider * 0.5f;
    hi.x += wider * 0.5f;
    hi.y = std::max(hi.y, lo.y + minimumSize.y);
    hi.z = std::max(hi.z, lo.z + minimumSize.z);
    return Bounds::FromMinMax(lo, hi);
}

float CameraFraming::ZoomOf(const Camera* camera) {
    const Transform* rig = camera ? camera->transform()->Parent() : nullptr;
    const CameraFraming* framing = rig ? rig->GetComponent<CameraFraming>() : nullptr;
    return framing ? framing->Zoom() : 1.0f;
}

float CameraFraming::SweepDepthOf(const Camera* camera) {
    const Transform* rig = camera ? camera->transform()->Parent() : nullptr;
    const CameraFraming* framing = rig ? rig->GetComponent<CameraFraming>() : nullptr;
    return framing ? framing->SweepDepth() : 0.0f;
}

Bounds CameraFraming::StrokeSpace() const {
    const Vector3 depth(0.0f, 0.0f, sweepDepth);
    return Bounds::FromMinMax(strokeSpaceMin + depth, strokeSpaceMax + depth);
}

void CameraFraming::Awake() {
    unframedPosition = transform()->Position();
    if (const Camera* camera = targetCamera.Get()) unframedFocalLength = camera->focalLength;
}

void CameraFraming::FrameLevel(const GameObject& level) {
    Camera* camera = targetCamera.Get();
    if (!camera) return;
    // Fitted from the unframed pose and lens, so that framing again does not drift; a level
    // without content is shown from there.
    const bool zooms = camera->usePhysicalProperties && unframedFocalLength > 0.0f;
    if (zooms) camera->focalLength = unframedFocalLength;
    transform()->SetPosition(unframedPosition);
    zoom = 1.0f;
    sweepDepth = 0.0f;
    // The rig looks along z: its line across is the camera's x.
    const std::optional<Bounds> content = ContentBounds(level, camera->transform()->Position().x);
    if (!content) return;
    const std::optional<Bounds> shown = ShownBounds(level);
    // Sweeps are read at the content: the floor before it need not be on screen. In front of
    // z = 0 the plane would read heights for a place behind the sweep's own start.
    const float depth = std::max(content->Min().z, 0.0f) + sweepInset;
    const Vector3 atDepth(0.0f, 0.0f, depth);
    const Transform* cameraTransform = camera->transform();
    // The zoom cap holds for the chain as seen from the rig; a camera the safe area moved back
    // (wide screens) sees it that much smaller and may zoom that much more.
    const Vector3 forward = cameraTransform->Rotation() * Vector3(0, 0, 1);
    const float fromRig = Vec3::Dot(content->center - transform()->Position(), forward);
    const float fromCamera = Vec3::Dot(content->center - cameraTransform->Position(), forward);
    const float cap = camera->aspect() < 1.0f ? std::max(portraitMaxZoom, maxZoom) : maxZoom;
    const float zoomCap = cap * (fromRig > 0.0f ? std::max(fromCamera / fromRig, 1.0f) : 1.0f);
    // The canvas scales halfway between the width's and the height's ratio to its reference.
    const float w = static_cast<float>(camera->pixelWidth());
    const float h = static_cast<float>(camera->pixelHeight());
    const float uiScale = std::sqrt((w / 1080.0f) * (h / 1920.0f));
    const float below = h > 0.0f ? std::min(top, 1.0f - uiBand * uiScale / h) : top;
    const std::optional<Fitted> fitted =
        Fit(*content, Bounds::FromMinMax(strokeSpaceMin + atDepth, strokeSpaceMax + atDepth),
            cameraTransform->Position(), cameraTransform->Rotation(), camera->fieldOfView(), camera->aspect(),
            Frame{bottom, highestBottom, strokeBottom, below, side}, zooms ? zoomCap : 1.0f,
            zooms ? std::min(minZoom, 1.0f) : 1.0f, shown, SurfacePoints(level));
    if (!fitted) return;
    transform()->SetPosition(unframedPosition + cameraTransform->Rotation() * Vector3(0, fitted->lift, 0));
    sweepDepth = depth;
    if (zooms) {
        zoom = fitted->zoom;
        camera->focalLength = unframedFocalLength * zoom;
    }
}

void CameraFraming::LateUpdate() {
    Camera* camera = targetCamera.Get();
    const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    const Corvane::ILevel* level = main ? main->CurrentLevel() : nullptr;
    GameObject* levelObject = level ? level->sceneObject() : nullptr;
    if (!camera || !levelObject) return;
    const int width = camera->pixelWidth();
    const int height = camera->pixelHeight();
    if (width <= 0 || height <= 0) return;
    if (framedLevel.Get() == levelObject && width == framedWidth && height == framedHeight) return;
    framedLevel.Reset(levelObject);
    framedWidth = width;
    framedHeight = height;
    FrameLevel(*levelObject);
}

void CameraFraming::Reflect(TypeBuilder<CameraFraming>& t) {
    t.Field("targetCamera", &CameraFraming::targetCamera)
        .Field("contentRoots", &CameraFraming::contentRoots)
        .Field("bottom", &CameraFraming::bottom)
        .Field("highestBottom", &CameraFraming::highestBottom)
        .Field("strokeBottom", &CameraFraming::strokeBottom)
        .Field("top", &CameraFraming::top)
        .Field("side", &CameraFraming::side)
        .Field("uiBand", &CameraFraming::uiBand)
        .Field("maxZoom", &CameraFraming::maxZoom)
        .Field("portraitMaxZoom", &CameraFraming::portraitMaxZoom)
        .Field("minZoom", &CameraFraming::minZoom)
        .Field("minimumSize", &CameraFraming::minimumSize)
        .Field("markerRoom", &CameraFraming::markerRoom)
        .Field("strokeSpaceMin", &CameraFraming::strokeSpaceMin)
        .Field("strokeSpaceMax", &CameraFraming::strokeSpaceMax)
        .Field("sweepInset", &CameraFraming::sweepInset);
}
