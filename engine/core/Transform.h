// Position, rotation and scale of a scene object, local to its parent, and the hierarchy of
// parents and ordered children. World values are cached and recomputed when something moves.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <string_view>
#include <vector>

namespace engine {

class Transform final : public Component {
public:
    Transform() = default;
    Transform(const Transform& other);

    Vector3 Position() const;
    void SetPosition(const Vector3& world);
    Quaternion Rotation() const;
    void SetRotation(const Quaternion& world);
    Vector3 EulerAngles() const;
    void SetEulerAngles(const Vector3& worldDeg);
    void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);

    const Vector3& LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& local);
    const Quaternion& LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& local);
    Vector3 LocalEulerAngles() const;
    void SetLocalEulerAngles(const Vector3& localDeg);
    const Vector3& LocalScale() const { return localScale_; }
    void SetLocalScale(const Vector3& scale);
    // World scale, ignoring the skew that rotated non-uniform parents would add.
    Vector3 LossyScale() const;

    Vector3 Forward() const;
    Vector3 Right() const;
    Vector3 Up() const;
    void SetForward(const Vector3& forward);
    void SetUp(const Vector3& up);

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    // Rotation only.
    Vector3 TransformDirection(const Vector3& local) const;
    Vector3 InverseTransformDirection(const Vector3& world) const;
    // Rotation and scale.
    Vector3 TransformVector(const Vector3& local) const;
    Vector3 InverseTransformVector(const Vector3& world) const;
    const Matrix4x4& LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const;

    void Translate(const Vector3& delta, bool worldSpace = false);
    void Rotate(const Vector3& eulerDeg, bool worldSpace = false);
    void RotateAround(const Vector3& point, const Vector3& axis, float angleDeg);
    void LookAt(const Vector3& worldTarget, const Vector3& worldUp = Vec3::Up);

    Transform* Parent() const { return parent_; }
    // With worldPositionStays the object keeps its world placement; otherwise its local values.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    size_t ChildCount() const { return children_.size(); }
    Transform* GetChild(size_t index) const { return children_[index]; }
    const std::vector<Transform*>& Children() const { return children_; }
    Transform* Root();
    // Finds a descendant by a "/"-separated path of names, e.g. "Arm/Hand".
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    bool IsChildOf(const Transform* ancestor) const;
    // Bumped on every change of this transform or an ancestor; cheap change detection.
    uint32_t Version() const;

private:
    friend class GameObject;
    friend class Scene;

    void MarkDirty();
    void Refresh() const;
    void DetachFromParent();

    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;

    mutable Matrix4x4 localToWorld_{1.0f};
    mutable Quaternion worldRotation_{1, 0, 0, 0};
    mutable Vector3 lossyScale_{1, 1, 1};
    mutable bool dirty_ = true;
    mutable uint32_t version_ = 1;
};

} // namespace engine
