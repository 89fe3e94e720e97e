/*
 * Checks how a drag on the ground becomes slash data, at two levels. The first tests call
 * SlashSystem's static functions directly with ground points and compare the results with
 * hand-worked numbers. The fixtures then put the component in a scene with a camera, feed it a
 * pointer position and touch flags before each step, and collect what OnSlash emits. The second
 * fixture adds CameraFraming, because the height of a sweep depends on the depth at which the
 * release ray is read.
 */
#include "slash/SlashSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "presentation/CameraFraming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using engine::Vector3;

namespace {

// None covers both no flag and several flags at once, so ambiguous slash data never passes as a
// stroke.
enum class Stroke { None, Down, Up, Left, Right };

// Counts the flags before looking at which one is set. Data with both IsDownSlash and IsLeftSweep
// set gives 2 and so None, where a plain chain of ifs would report Down.
Stroke StrokeOf(const SlashData& d) {
    const int flags = int(d.IsDownSlash) + int(d.IsUpSlash) + int(d.IsLeftSweep) + int(d.IsRightSweep);
    if (flags != 1) return Stroke::None;
    if (d.IsDownSlash) return Stroke::Down;
    if (d.IsUpSlash) return Stroke::Up;
    return d.IsLeftSweep ? Stroke::Left : Stroke::Right;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

TEST(SlashRecognition, Drags_ClassifyByDirectionAndOrder_TapsEmitNothing) {
    struct Case {
        Vector3 press, release;
        bool emitted;
        Stroke stroke;
        Vector3 direction;
    };
    // The direction runs from the far point to the near one, or from left to right for sweeps,
    // whichever end was pressed. Pressing (0,0,10) and releasing at (0.5,0,2) gives (0.5,0,-8),
    // and so does the reverse drag; only the stroke changes from Down to Up. The last two drags
    // are 0.05 and 0.0999 long, just short of the 0.1 at which a drag counts.
    const Case cases[] = {
        {{0, 0, 10}, {0.5f, 0, 2}, true, Stroke::Down, {0.5f, 0, -8}},
        {{0.5f, 0, 2}, {0, 0, 10}, true, Stroke::Up, {0.5f, 0, -8}},
        {{0, 0, 2}, {0.5f, 0, 10}, true, Stroke::Up, {-0.5f, 0, -8}},
        {{0.5f, 0, 10}, {0, 0, 2}, true, Stroke::Down, {-0.5f, 0, -8}},
        {{-3, 0, 5}, {3, 0, 4}, true, Stroke::Left, {6, 0, -1}},
        {{3, 0, 4}, {-3, 0, 5}, true, Stroke::Right, {6, 0, -1}},
        // Exactly sideways is a sweep.
        {{-2, 0, 5}, {2, 0, 5}, true, Stroke::Left, {4, 0, 0}},
        {{1, 0, 1}, {1.05f, 0, 1}, false, Stroke::None, {0, 0, 0}},
        {{1, 0, 1}, {1, 0, 1.0999f}, false, Stroke::None, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "press z " << c.press.z << " x " << c.press.x);
        SlashData data;
        // Zero bases and zero height keep the origins out of this test. The ratio 0.5 is handed in
        // and must come back unchanged.
        const bool emitted =
            SlashSystem::Recognize(c.press, c.release, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0.5f, data);
        ASSERT_EQ(emitted, c.emitted);
        // A refused drag makes no promise about the contents of data, so nothing in it is
        // compared.
        if (!emitted) continue;
        EXPECT_EQ(StrokeOf(data), c.stroke);
        ExpectNear(data.Direction, c.direction);
        // The rotation must turn the forward axis (0,0,1) onto the drag direction, which is
        // compared at unit length because a rotation keeps lengths.
        ExpectNear(data.Rotation * Vector3(0, 0, 1), engine::Vec3::Normalized(c.direction));
        EXPECT_FLOAT_EQ(data.DragRatio, 0.5f);
    }
}

TEST(SlashRecognition, Origins_UseTheirBases_SweepRisesByHeight) {
    SlashData data;
    ASSERT_TRUE(
        SlashSystem::Recognize({0, 0, 10}, {0.5f, 0, 2}, {1, 2, 4}, {0, 0, 12}, {0, -1, 3}, 2.5f, 1, data));
    // Down base depth 4 on the line from far (0,0,10) toward near (0.5,0,2): 6 of 8 units of depth.
    ExpectNear(data.Origin1, {0.375f + 1, 2, 4});
    // The up base lies behind the far point: the line is followed backwards.
    ExpectNear(data.Origin2, {-0.125f, 0, 12});
    // The sweep origin ignores the drag line: it is the sweep base raised by the height argument,
    // here -1 + 2.5 = 1.5, with x and z untouched.
    ExpectNear(data.Origin3, {0, 1.5f, 3});
}

TEST(SlashGeometry, CalcPosition_LandsOnTheLineAtBaseDepth_ParallelDragStaysFinite) {
    struct Case {
        Vector3 a, b, base;
    };
    // The bases lie between the two points, beyond b, behind a and exactly at a's depth. In the
    // second case the line is followed 13 of 10 units of depth, so x is 2 - 3 * 1.3 = -1.9 before
    // the base's 0.5 is added.
    const Case cases[] = {
        {{0, 0, 10}, {0.5f, 0, 2}, {0, 0, 4}},
        {{2, 0, 10}, {-1, 0, 0}, {0.5f, 1, -3}},
        {{0, 0, 10}, {3, 0, 2}, {0, 0, 15}},
        {{-1, 0, 6}, {1, 0, 5.5f}, {0, 0, 6}},
    };
    for (const Case& c : cases) {
        const Vector3 p = SlashSystem::CalcPosition(c.a, c.b, c.base);
        // The base's x and y are added as an offset, but its z is the depth to reach and is not
        // added again.
        EXPECT_NEAR(p.z, c.base.z, 1e-4f);
        // Without the offset the point is on the line through a toward b.
        const Vector3 onLine = p - Vector3(c.base.x, c.base.y, 0);
        // The cross product vanishes only when the point lies along b - a from a. Its size is the
        // distance from the line times the drag length, hence the looser tolerance.
        const Vector3 cross = engine::Vec3::Cross(onLine - c.a, c.b - c.a);
        EXPECT_NEAR(engine::Vec3::Magnitude(cross), 0.0f, 1e-3f);
    }
    // A drag along the depth plane never reaches another depth: straight across, not infinity.
    const Vector3 parallel = SlashSystem::CalcPosition({-3, 0, 5}, {3, 0, 5}, {0.5f, 1, 8});
    // With equal depths the step along the line would be a division by zero, so finiteness is
    // checked before the values.
    ASSERT_TRUE(std::isfinite(parallel.x) && std::isfinite(parallel.y) && std::isfinite(parallel.z));
    // The result keeps a's place plus the offset, -3 + 0.5 = -2.5 and 0 + 1 = 1, at the depth
    // asked for.
    ExpectNear(parallel, {-2.5f, 1, 8});
    SlashData sideways;
    // A sweep fills in the down and up origins too, so a flat drag reaches the parallel case
    // through Recognize as well.
    ASSERT_TRUE(SlashSystem::Recognize({-2, 0, 5}, {2, 0, 5}, {0, 0, 3}, {0, 0, 9}, {}, 0, 1, sideways));
    EXPECT_TRUE(std::isfinite(sideways.Origin1.x) && std::isfinite(sideways.Origin2.x));
}

TEST(SlashGeometry, DragRatio_ClampsBetweenShortestAndLongestDrag) {
    // The distance is clamped to 0.1 to 3.5 and divided by 3.5: 0.05 counts as 0.1 and gives
    // 0.0285714, 1.75 gives 0.5, and 10 counts as 3.5 and gives 1. The ratio therefore never
    // reaches zero.
    const std::pair<float, float> cases[] = {
        {0.0f, 0.028571429f}, {0.05f, 0.028571429f}, {0.1f, 0.028571429f},
        {1.75f, 0.5f},        {3.5f, 1.0f},          {10.0f, 1.0f},
    };
    for (auto [distance, ratio] : cases)
        EXPECT_NEAR(SlashSystem::DragRatioOf(distance), ratio, 1e-6f) << distance;
}

TEST(SlashGeometry, DownSlashLine_DepthGoesFromTwiceTheBaseToTheBase) {
    const Vector3 base(1, 2, 3);
    // Depth falls linearly from 6 to 3 while the press goes from z = -0.5 to z = 20, and is
    // clamped outside that range. The midpoint 9.75 gives 4.5. The base's x and y pass through
    // unchanged.
    const std::pair<float, float> cases[] = {{-5, 6}, {-0.5f, 6}, {9.75f, 4.5f}, {20, 3}, {40, 3}};
    for (auto [pressZ, depth] : cases) {
        const Vector3 line = SlashSystem::CalcDownSlashLine(base, pressZ);
        ExpectNear(line, {1, 2, depth});
    }
}

TEST(SlashGeometry, BallisticHitPoint_AlwaysOnTheGround_NoneFromDeepBelow) {
    // Downward, level, upward and vertical shots: gravity brings each one to y = 0, even those
    // whose straight ray would never meet the ground.
    const engine::Ray rays[] = {{{0, 10, -10}, {0, -1, 1}},
                                {{0, 10, -10}, {0, 0, 1}},
                                {{0, 10, -10}, {0.3f, 0.4f, 1}},
                                {{0, 10, 0}, {0, -1, 0}}};
    for (const engine::Ray& ray : rays) {
        const auto hit = SlashSystem::CalcBallisticHitPoint(ray, 50, 19.62f);
        // This must be an ASSERT, since reading an empty optional on the next line would be
        // undefined.
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->y, 0.0f, 1e-3f);
    }
    // Straight down from 10 units lands under the origin.
    ExpectNear(*SlashSystem::CalcBallisticHitPoint(engine::Ray({0, 10, 0}, {0, -1, 0}), 50, 19.62f),
               {0, 0, 0}, 1e-3f);
    // Thrown straight up at 50 against 19.62 the shot rises at most 50 * 50 / (2 * 19.62), about
    // 63.7, so from -100 it never reaches the ground.
    EXPECT_FALSE(
        SlashSystem::CalcBallisticHitPoint(engine::Ray({0, -100, 0}, {0, 1, 0}), 50, 19.62f).has_value());
}

// A camera above and behind the ground, looking down the depth axis, and a slash system under it.
class SlashSystemFrames : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        auto* cameraObject = engine::GameObject::Create("Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->transform()->SetPosition({0, 12, -12});
        cameraObject->transform()->SetRotation(engine::Quat::Euler(35, 0, 0));
        camera = cameraObject->AddComponent<engine::Camera>();
        // Screen positions in these tests are pixels on this 1080 by 1920 surface, with y counted
        // from the bottom; x = 540 is the middle column.
        camera->SetPixelSize(1080, 1920);
        auto* go = engine::GameObject::Create("Slash");
        line = go->AddComponent<engine::LineRenderer>();
        slash = go->AddComponent<SlashSystem>();
        slash->lineRenderer = line;
        // Only the down base is set, so only Origin1 has a depth worth checking in these tests.
        slash->downSlashBaseLine = {0, 0, 6};
        slash->OnSlash().AddListener([this](const SlashData& d) { slashes.push_back(d); });
    }
    // Plays one frame of touch input. Both flags are written every time because each holds for a
    // single frame: a start flag left over from the last call would press again. A held drag is a
    // frame with neither flag.
    void Frame(Vector3 screen, bool start, bool end) {
        slash->SetCurrentMousePosition(screen);
        slash->SetIsTouchStartFrame(start);
        slash->SetIsTouchEndFrame(end);
        scene.Step(1.0f / 60.0f);
    }

