// A perspective camera: field of view (or a physical sensor and focal length), clip planes, pixel
// size and the conversions between screen, viewport and world. Works without GL.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/core/Math.h"

#include <vector>

namespace engine {

template <class T>
class TypeBuilder;

enum class CameraClearFlags : uint8_t { Skybox, SolidColor, Depth, Nothing };
// Which sensor side the focal length frames when the sensor and screen shapes differ.
enum class GateFit : uint8_t { Vertical, Horizontal };

class Camera final : public Component {
public:
    Camera() = default;

    // Data files set the angle directly; this holds it to the range SetFieldOfView allows.
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* Main();
    static const std::vector<Camera*>& AllCameras();

    // Vertical field of view in degrees (derived from the sensor when physical).
    float fieldOfView() const;
    void SetFieldOfView(float degrees);
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool usePhysicalProperties = false;
    // Millimetres.
    Vector2 sensorSize{36.0f, 24.0f};
    float focalLength = 50.0f;
    GateFit gateFit = GateFit::Horizontal;

    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    // Cameras draw in ascending depth.
    float depth = 0.0f;
    int cullingMask = -1;
    // Normalised viewport rectangle (x, y, width, height).
    Vector4 rect{0.0f, 0.0f, 1.0f, 1.0f};

    // Pixel size of the camera's viewport on the screen, unless overridden (tests, tools).
    int pixelWidth() const;
    int pixelHeight() const;
    void SetPixelSize(int width, int height);
    void ClearPixelSize() { pixelOverride_ = false; }
    float aspect() const;

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;

    // Screen points are pixels from the bottom-left of the viewport; z is the distance along the
    // camera's forward axis.
    Ray ScreenPointToRay(const Vector3& screenPoint) const;
    Vector3 ScreenToWorldPoint(const Vector3& screenPoint) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Ray ViewportPointToRay(const Vector3& viewport) const;

    static void Reflect(TypeBuilder<Camera>& t);

private:
    void Unregister();

    float fieldOfView_ = 60.0f;
    bool pixelOverride_ = false;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    bool registered_ = false;
};

} // namespace engine
