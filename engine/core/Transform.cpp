/*
 * Stores each placement relative to a parent and derives world values on demand. Setters write
 * local values and call MarkDirty, which flags the subtree and hands out new versions; world
 * getters go through Refresh, which rebuilds a flagged transform after its ancestors. World-space
 * setters first convert their input through the parent. Hierarchy edits must keep the parent
 * pointer, the parent's child list and the scene's root list in agreement.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

#include <algorithm>

namespace engine {
namespace {
// Shared by all transforms, so a version shows that something changed, not how many times. Compare
// versions for equality only, since the counter wraps.
uint32_t g_transformVersion = 1;

// Divides per axis and gives 0 where the divisor is nearly zero: (2, 3, 4) by (2, 0, 4) is (1, 0,
// 1), so no infinity reaches a local scale.
Vector3 SafeDivide(const Vector3& a, const Vector3& b) {
    auto div = [](float x, float y) { return std::fabs(y) > 1e-12f ? x / y : 0.0f; };
    return {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
}
} // namespace

// Only local values are copied. The copy starts without parent or children and dirty, so its world
// cache is rebuilt on first use.
Transform::Transform(const Transform& other)
    : Component(other), localPosition_(other.localPosition_), localRotation_(other.localRotation_),
      localScale_(other.localScale_) {}

void Transform::MarkDirty() {
    // Refresh cleans ancestors before the transform itself, so everything below a dirty transform
    // is dirty too and the walk can stop here.
    if (dirty_) {
        version_ = ++g_transformVersion;
        return;
    }
    dirty_ = true;
    version_ = ++g_transformVersion;
    for (Transform* child : children_) child->MarkDirty();
}

void Transform::Refresh() const {
    if (!dirty_) return;
    // Applies right to left: scale, then rotate, then move. Another order would let the scale or
    // rotation act on the position.
    Matrix4x4 local = glm::translate(Matrix4x4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                      glm::scale(Matrix4x4(1.0f), localScale_);
    if (parent_) {
        // The parent's cache must be current before it is combined. A local x of 1 under an
        // unrotated parent at x 10 with scale 2 lands at 12.
        parent_->Refresh();
        localToWorld_ = parent_->localToWorld_ * local;
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        lossyScale_ = parent_->lossyScale_ * localScale_;
    } else {
        localToWorld_ = local;
        worldRotation_ = localRotation_;
        lossyScale_ = localScale_;
    }
    dirty_ = false;
}

uint32_t Transform::Version() const {
    // Cleaning first guarantees the next change marks (and bumps) this transform again.
    Refresh();
    return version_;
}

Vector3 Transform::Position() const {
    // glm matrices are indexed by column, and column 3 is the translation: where the local origin
    // lies in the world.
    return Vector3(LocalToWorldMatrix()[3]);
}

void Transform::SetPosition(const Vector3& world) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
    MarkDirty();
}

Quaternion Transform::Rotation() const {
    Refresh();
    return worldRotation_;
}

void Transform::SetRotation(const Quaternion& world) {
    // Solves parent * local = world for local. Normalizing stops rounding errors from building up
    // over repeated turns.
    localRotation_ = Quat::Normalize(parent_ ? Quat::Inverse(parent_->Rotation()) * world : world);
    MarkDirty();
}

Vector3 Transform::EulerAngles() const {
    return Quat::EulerAngles(Rotation());
}
void Transform::SetEulerAngles(const Vector3& worldDeg) {
    SetRotation(Quat::Euler(worldDeg));
}

void Transform::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    SetPosition(position);
    SetRotation(rotation);
}

void Transform::SetLocalPosition(const Vector3& local) {
    localPosition_ = local;
    MarkDirty();
}

void Transform::SetLocalRotation(const Quaternion& local) {
    localRotation_ = Quat::Normalize(local);
    MarkDirty();
}

Vector3 Transform::LocalEulerAngles() const {
    return Quat::EulerAngles(localRotation_);
}
void Transform::SetLocalEulerAngles(const Vector3& localDeg) {
    SetLocalRotation(Quat::Euler(localDeg));
}

void Transform::SetLocalScale(const Vector3& scale) {
    localScale_ = scale;
    MarkDirty();
}

Vector3 Transform::LossyScale() const {
    Refresh();
    return lossyScale_;
}

Vector3 Transform::Forward() const {
    return Rotation() * Vec3::Forward;
}
Vector3 Transform::Right() const {
    return Rotation() * Vec3::Right;
}
Vector3 Transform::Up() const {
    return Rotation() * Vec3::Up;
}
void Transform::SetForward(const Vector3& forward) {
    SetRotation(Quat::LookRotation(forward, Vec3::Up));
}
void Transform::SetUp(const Vector3& up) {
    SetRotation(Quat::FromToRotation(Vec3::Up, up));
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    return Vector3(LocalToWorldMatrix() * Vector4(local, 1.0f));
}
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    return Vector3(WorldToLocalMatrix() * Vector4(world, 1.0f));
}
Vector3 Transform::TransformDirection(const Vector3& local) const {
    return Rotation() * local;
}
Vector3 Transform::InverseTransformDirection(const Vector3& world) const {
    return Quat::Inverse(Rotation()) * world;
}
Vector3 Transform::TransformVector(const Vector3& local) const {
    // A w of 0 leaves out the translation that TransformPoint includes with its w of 1.
    return Vector3(LocalToWorldMatrix() * Vector4(local, 0.0f));
}
Vector3 Transform::InverseTransformVector(const Vector3& world) const {
    return Vector3(WorldToLocalMatrix() * Vector4(world, 0.0f));
}

const Matrix4x4& Transform::LocalToWorldMatrix() const {
    Refresh();
    return localToWorld_;
}
Matrix4x4 Transform::WorldToLocalMatrix() const {
    // Inverted anew on each call, so keep the result when converting many points. It needs a
    // non-zero scale on each axis, here and in the ancestors.
    return glm::inverse(LocalToWorldMatrix());
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
    // A local delta is rotated but not scaled: one unit forward moves one world unit even at scale
    // 2.
    SetPosition(Position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const Vector3& eulerDeg, bool worldSpace) {
    Quaternion q = Quat::Euler(eulerDeg);
    // The side of the multiplication picks the axes: q on the left turns about world axes, q on
    // the right about the transform's own.
    if (worldSpace)
        SetRotation(q * Rotation());
    else
        SetLocalRotation(localRotation_ * q);
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angleDeg) {
    Quaternion q = Quat::AngleAxis(angleDeg, axis);
    // Turns the offset from the point: from x 3 around x 1, half a turn about the y axis maps
    // offset 2 to -2 and ends at x -1. The same turn is then applied to the rotation.
    SetPosition(point + q * (Position() - point));
    SetRotation(q * Rotation());
}

void Transform::LookAt(const Vector3& worldTarget, const Vector3& worldUp) {
    Vector3 dir = worldTarget - Position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it is.
    if (Vec3::SqrMagnitude(dir) < 1e-12f) return;
    SetRotation(Quat::LookRotation(dir, worldUp));
}

// A transform counts as a child of itself, which lets SetParent reject self-parenting with the
// same test as cycles.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

// Leaves the transform in neither a child list nor the root list and marks nothing dirty;
// SetParent relinks and marks it afterwards.
void Transform::DetachFromParent() {
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent_ = nullptr;
    } else if (gameObject() && gameObject()->GetScene()) {
        gameObject()->GetScene()->UnregisterRoot(gameObject());
    }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(this)) {
        Log::Error("SetParent: " + gameObject()->Name() + " cannot become a child of its own descendant " +
                   parent->gameObject()->Name());
        return;
    }
    if (parent && parent->gameObject()->GetScene() != gameObject()->GetScene()) {
        Log::Error("SetParent: " + gameObject()->Name() + " and " + parent->gameObject()->Name() +
                   " belong to different scenes");
        return;
    }
    Vector3 worldPos{}, worldScale{};
    Quaternion worldRot{};
    // Must be read before detaching, because Refresh derives world values through the old parent.
    if (worldPositionStays) {
        worldPos = Position();
        worldRot = Rotation();
        worldScale = LossyScale();
    }
    DetachFromParent();
    parent_ = parent;
    if (parent)
        parent->children_.push_back(this);
    else if (gameObject()->GetScene())
        gameObject()->GetScene()->RegisterRoot(gameObject());
    if (worldPositionStays) {
        // Expresses the saved world values in the new parent's space: world x 12 under an
        // unrotated parent at x 10 with scale 2 becomes local x 1.
        localPosition_ = parent ? parent->InverseTransformPoint(worldPos) : worldPos;
        localRotation_ = Quat::Normalize(parent ? Quat::Inverse(parent->Rotation()) * worldRot : worldRot);
        localScale_ = parent ? SafeDivide(worldScale, parent->LossyScale()) : worldScale;
    }
    // Clearing the flag makes MarkDirty visit the children, so they get new versions even when
    // this transform was already dirty.
    dirty_ = false;
    MarkDirty();
    gameObject()->RefreshActive();
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// An empty path returns this transform, and empty parts are skipped, so "Arm//Hand" equals
// "Arm/Hand". The first child with a matching name is taken without backtracking: a second "Arm"
// is not tried when the first lacks "Hand".
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* found = nullptr;
        for (const Transform* child : current->children_)
            if (child->gameObject()->Name() == part) {
                found = child;
                break;
            }
        if (!found) return nullptr;
        current = found;
    }
    return const_cast<Transform*>(current);
}

// For a root this is its place in the scene's root list, or 0 when it has no scene or is not
// listed.
int Transform::GetSiblingIndex() const {
    if (!parent_) {
        Scene* scene = gameObject()->GetScene();
        if (!scene) return 0;
        const auto& roots = scene->RootObjects();
        auto it = std::find(roots.begin(), roots.end(), gameObject());
        return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
    }
    auto& siblings = parent_->children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    // Clamped after removal, so the index counts the other siblings: moving A to 2 in A, B, C, D
    // gives B, C, A, D. Roots are not reordered here.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    // Relies on the clamp in SetSiblingIndex to turn an oversized index into the last place.
    SetSiblingIndex(1 << 30);
}
void Transform::SetAsFirstSibling() {
    SetSiblingIndex(0);
}

} // namespace engine