    engine::Scene scene;
    // Plain pointers to components made in SetUp; the fixture deletes none of them.
    engine::Camera* camera = nullptr;
    engine::LineRenderer* line = nullptr;
    SlashSystem* slash = nullptr;
    std::vector<SlashData> slashes;
};

TEST_F(SlashSystemFrames, PressDragRelease_EmitsOneDownSlash_LineShownOnlyWhilePressed) {
    Frame({540, 900, 0}, false, false);
    EXPECT_FALSE(line->Enabled());
    Frame({540, 1400, 0}, true, false);
    EXPECT_TRUE(slash->HasPress());
    // The second point of the line exists only once a frame has passed with the press held, so the
    // line is checked here and not on the press frame.
    Frame({560, 800, 0}, false, false);
    EXPECT_TRUE(line->Enabled());
    EXPECT_EQ(line->positionCount(), 2);
    EXPECT_LE(line->startWidth, 0.08f);
    EXPECT_GT(line->startWidth, 0.0f);
    // The release frame itself must emit the slash, hide the line and drop the press, without
    // waiting for another frame.
    Frame({580, 500, 0}, false, true);
    EXPECT_FALSE(line->Enabled());
    EXPECT_FALSE(slash->HasPress());
    ASSERT_EQ(slashes.size(), 1u);
    EXPECT_EQ(StrokeOf(slashes[0]), Stroke::Down);
    EXPECT_LT(slashes[0].Direction.z, 0.0f);
    // For a base depth of 6 the origin can lie between 12 and 6; this press is far enough away to
    // give the near end.
    EXPECT_NEAR(slashes[0].Origin1.z, 6.0f, 1e-3f);
    // Strictly above the ratio of the shortest drag, so the length was really measured and not
    // clamped up from nothing.
    EXPECT_GT(slashes[0].DragRatio, 0.028571429f);
    EXPECT_LE(slashes[0].DragRatio, 1.0f);
    Frame({580, 500, 0}, false, false);
    EXPECT_FALSE(line->Enabled());
}

