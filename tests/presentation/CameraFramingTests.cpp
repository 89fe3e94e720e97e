#include "presentation/CameraFraming.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

using namespace engine;

namespace {

// The game's rig: 12 up, 14 back, looking down at 36.87 degrees through a 36 mm wide sensor.
const Vector3 RIG_POSITION(0.0f, 12.0f, -14.0f);
const Vector3 RIG_ANGLES(36.87f, 0.0f, 0.0f);
constexpr float FOCAL_LENGTH = 55.4256f;
constexpr float EPS = 2e-3f;

struct Rig {
    Scene scene;
    GameObject* rig = GameObject::Create("rig");
    Camera* camera = nullptr;

    Rig(int width, int height) {
        Time::Reset();
        rig->transform()->SetPosition(RIG_POSITION);
        rig->transform()->SetRotation(Quat::Euler(RIG_ANGLES));
        camera = GameObject::Create("camera", rig->transform())->AddComponent<Camera>();
        camera->usePhysicalProperties = true;
        camera->sensorSize = Vector2(36.0f, 24.0f);
        camera->focalLength = FOCAL_LENGTH;
        camera->SetPixelSize(width, height);
    }
};

// The box's corners as the camera shows them: lowest and highest viewport height, widest offset
// from the middle (0 to 0.5 each side).
struct Seen {
    float lowest = 2, highest = -2, widest = 0;
};
Seen SeenBy(const Camera& camera, const Bounds& box) {
    Seen seen;
    const Vector3 lo = box.Min(), hi = box.Max();
    for (int i = 0; i < 8; ++i) {
        const Vector3 p((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        const Vector3 v = camera.WorldToViewportPoint(p);
        seen.lowest = std::min(seen.lowest, v.y);
        seen.highest = std::max(seen.highest, v.y);
        seen.widest = std::max(seen.widest, std::abs(v.x - 0.5f));
    }
    return seen;
}

// The fitted lift and zoom, applied to the rig, put the content on the frame's bottom, keep it
// and the stroke space inside the frame, and fill the frame: the box meets a side or the top
// unless the zoom is at its cap. Checked through the camera's own projection.
TEST(CameraFramingTest, Fit_PutsTheContentOnTheBottom_InsideTheFrame_AndFillsIt) {
    struct Row {
        const char* name;
        int width, height;
        Bounds content;
        float maxZoom;
        // The camera's distance behind the rig, as the safe area sets it for that screen.
        float back = 0.0f;
        float minZoom = 1.0f;
    };
    const Bounds field = Bounds::FromMinMax(Vector3(-4, 0, 2), Vector3(4, 2, 8));
    const Bounds lone = Bounds::FromMinMax(Vector3(-1, 0, 3), Vector3(1, 2, 5));
    const Bounds deep = Bounds::FromMinMax(Vector3(-4, 0, 1), Vector3(4, 3, 16));
    // A cannon off to the side at the front: wider than the unzoomed view there.
    const Bounds wide = Bounds::FromMinMax(Vector3(-3.1f, 0, -2.5f), Vector3(4.9f, 1.6f, 5.4f));
    const Bounds stroke = Bounds::FromMinMax(Vector3(0, -1.6f, 0), Vector3(0, 0, 0));
    const CameraFraming::Frame frame;
    for (const Row& row :
         {Row{"field 9:16", 540, 960, field, 1.6f}, Row{"field 9:21", 540, 1260, field, 1.6f},
          Row{"field 16:9", 960, 540, field, 1.6f, 43.2f}, Row{"lone crate, capped", 540, 960, lone, 1.6f},
          Row{"lone crate, free", 540, 960, lone, 10.0f}, Row{"deep 9:16", 540, 960, deep, 1.6f},
          Row{"wider than the unzoomed view", 540, 960, wide, 1.6f, 0.0f, 0.8f}}) {
        SCOPED_TRACE(row.name);
        Rig rig(row.width, row.height);
        rig.camera->transform()->SetLocalPosition(Vector3(0, 0, -row.back));
        const Transform* view = rig.camera->transform();
        const auto fitted = CameraFraming::Fit(row.content, stroke, view->Position(), view->Rotation(),
                                               rig.camera->fieldOfView(), rig.camera->aspect(), frame,
                                               row.maxZoom, row.minZoom);
        ASSERT_TRUE(fitted.has_value());
        EXPECT_GE(fitted->zoom, row.minZoom);
        if (row.minZoom < 1.0f) {
            EXPECT_LT(fitted->zoom, 1.0f) << "a wider lens";
        }
        EXPECT_LE(fitted->zoom, row.maxZoom + EPS);
        rig.rig->transform()->SetPosition(RIG_POSITION + view->Rotation() * Vector3(0, fitted->lift, 0));
        rig.camera->focalLength = FOCAL_LENGTH * fitted->zoom;

        const Seen content = SeenBy(*rig.camera, row.content);
        const Seen strokes = SeenBy(*rig.camera, stroke);
        // Whichever reaches its own floor first sets the lift; neither goes below its floor.
        EXPECT_GE(content.lowest, frame.bottom - EPS);
        EXPECT_GE(strokes.lowest, frame.strokeBottom - EPS);
        EXPECT_TRUE(std::abs(content.lowest - frame.bottom) < EPS ||
                    std::abs(strokes.lowest - frame.strokeBottom) < EPS);
        for (const Seen& s : {content, strokes}) {
            EXPECT_LE(s.highest, frame.top + EPS);
            EXPECT_LE(s.widest, 0.5f - frame.side + EPS);
        }
        const bool filled = std::abs(content.widest - (0.5f - frame.side)) < EPS ||
                            std::abs(content.highest - frame.top) < EPS || fitted->zoom > row.maxZoom - EPS;
        EXPECT_TRUE(filled) << "zoom " << fitted->zoom << ", widest " << content.widest << ", highest "
                            << content.highest;
    }
}

// Content shorter than the frame is lifted toward the frame's middle, no higher than the highest
// bottom lets its lowest corner go; content that already reaches past the middle stays on the
// bottom. The zoom is the one the plain fit finds.
TEST(CameraFramingTest, Fit_LiftsShortContentTowardTheMiddle_UpToTheHighestBottom) {
    struct Row {
        const char* name;
        Bounds content;
        float highestBottom;
        // Where the content's lowest corner ends: on the bottom, on the highest bottom, or
        // between (its middle then on the frame's middle).
        enum { Bottom, HighestBottom, Middle } ends;
    };
    const Bounds flat = Bounds::FromMinMax(Vector3(-4, 0, 2), Vector3(4, 1, 3));
    const Bounds tall = Bounds::FromMinMax(Vector3(-4, 0, 2), Vector3(4, 8, 14));
    // Inside the content, so the content alone sets the lift.
    const Bounds stroke = Bounds::FromMinMax(Vector3(0, 0.2f, 2.5f), Vector3(0, 0.4f, 2.5f));
    for (const Row& row :
         {Row{"flat, no room", flat, 0.12f, Row::Bottom},
          Row{"flat, some room", flat, 0.16f, Row::HighestBottom},
          Row{"flat, room to centre", flat, 0.6f, Row::Middle}, Row{"tall", tall, 0.3f, Row::Bottom}}) {
        SCOPED_TRACE(row.name);
        CameraFraming::Frame frame;
        frame.highestBottom = row.highestBottom;
        Rig rig(540, 960);
        const Transform* view = rig.camera->transform();
        const auto fit = [&](const CameraFraming::Frame& f) {
            return CameraFraming::Fit(row.content, stroke, view->Position(), view->Rotation(),
                                      rig.camera->fieldOfView(), rig.camera->aspect(), f, 1.45f);
        };
        const auto plain = fit(CameraFraming::Frame{});
        const auto fitted = fit(frame);
        ASSERT_TRUE(plain && fitted);
        EXPECT_NEAR(fitted->zoom, plain->zoom, 1e-4f);
        rig.rig->transform()->SetPosition(RIG_POSITION + view->Rotation() * Vector3(0, fitted->lift, 0));
        rig.camera->focalLength = FOCAL_LENGTH * fitted->zoom;
        const Seen content = SeenBy(*rig.camera, row.content);
        EXPECT_LE(content.highest, frame.top + EPS);
        EXPECT_LE(content.lowest, frame.highestBottom + EPS);
        EXPECT_GE(SeenBy(*rig.camera, stroke).lowest, frame.strokeBottom - EPS);
        const float middle = 0.5f * (content.lowest + content.highest);
        switch (row.ends) {
        case Row::Bottom:
            EXPECT_NEAR(content.lowest, frame.bottom, EPS);
            break;
        case Row::HighestBottom:
            EXPECT_NEAR(content.lowest, frame.highestBottom, EPS);
            EXPECT_LT(middle, 0.5f * frame.top);
            break;
        case Row::Middle:
            EXPECT_NEAR(middle, 0.5f * frame.top, EPS);
            break;
        }
    }
}

// A lift toward the middle stops where what is really there reaches the highest bottom: a ball's
// lowest point, not the corner of its box, which lies farther down the screen.
TEST(CameraFramingTest, FrameLevel_LiftStopsWhereTheContentsOwnLowestPointReachesTheHighestBottom) {
    Rig rig(540, 960);
    auto* framing = rig.rig->AddComponent<CameraFraming>();
    framing->targetCamera.Reset(rig.camera);
    framing->highestBottom = 0.25f;
    framing->Awake();
    GameObject* level = GameObject::Create("level");
    GameObject* props = GameObject::Create("Props", level->transform());
    GameObject* ball = GameObject::Create("Ball", props->transform());
    ball->transform()->SetPosition(Vector3(0, 0.5f, 4));
    ball->AddComponent<MeshFilter>()->SetMesh(Mesh::CreateSphere(0.5f));
    ball->AddComponent<MeshRenderer>();
    framing->FrameLevel(*level);

    float lowest = 2;
    for (const Vector3& v : ball->GetComponent<MeshFilter>()->sharedMesh()->vertices())
        lowest = std::min(lowest, rig.camera->WorldToViewportPoint(ball->transform()->TransformPoint(v)).y);
    EXPECT_NEAR(lowest, framing->highestBottom, EPS);
    EXPECT_LT(SeenBy(*rig.camera, *framing->ShownBounds(*level)).lowest, framing->highestBottom - 0.005f)
        << "the ball's box reaches lower";
}

// A portrait screen may zoom as far as its own cap; a landscape one keeps the common cap.
TEST(CameraFramingTest, FrameLevel_PortraitZoomsPastTheCommonCap) {
    for (const auto& [width, height, cap] : {std::tuple{540, 960, 1.5f}, std::tuple{960, 540, 1.3f}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Rig rig(width, height);
        auto* framing = rig.rig->AddComponent<CameraFraming>();
        framing->targetCamera.Reset(rig.camera);
        framing->maxZoom = 1.3f;
        framing->portraitMaxZoom = 1.5f;
        framing->minimumSize = Vector3(0.5f, 0.5f, 0.5f);
        framing->Awake();
        GameObject* level = GameObject::Create("level");
        GameObject* props = GameObject::Create("Props", level->transform());
        GameObject* crate = GameObject::Create("Crate", props->transform());
        crate->transform()->SetPosition(Vector3(0, 1, 4));
        crate->AddComponent<MeshFilter>()->SetMesh(Mesh::CreateCube());
        crate->AddComponent<MeshRenderer>();
        framing->FrameLevel(*level);
        EXPECT_NEAR(framing->Zoom(), cap, 1e-3f);
    }
}

// The camera does not pan: a small prop off to one side is grown to the smallest framed width
// toward the camera's line first, so it zooms as far as the same prop in the middle would; grown
// around its own middle, the empty side would reach past the view's edge and hold the zoom back.
TEST(CameraFramingTest, ContentBounds_GrowsTowardTheCameraLineFirst_SoAnOffCentrePropZoomsAsFar) {
    struct Row {
        const char* name;
        float x, width;
        // The grown box's sides across, with the line at 0.
        float lo, hi;
    };
    for (const Row& row :
         {Row{"in the middle", 0.0f, 1.0f, -3.0f, 3.0f}, Row{"off to the left", -2.5f, 1.0f, -3.0f, 3.0f},
          Row{"far right, all toward the line", 4.0f, 1.0f, -1.5f, 4.5f},
          Row{"straddling: evened, then split", 1.0f, 2.0f, -3.0f, 3.0f},
          Row{"wider than the size, untouched", -2.0f, 7.0f, -5.5f, 1.5f}}) {
        SCOPED_TRACE(row.name);
        Rig rig(540, 960);
        auto* framing = rig.rig->AddComponent<CameraFraming>();
        framing->targetCamera.Reset(rig.camera);
        framing->minimumSize = Vector3(6.0f, 1.0f, 4.0f);
        framing->portraitMaxZoom = 3.0f;
        framing->Awake();
        GameObject* level = GameObject::Create("level");
        GameObject* props = GameObject::Create("Props", level->transform());
        GameObject* crate = GameObject::Create("Crate", props->transform());
        crate->transform()->SetPosition(Vector3(row.x, 1, 4));
        crate->transform()->SetLocalScale(Vector3(row.width, 1, 1));
        crate->AddComponent<MeshFilter>()->SetMesh(Mesh::CreateCube());
        crate->AddComponent<MeshRenderer>();
        const auto box = framing->ContentBounds(*level, 0.0f);
        ASSERT_TRUE(box.has_value());
        EXPECT_NEAR(box->Min().x, row.lo, 1e-4f);
        EXPECT_NEAR(box->Max().x, row.hi, 1e-4f);
        EXPECT_NEAR(framing->ContentBounds(*level)->Size().x, std::max(row.width, 6.0f), 1e-4f)
            << "without a line, grown around its middle";

        if (row.x == -2.5f) {
            // The same prop in the middle, framed on a rig of its own.
            Rig middle(540, 960);
            auto* centred = middle.rig->AddComponent<CameraFraming>();
            centred->targetCamera.Reset(middle.camera);
            centred->minimumSize = framing->minimumSize;
            centred->portraitMaxZoom = framing->portraitMaxZoom;
            centred->Awake();
            GameObject* other = GameObject::Create("other");
            GameObject* otherProps = GameObject::Create("Props", other->transform());
            GameObject* otherCrate = GameObject::Create("Crate", otherProps->transform());
            otherCrate->transform()->SetPosition(Vector3(0, 1, 4));
            otherCrate->AddComponent<MeshFilter>()->SetMesh(Mesh::CreateCube());
            otherCrate->AddComponent<MeshRenderer>();
            centred->FrameLevel(*other);
            framing->FrameLevel(*level);
            EXPECT_LT(centred->Zoom(), framing->portraitMaxZoom - 0.1f)
                << "a width sets the zoom, not the cap";
            EXPECT_NEAR(framing->Zoom(), centred->Zoom(), 1e-3f);
        }
    }
}

TEST(CameraFramingTest, Fit_RefusesWhatNoFramingHolds) {
    Rig rig(540, 960);
    const Transform* view = rig.camera->transform();
    const Bounds stroke = Bounds::FromMinMax(Vector3(0, -1.6f, 0), Vector3(0, 0, 0));
    const Bounds field = Bounds::FromMinMax(Vector3(-4, 0, 2), Vector3(4, 2, 8));
    CameraFraming::Frame upsideDown;
    upsideDown.top = upsideDown.bottom;
    struct Row {
        const char* name;
        Bounds content;
        CameraFraming::Frame frame;
    };
    for (const Row& row :
         {Row{"wider than the unzoomed view", Bounds(Vector3(0, 1, 4), Vector3(60, 2, 4)), {}},
          Row{"behind the camera", Bounds(Vector3(0, 1, -20), Vector3(4, 2, 4)), {}},
          Row{"top not above bottom", field, upsideDown}}) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(CameraFraming::Fit(row.content, stroke, view->Position(), view->Rotation(),
                                        rig.camera->fieldOfView(), rig.camera->aspect(), row.frame, 1.6f)
                         .has_value());
    }
}

// A level is framed from the scene's pose each time, moving the rig along the camera's up axis
// only, so framing it again lands on the same pose; a lone prop is framed as the smallest size, and
// a level without content is shown from the scene's pose.
TEST(CameraFramingTest, FrameLevel_LiftsAlongUpFromTheScenePose_GrowsALoneProp_EmptyLevelUnframed) {
    Rig rig(540, 960);
    auto* framing = rig.rig->AddComponent<CameraFraming>();
    framing->targetCamera.Reset(rig.camera);
    framing->Awake();
    GameObject* level = GameObject::Create("level");
    GameObject* props = GameObject::Create("Props", level->transform());
    GameObject* crate = GameObject::Create("Crate", props->transform());
    crate->transform()->SetPosition(Vector3(0, 1, 4));
    crate->AddComponent<MeshFilter>()->SetMesh(Mesh::CreateCube());
    crate->AddComponent<MeshRenderer>();
    // Not content: only the named roots count.
    GameObject* ground = GameObject::Create("Ground", level->transform());
    ground->transform()->SetPosition(Vector3(0, 0, 40));
    ground->AddComponent<MeshFilter>()->SetMesh(Mesh::CreateCube());
    ground->AddComponent<MeshRenderer>();

    // The unit crate at (0, 1, 4), with room for its marker on top, grown across around its
    // middle and back from its front, which stays where it is.
    const auto box = framing->ContentBounds(*level);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->Min(), Vector3(-4.0f, 0.5f, 3.5f));
    EXPECT_EQ(box->Max(), Vector3(4.0f, 1.5f + framing->markerRoom, 7.5f));

    framing->FrameLevel(*level);
    const Vector3 moved = rig.rig->transform()->Position() - RIG_POSITION;
    const Vector3 up = rig.rig->transform()->Rotation() * Vector3(0, 1, 0);
    EXPECT_GT(Vec3::Magnitude(moved), 0.1f) << "the content sits low in the unframed view";
    EXPECT_NEAR(Vec3::Magnitude(Vec3::Cross(moved, up)), 0.0f, 1e-3f) << "along up only";
    EXPECT_GT(framing->Zoom(), 1.0f);
    EXPECT_NEAR(rig.camera->focalLength, FOCAL_LENGTH * framing->Zoom(), 1e-3f);
    const Vector3 framed = rig.rig->transform()->Position();
    framing->FrameLevel(*level);
    EXPECT_NEAR(Vec3::Distance(rig.rig->transform()->Position(), framed), 0.0f, 1e-4f);

    DestroyImmediate(crate);
    framing->FrameLevel(*level);
    EXPECT_EQ(rig.rig->transform()->Position(), RIG_POSITION);
    EXPECT_FLOAT_EQ(rig.camera->focalLength, FOCAL_LENGTH);
    EXPECT_FLOAT_EQ(framing->Zoom(), 1.0f);
}

} // namespace
