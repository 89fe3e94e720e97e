/*
 * Runs the camera safe area, the shaker and the look-at component in a real scene, one fixed frame
 * at a time, and compares the resulting transforms with numbers worked out by hand. Each test
 * resets the clock and creates its scene before any object, sets the fields, steps the scene and
 * only then reads results. The shaker tests share a fixture whose rest position is the reference:
 * a shake may displace the target within limits and must hand it back exactly where it was.
 */
#include "presentation/CameraSafeArea.h"
#include "presentation/LookAtMainCamera.h"
#include "presentation/Shaker.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Uses non-fatal checks per axis, so a miss on one axis still reports the other two.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(CameraSafeAreaTest, CameraZ_StaysOnNarrowScreensAndBacksOffOnWideOnes) {
    struct Row {
        int width, height;
        int safeHeight;
        float z;
    };
    // The middle row is the wide one: 1536 * 16 / 9 = 2730.67, kept as 2730, is taller than the
    // real 2048, so z becomes 1 - 2730 / 2048 = -0.3330078. The other two are at least 16:9 tall
    // (1080 * 16 / 9 = 1920), so their safe height is the real height and z stays 0.
    for (Row row :
         {Row{1080, 2400, 2400, 0.0f}, Row{1536, 2048, 2730, -0.3330078f}, Row{1080, 1920, 1920, 0.0f}}) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        Time::Reset();
        Scene scene;
        auto* safeArea = GameObject::Create("rig")->AddComponent<CameraSafeArea>();
        GameObject* cameraObject = GameObject::Create("camera", safeArea->transform());
        // Non-zero x and y show that only z is written by the component.
        cameraObject->transform()->SetLocalPosition(Vector3(0.5f, 2.0f, 0.0f));
        auto* camera = cameraObject->AddComponent<Camera>();
        camera->usePhysicalProperties = true;
        camera->sensorSize = Vector2(36.0f, 24.0f);
        camera->focalLength = 50.0f;
        camera->SetPixelSize(row.width, row.height);
        safeArea->targetCamera.Reset(camera);

        scene.Step(1 / 60.f);

        EXPECT_EQ(safeArea->SafeWidth(), row.width);
        EXPECT_EQ(safeArea->SafeHeight(), row.safeHeight);
        ExpectNear(cameraObject->transform()->LocalPosition(), Vector3(0.5f, 2.0f, row.z), 1e-4f);

        // Recomputed only when the size or depth changes: a moved camera stays where it was put.
        cameraObject->transform()->SetLocalPosition(Vector3(0.5f, 2.0f, 5.0f));
        scene.Step(1 / 60.f);
        EXPECT_FLOAT_EQ(cameraObject->transform()->LocalPosition().z, 5.0f);
        // A new depth triggers the calculation again, and the result replaces the 5.0 set by hand
        // instead of adding to it: the middle row goes to about -0.666, the others back to 0.
        safeArea->depth = 2.0f;
        scene.Step(1 / 60.f);
        EXPECT_NEAR(cameraObject->transform()->LocalPosition().z, row.z * 2.0f, 1e-3f);
    }
}

// With no target camera the sizes are zero, and a ratio of two zeros would be NaN. NaN compares
// unequal to everything, so these exact comparisons would catch it.
TEST(CameraSafeAreaTest, BeforeAnyCameraSizeIsKnown_DerivedValuesAreZeroNotNaN) {
    Time::Reset();
    Scene scene;
    auto* safeArea = GameObject::Create("rig")->AddComponent<CameraSafeArea>();
    scene.Step(1 / 60.f);
    EXPECT_EQ(safeArea->ScreenAspect(), 0.0f);
    EXPECT_EQ(safeArea->Theta(), 0.0f);
    EXPECT_EQ(safeArea->HeightLength(), 0.0f);
    EXPECT_EQ(safeArea->BottomLength(), 0.0f);
}