TEST_F(SlashSystemFrames, TapOrReleaseWithoutPress_EmitsNothingAndClears) {
    // The first two frames are a tap, with no distance between press and release. The third is a
    // release with no press before it.
    Frame({540, 900, 0}, true, false);
    Frame({540, 900, 0}, false, true);
    Frame({540, 900, 0}, false, true);
    EXPECT_TRUE(slashes.empty());
    EXPECT_FALSE(slash->HasPress());
}

TEST_F(SlashSystemFrames, TinyScreenDrag_GivesTheShortestDragRatio) {
    // A long ground drag made from a few pixels near the horizon still counts as a short drag.
    Frame({540, 1700, 0}, true, false);
    // Twenty pixels across and ten down still emit a slash, but the ratio is the minimum, 0.1 /
    // 3.5, so it cannot come from the length on the ground.
    Frame({560, 1690, 0}, false, true);
    ASSERT_EQ(slashes.size(), 1u);
    EXPECT_NEAR(slashes[0].DragRatio, 0.028571429f, 1e-6f);
}

// The game's rig, with its framing, over a level whose props can be filled in, and a slash system
// with the levels' sweep base line.
class SlashSweepPlane : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        auto* rig = engine::GameObject::Create("Rig");
        // The pitch of 36.87 degrees has a slope of 0.75, so the centre ray drops from height 12
        // to the ground over 16 units of depth and lands at z = 2.
        rig->transform()->SetPosition({0, 12, -14});
        rig->transform()->SetRotation(engine::Quat::Euler(36.87f, 0, 0));
        auto* cameraObject = engine::GameObject::Create("Camera", rig->transform());
        cameraObject->SetTag("MainCamera");
        camera = cameraObject->AddComponent<engine::Camera>();
        camera->usePhysicalProperties = true;
        camera->sensorSize = engine::Vector2(36.0f, 24.0f);
        camera->focalLength = 55.4256f;
        camera->SetPixelSize(1080, 1920);
        framing = rig->AddComponent<CameraFraming>();
        framing->targetCamera.Reset(camera);
        // The test calls FrameLevel before it steps any frame, so Awake is called by hand, after
        // targetCamera has its camera.
        framing->Awake();
        level = engine::GameObject::Create("Level");
        props = engine::GameObject::Create("Props", level->transform());
        slash = engine::GameObject::Create("Slash")->AddComponent<SlashSystem>();
        slash->sweepBaseLine = {0, 0.3f, 1};
        slash->OnSlash().AddListener([this](const SlashData& d) { slashes.push_back(d); });
    }
    // A sideways drag released on screen row `row` (pixels from the bottom): the sweep's origin.
    Vector3 SweepAt(float row) {
        const size_t before = slashes.size();
        // Two frames, press and then release, on the same row. The equal row makes the drag
        // sideways, and the release at x = 800 is the one whose ray sets the height.
        for (const auto& [x, start, end] :
             {std::tuple{300.0f, true, false}, std::tuple{800.0f, false, true}}) {
            slash->SetCurrentMousePosition({x, row, 0});
            slash->SetIsTouchStartFrame(start);
            slash->SetIsTouchEndFrame(end);
            scene.Step(1.0f / 60.0f);
        }
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The
        // checks for an empty list keep back() valid if nothing was emitted.
        EXPECT_EQ(slashes.size(), before + 1);
        EXPECT_TRUE(!slashes.empty() && slashes.back().IsLeftSweep);
        return slashes.empty() ? Vector3(0, 0, 0) : slashes.back().Origin3;
    }
    // Where the camera ray through (800, row) meets the plane z = depth, worked out here.
    float CrossingHeight(float row, float depth) const {
        // Scales the ray until its z has covered the way to the plane, so the ray must not run
        // parallel to it. The centre ray of the unframed camera at depth 0 gives 12 - 0.75 * 14 =
        // 1.5.
        const engine::Ray ray = camera->ScreenPointToRay({800, row, 0});
        return ray.origin.y + ray.direction.y * (depth - ray.origin.z) / ray.direction.z;
    }
    // The inverse of CrossingHeight. The camera has no yaw or roll, so a row meets a plane of
    // constant z at one height in every column, and a point at x = 0 serves for a release at x =
    // 800.
    float RowOf(const Vector3& world) const { return camera->WorldToScreenPoint(world).y; }

    engine::Scene scene;
    engine::Camera* camera = nullptr;
    CameraFraming* framing = nullptr;
    engine::GameObject* level = nullptr;
    engine::GameObject* props = nullptr;
    SlashSystem* slash = nullptr;
    std::vector<SlashData> slashes;
};

