// Keeps a reference-sized rectangle of the world (made for a 1080 x 1920 portrait screen) fully in
// view on any screen shape by moving a physical camera back along its own axis. Sits on the camera
// rig; the camera is its child.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
template <class T>
class TypeBuilder;
class Camera;
} // namespace engine

class CameraSafeArea : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<CameraSafeArea>& t);

    // The camera's projection of a pixel position at `depth` in front of it.
    static engine::Vector3 ScreenToWorldPoint(const engine::Camera& camera,
                                              const engine::Vector2& screenPoint, float depth);

    void UpdatePoints();
    void UpdateCameraZ();

    void Update() override;

    // 0 until a camera size has been seen.
    float ScreenAspect() const {
        return screenHeight > 0 ? static_cast<float>(screenWidth) / static_cast<float>(screenHeight) : 0.0f;
    }
    // Half the vertical field of view, in radians.
    float Theta() const { return verticalFOV * 0.5f * engine::Mathf::DEG2RAD; }
    float HeightLength() const { return engine::Vec3::Distance(safeP0, safeP2) * 0.5f; }
    float BottomLength() const { return Theta() > 0.0f ? HeightLength() / std::tan(Theta()) : 0.0f; }
    int SafeWidth() const { return safeWidth; }
    int SafeHeight() const { return safeHeight; }
    float VerticalFOV() const { return verticalFOV; }
    float HorizontalFOV() const { return horizontalFOV; }

    engine::Handle<engine::Camera> targetCamera;
    // The screen the framed rectangle was designed for.
    engine::Vector2Int resolution{1080, 1920};
    // Distance at which the reference rectangle is framed.
    float depth = 1.0f;

private:
    // True in a frame whose camera size or depth changed.
    bool isNeedsUpdate = false;
    float currentDepth = 0.0f;
    // Camera pixel size last seen.
    int screenWidth = 0;
    int screenHeight = 0;
    // Physical sensor size, floored.
    int sensorWidth = 0;
    int sensorHeight = 0;
    int safeWidth = 0;
    int safeHeight = 0;
    float focalLength = 0.0f;
    float horizontalFOV = 0.0f;
    float verticalFOV = 0.0f;
    // Screen corners projected into the world.
    engine::Vector3 p0{0.0f}, p1{0.0f}, p2{0.0f}, p3{0.0f};
    // Safe-rectangle corners projected into the world.
    engine::Vector3 safeP0{0.0f}, safeP1{0.0f}, safeP2{0.0f}, safeP3{0.0f};
};