class ShakerTest : public ::testing::Test {
protected:
    // The rest position is set before the shaker is added, and one frame is stepped so the
    // component has started before a test calls Shake.
    void SetUp() override {
        Time::Reset();
        scene = std::make_unique<Scene>();
        GameObject* rig = GameObject::Create("rig");
        rig->transform()->SetLocalPosition(rest);
        shaker = rig->AddComponent<Shaker>();
        scene->Step(1 / 60.f);
    }
    Vector3 Position() const { return shaker->transform()->LocalPosition(); }
    // 60 Hz frames; steps of 0.01 s would sample the noise only at its lattice points, where it is flat.
    void Run(float seconds) {
        // Rounds to whole frames, since truncating a product such as 1 / 60.f * 60 could lose a
        // frame if it fell just under 1. For example, 0.067 s gives 4 frames and 0.25 s gives 15.
        for (int frames = static_cast<int>(std::lround(seconds * 60)); frames > 0; --frames)
            scene->Step(1 / 60.f);
    }

    std::unique_ptr<Scene> scene;
    Shaker* shaker = nullptr;
    Vector3 rest{1.0f, 2.0f, 3.0f};
};

TEST_F(ShakerTest, Shake_MovesTheTargetAndRestoresTheRestPositionExactly) {
    shaker->Shake(0.3f, 0.5f);
    float largest = 0.0f;
    for (int i = 0; i < 6; ++i) {
        Run(1 / 60.f);
        largest = std::max(largest, Vec3::Distance(Position(), rest));
    }
    EXPECT_GT(largest, 0.01f);
    // The amount limits each axis separately, so the distance can reach the diagonal of the cube:
    // 0.5 * 1.732 = 0.866.
    EXPECT_LE(largest, 0.5f * std::sqrt(3.0f));
    // 6 + 15 frames make 0.35 s, past the requested 0.3 s.
    Run(0.25f);
    EXPECT_FALSE(shaker->IsShaking());
    EXPECT_EQ(Position(), rest);
}

TEST_F(ShakerTest, Shake_WeakerRequestIsIgnoredStrongerOneReplacesKeepingTheRest) {
    shaker->Shake(0.15f, 0.1f);
    Run(0.1f);
    shaker->Shake(0.15f, 0.05f);
    // 6 + 4 frames make 0.167 s, just past the first request's 0.15 s. A timer restarted by the
    // weaker request would run until 0.25 s.
    Run(0.067f);
    EXPECT_FALSE(shaker->IsShaking()) << "the weaker request must not have restarted the timer";
    EXPECT_EQ(Position(), rest);
    Run(0.2f);

    shaker->Shake(0.1f, 0.1f);
    Run(0.05f);
    shaker->Shake(0.1f, 0.2f);
    // 3 + 4 frames make 0.117 s, so the first 0.1 s shake would be over by now; still shaking
    // means the stronger request restarted the timer.
    Run(0.067f);
    EXPECT_TRUE(shaker->IsShaking());
    Run(0.05f);
    // The second request arrived while the target was displaced. Taking that displaced position as
    // the new rest would leave the target off by the offset of that frame.
    EXPECT_EQ(Position(), rest);
}

TEST_F(ShakerTest, Shake_InvalidArgumentsAreIgnored) {
    // Each row has one bad argument, in turn a zero duration, a negative amount and a zero
    // vibrato, so a failure points to a single check.
    for (auto [duration, amount, vibrato] :
         {std::tuple{0.0f, 0.1f, 10.0f}, std::tuple{0.1f, -1.0f, 10.0f}, std::tuple{0.1f, 0.1f, 0.0f}}) {
        shaker->Shake(duration, amount, vibrato);
        EXPECT_FALSE(shaker->IsShaking());
    }
}

TEST_F(ShakerTest, Shake_AfterARunOutShakeRemembersWhereTheTargetIsNow) {
    // 0.105 s in 60 Hz frames leaves the timer below zero, not at it.
    shaker->Shake(0.105f);
    Run(0.2f);
    ASSERT_EQ(Position(), rest);
    const Vector3 moved(5.0f, 0.0f, -2.0f);
    shaker->transform()->SetLocalPosition(moved);

    shaker->Shake(0.1f);
    Run(0.2f);
    // A rest position kept from the first shake would pull the target back to (1, 2, 3).
    EXPECT_EQ(Position(), moved);
}