// Unframed, a sweep's height is read where the release's ray crosses z = 0, as without any
// framing. Framed onto a level, it is read on a plane inside the content, behind its near edge:
// the lowest sweep's row is about the row of the content's front edge, no longer one that shows
// the floor before the content.
TEST_F(SlashSweepPlane, UnframedReadsOnZZero_FramedReadsAtTheContentsNearEdge) {
    framing->FrameLevel(*level);
    ASSERT_FLOAT_EQ(framing->SweepDepth(), 0.0f) << "a level without content is not framed";
    for (float row : {700.0f, 900.0f, 1100.0f, 1400.0f}) {
        SCOPED_TRACE(row);
        // The crossing height is lifted by 1.5, cut off at zero and added to the base's 0.3. A ray
        // crossing at 1.5 gives 0.3 + 3 = 3.3; one at -1.5 or lower gives 0.3.
        const float expected = 0.3f + std::max(CrossingHeight(row, 0.0f) + 1.5f, 0.0f);
        ExpectNear(SweepAt(row), {0, expected, 1}, 1e-4f);
    }

    auto* crate = engine::GameObject::Create("Crate", props->transform());
    // The cube has unit size about its centre, so it spans z from 3.5 to 4.5.
    crate->transform()->SetPosition({0, 1, 4});
    crate->AddComponent<engine::MeshFilter>()->SetMesh(engine::Mesh::CreateCube());
    crate->AddComponent<engine::MeshRenderer>();
    framing->FrameLevel(*level);
    ASSERT_GT(framing->Zoom(), 1.0f) << "framed";
    // The unit crate's front.
    const float nearEdge = 3.5f;
    const float depth = nearEdge + framing->sweepInset;
    EXPECT_NEAR(framing->SweepDepth(), depth, 1e-4f);
    // Height -1.5 is where the lift reaches zero, so this row is the highest one that still gives
    // the lowest sweep. Rows must be worked out after FrameLevel, with the framed camera.
    const float lowest = RowOf({0, -1.5f, depth});
    const float front = RowOf({0, 0, nearEdge});
    // The tolerance is 5% of the screen height, 96 pixels.
    EXPECT_NEAR(lowest, front, 0.05f * 1920) << "the lowest sweep's row is about the front edge's";
    EXPECT_GT(CrossingHeight(lowest, 0.0f), 1.0f) << "read on z = 0 the same row would sweep far higher";
    ExpectNear(SweepAt(lowest), {0, 0.3f, 1}, 1e-3f);
    // Height 2 on the framed plane gives a lift of 2 + 1.5 = 3.5 over the base.
    const float higher = RowOf({0, 2.0f, depth});
    ExpectNear(SweepAt(higher), {0, 0.3f + 3.5f, 1}, 1e-3f);
}
