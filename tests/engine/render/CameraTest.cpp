/*
 * Checks the camera's conversions between screen and world, its lens formula and the lookup of the
 * main camera. The first test sends a screen point to the world and back, then compares the result
 * with the picking ray and with the projection matrix, so that the separate routes must agree. The
 * second compares the field of view of a physical camera with a value worked out by hand. The last
 * follows the lookup as cameras are added, disabled and destroyed.
 */
#include "engine/render/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// The screen point holds pixels in x and y and a distance along the camera's forward axis in z.
// The fov is read just when physical is false, so the physical row leaves it at 0.
struct ProjectionCase {
    const char* name;
    bool physical;
    float fov;
    Vector3 position;
    Vector3 euler;
    int width, height;
    Vector3 screenPoint;
};

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(Camera, ScreenWorldScreen_RoundTripsAndRaysPassThroughThePoint) {
    Time::Reset();
    Scene scene;
    const ProjectionCase cases[] = {
        {"centre", false, 60, {0, 0, 0}, {0, 0, 0}, 540, 960, {270, 480, 5}},
        {"corner", false, 60, {0, 0, 0}, {0, 0, 0}, 540, 960, {0, 0, 10}},
        {"tilted rig", false, 40, {0, 12, -9}, {50, 20, 0}, 1080, 1920, {100, 1700, 14}},
        {"landscape", false, 75, {3, 1, 2}, {0, -90, 10}, 1920, 1080, {1919, 5, 0.5f}},
        {"physical", true, 0, {0, 5, -20}, {10, 0, 0}, 1080, 2400, {800, 300, 25}},
    };
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* go = GameObject::Create("cam");
        go->transform()->SetPosition(c.position);
        go->transform()->SetRotation(Quat::Euler(c.euler));
        Camera* cam = go->AddComponent<Camera>();
        // The screen conversions depend on the pixel size and the lens, so both are set before the
        // first conversion.
        cam->SetPixelSize(c.width, c.height);
        if (c.physical) {
            cam->usePhysicalProperties = true;
            cam->sensorSize = {36, 24};
            cam->focalLength = 35;
        } else {
            cam->SetFieldOfView(c.fov);
        }
        const Vector3 world = cam->ScreenToWorldPoint(c.screenPoint);
        // The tolerance is in pixels and grows with the screen: 1.92 for a height of 960, 4.8 for
        // 2400.
        ExpectNear(cam->WorldToScreenPoint(world), c.screenPoint, 2e-3f * float(c.height));
        // The point lies at the asked distance along the camera's forward axis.
        EXPECT_NEAR(Vec3::Dot(world - c.position, go->transform()->Forward()), c.screenPoint.z, 1e-3f);
        const Ray ray = cam->ScreenPointToRay(c.screenPoint);
        // Measured from the ray's own origin, so the check holds wherever along the line the ray
        // begins. A dot product above 0.99999 allows about a quarter of a degree.
        const Vector3 toPoint = Vec3::Normalized(world - ray.origin);
        EXPECT_GT(Vec3::Dot(toPoint, ray.direction), 0.99999f);
        // The projection matrix agrees with the analytic conversion.
        const Vector4 clip = cam->projectionMatrix() * cam->worldToCameraMatrix() * Vector4(world, 1.0f);
        // Dividing by w gives -1 to 1 across the screen, which is mapped to 0 to width: 0 on a
        // 1080 wide screen becomes 540.
        EXPECT_NEAR((clip.x / clip.w + 1) * 0.5f * c.width, c.screenPoint.x, 0.05f);
        EXPECT_NEAR((clip.y / clip.w + 1) * 0.5f * c.height, c.screenPoint.y, 0.05f);
        DestroyImmediate(go);
    }
}

TEST(Camera, PhysicalCamera_FieldOfViewFollowsSensorWidthAndScreenAspect) {
    Time::Reset();
    Scene scene;
    Camera* cam = GameObject::Create("cam")->AddComponent<Camera>();
    cam->usePhysicalProperties = true;
    cam->sensorSize = {36, 24};
    cam->focalLength = 50;
    cam->SetPixelSize(1080, 1920);
    const float aspect = 1080.0f / 1920.0f;
    // The default fit spreads the sensor's width over the screen's width. The height it covers is
    // 36 / 0.5625 = 64, so half the angle is atan(32 / 50) and the whole about 65.2 degrees.
    EXPECT_NEAR(cam->fieldOfView(), 2 * std::atan(36.0f / aspect / 2 / 50) * Mathf::RAD2DEG, 1e-3f);
    cam->gateFit = GateFit::Vertical;
    // With a vertical fit the sensor's height counts and the aspect drops out: 2 * atan(12 / 50),
    // about 27 degrees.
    EXPECT_NEAR(cam->fieldOfView(), 2 * std::atan(24.0f / 2 / 50) * Mathf::RAD2DEG, 1e-3f);
}

TEST(Camera, Main_IsTheFirstEnabledCameraTaggedMainCamera) {
    Time::Reset();
    Scene scene;
    GameObject* other = GameObject::Create("other");
    other->AddComponent<Camera>();
    // A camera is there and enabled, but without the tag it is not taken as a fallback.
    EXPECT_EQ(Camera::Main(), nullptr);
    GameObject* main = GameObject::Create("main");
    main->SetTag("MainCamera");
    Camera* cam = main->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), cam);
    // The lookup has to follow activation at once, as no step runs between the change and the
    // question.
    main->SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
    main->SetActive(true);
    EXPECT_EQ(Camera::Main(), cam);
    // After destruction the answer must be null, not a pointer to the dead camera.
    DestroyImmediate(main);
    EXPECT_EQ(Camera::Main(), nullptr);
}