TEST_F(ShakerTest, Shake_LongerThanTheDefaultDurationStartsAtFullStrength) {
    // p starts at -2 with the default duration 0.1; the curve clamps to 1 there, so the offset reaches
    // the amount's scale straight away instead of fading in.
    AnimationCurve curve = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.0f);
    // The -2 is 1 - 0.3 / 0.1. Without the clamp the straight line would continue to 3 there.
    EXPECT_FLOAT_EQ(curve.Evaluate(-2.0f), 1.0f);
    float largest = 0.0f;
    shaker->Shake(0.3f, 1.0f, 10.0f);
    for (int i = 0; i < 6; ++i) {
        scene->Step(1 / 60.f);
        largest = std::max(largest, Vec3::Distance(Position(), rest));
    }
    EXPECT_GT(largest, 0.1f);
}

TEST_F(ShakerTest, Shake_CapsAmountAndDuration_EvenForRequestsThatKeepComing) {
    // A breaking character asks for amount 1; a volley of hits asks again every frame.
    struct Case {
        const char* name;
        float duration, amount;
        bool everyFrame;
    };
    const Case cases[] = {{"one big request", 1.0f, 1.0f, false},
                          {"a request every frame", 0.1f, 0.25f, true},
                          {"stronger requests every frame", 0.1f, 2.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shaker->Shake(c.duration, c.amount);
        float largest = 0.0f;
        float shaking = 0.0f;
        float longest = 0.0f;
        for (int frame = 0; frame < 60; ++frame) {
            // Raises the amount by 1% of its base per frame, up to 1.59 times at frame 59, so
            // later requests are not dropped as weaker than the running one.
            if (c.everyFrame) shaker->Shake(c.duration, c.amount * (1.0f + 0.01f * frame));
            // Measures the current unbroken stretch of shaking; one frame at rest sets it back to
            // zero.
            shaking = shaker->IsShaking() ? shaking + 1 / 60.f : 0.0f;
            longest = std::max(longest, shaking);
            Run(1 / 60.f);
            // Compares axis by axis because the cap holds per axis; the distance could exceed it
            // on a diagonal.
            for (int k = 0; k < 3; ++k) largest = std::max(largest, std::fabs(Position()[k] - rest[k]));
        }
        EXPECT_GT(largest, 0.01f) << "it still shakes";
        EXPECT_LE(largest, shaker->maxShakeAmount + 1e-6f);
        // Time is sampled in whole frames, so a shake may be counted up to one frame longer than
        // the cap.
        EXPECT_LE(longest, shaker->maxShakeDuration + 1 / 60.f + 1e-4f);
        Run(0.2f);
        EXPECT_FALSE(shaker->IsShaking());
        EXPECT_EQ(Position(), rest);
        Run(0.2f);
    }
}

// The parent's 90 degree turn is the point of the test: a facing written as a local rotation
// without undoing that turn would look sideways. Forward and both positions are therefore compared
// in world space.
TEST(LookAtMainCameraTest, FacesTheCameraUnderATurnedParent) {
    Time::Reset();
    Scene scene;
    GameObject* cameraObject = GameObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->AddComponent<Camera>();
    cameraObject->transform()->SetPosition(Vector3(0.0f, 1.0f, -10.0f));

    GameObject* parent = GameObject::Create("body");
    parent->transform()->SetRotation(Quat::Euler(0.0f, 90.0f, 0.0f));
    parent->transform()->SetPosition(Vector3(3.0f, 1.0f, 0.0f));
    GameObject* head = GameObject::Create("head", parent->transform());
    head->AddComponent<LookAtMainCamera>();

    scene.Step(1 / 60.f);

    const Vector3 toCamera =
        Vec3::Normalized(cameraObject->transform()->Position() - head->transform()->Position());
    ExpectNear(head->transform()->Forward(), toCamera, 1e-4f);
}

} // namespace
