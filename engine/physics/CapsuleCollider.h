// A capsule collider: `height` is the full length including both caps, along `direction`
// (0 = x, 1 = y, 2 = z). Resizable at run time (the lightning bolt stretches one).
#pragma once

#include "engine/physics/Collider.h"

namespace engine {

class CapsuleCollider : public Collider {
public:
    const Vector3& Center() const { return center; }
    void SetCenter(const Vector3& value);
    float Radius() const { return radius; }
    void SetRadius(float value);
    float Height() const { return height; }
    void SetHeight(float value);
    int Direction() const { return direction; }
    void SetDirection(int value);

    ColliderShape Shape() const override;

    Vector3 center{0.0f};
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;

    static void Reflect(TypeBuilder<CapsuleCollider>& t);
};

} // namespace engine
