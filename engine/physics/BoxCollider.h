// A box collider, sized in the object's local units around `center`.
#pragma once

#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider : public Collider {
public:
    const Vector3& Center() const { return center; }
    void SetCenter(const Vector3& value);
    const Vector3& Size() const { return size; }
    void SetSize(const Vector3& value);

    ColliderShape Shape() const override;

    Vector3 center{0.0f};
    Vector3 size{1.0f};

    static void Reflect(TypeBuilder<BoxCollider>& t);
};

} // namespace engine
