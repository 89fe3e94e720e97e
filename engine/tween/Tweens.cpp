/*
 * Builds the concrete tweens behind the DO* functions. Start allocates a transform tween and
 * registers it with the TweenSystem of its target's scene, while DOFloat uses the active scene. At
 * the first step after the delay Startup takes the start value; Render then blends start and end
 * by EasedProgress and writes the result to the target or setter. Render works from the stored
 * start and not from the last frame's value, so rounding errors do not add up over the steps.
 */
#include "engine/tween/Tweens.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/RecyclingPool.h"
#include "engine/core/Scene.h"
#include "engine/tween/TweenSystem.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Base of the tweens that drive a transform, held weakly so a destroyed target kills the tween.
class TransformTween : public Tween {
public:
    TransformTween(Transform* target, float duration) : Tween(duration), target_(target) {}
    Transform* Target() const override { return target_.Get(); }

protected:
    // Startup and Render of the derived classes use target_ unchecked, so they need a living
    // target; this test tells the base class that it is gone.
    bool TargetLost() const override { return !target_; }
    Handle<Transform> target_;
};

class MoveTween final : public TransformTween {
public:
    MoveTween(Transform* target, const Vector3& end, float duration, bool local)
        : TransformTween(target, duration), end_(end), local_(local) {}

protected:
    // Read here and not in the constructor, so a delayed tween sets off from where the target
    // stands once the delay has passed.
    void Startup() override { start_ = local_ ? target_->LocalPosition() : target_->Position(); }
    void Render(float time) override {
        // From 2 to 10 a progress of 0.25 gives 4; a progress above 1 carries the target past the
        // end.
        const Vector3 p = start_ + (end_ - start_) * EasedProgress(time);
        local_ ? target_->SetLocalPosition(p) : target_->SetPosition(p);
    }

private:
    Vector3 start_{0, 0, 0};
    Vector3 end_;
    bool local_;
};

class JumpTween final : public TransformTween {
public:
    // At least one jump: with zero the phase in Render would stay 0 and the arc flat.
    JumpTween(Transform* target, const Vector3& end, float jumpPower, int numJumps, float duration,
              bool local)
        : TransformTween(target, duration), end_(end), jumpPower_(jumpPower),
          numJumps_(std::max(1, numJumps)), local_(local) {}

protected:
    void Startup() override { start_ = local_ ? target_->LocalPosition() : target_->Position(); }
    void Render(float time) override {
        const float p = EasedProgress(time);
        // Each jump is a parabola over its share of the way: 0 at both ends, 1 at its middle.
        const float phase = std::clamp(p, 0.0f, 1.0f) * static_cast<float>(numJumps_);
        // With 3 jumps and p = 0.5 the phase is 1.5, f is 0.5 and the arc is 1, the top of the
        // second jump. At p = 1 the phase is 3, f is 0 and the target stands on the end point.
        const float f = phase - std::floor(phase);
        const float arc = 4 * f * (1 - f);
        // Uses the unclamped p, so an overshooting ease still carries the target past the end,
        // while the clamped phase adds no extra jump.
        Vector3 position = start_ + (end_ - start_) * p;
        position.y += jumpPower_ * arc;
        local_ ? target_->SetLocalPosition(position) : target_->SetPosition(position);
    }

private:
    Vector3 start_{0, 0, 0};
    Vector3 end_;
    float jumpPower_;
    int numJumps_;
    bool local_;
};

class RotateTween final : public TransformTween {
public:
    RotateTween(Transform* target, const Vector3& end, float duration, RotateMode mode, bool local)
        : TransformTween(target, duration), end_(end), mode_(mode), local_(local) {}

protected:
    void Startup() override {
        start_ = local_ ? target_->LocalRotation() : target_->Rotation();
        // startEuler_ serves FastBeyond360 and endRotation_ serves Fast; the two add modes need
        // only start_ and end_.
        startEuler_ = Quat::EulerAngles(start_);
        endRotation_ = Quat::Euler(end_);
    }
    void Render(float time) override {
        const float p = EasedProgress(time);
        Quaternion q;
        switch (mode_) {
        case RotateMode::Fast:
            q = Quat::SlerpUnclamped(start_, endRotation_, p);
            break;
        case RotateMode::FastBeyond360:
            // Blends the angles themselves, since a rotation cannot tell 720 degrees from 0: from
            // 0 to 720 a progress of 0.25 gives 180.
            q = Quat::Euler(startEuler_ + (end_ - startEuler_) * p);
            break;
        case RotateMode::WorldAxisAdd:
            // The order of the factors picks the axes: the added turn acts about the fixed axes on
            // the left, and about the object's own axes on the right, as in the next case.
            q = Quat::Euler(end_ * p) * start_;
            break;
        case RotateMode::LocalAxisAdd:
            q = start_ * Quat::Euler(end_ * p);
            break;
        }
        local_ ? target_->SetLocalRotation(q) : target_->SetRotation(q);
    }

private:
    Quaternion start_{1, 0, 0, 0};
    Vector3 startEuler_{0, 0, 0};
    Quaternion endRotation_{1, 0, 0, 0};
    Vector3 end_;
    RotateMode mode_;
    bool local_;
};

class ScaleTween final : public TransformTween {
public:
    ScaleTween(Transform* target, const Vector3& end, float duration)
        : TransformTween(target, duration), end_(end) {}

protected:
    void Startup() override { start_ = target_->LocalScale(); }
    void Render(float time) override {
        target_->SetLocalScale(start_ + (end_ - start_) * EasedProgress(time));
    }

private:
    Vector3 start_{1, 1, 1};
    Vector3 end_;
};

// The start is given at creation, so there is no Startup. It reports no target, so DOKill does not
// find it and it has to be killed through the returned pointer.
class FloatTween final : public Tween {
public:
    FloatTween(float from, float to, float duration, std::function<void(float)> setter)
        : Tween(duration), from_(from), to_(to), setter_(std::move(setter)) {}

protected:
    void Render(float time) override {
        if (setter_) setter_(from_ + (to_ - from_) * EasedProgress(time));
    }

private:
    float from_;
    float to_;
    std::function<void(float)> setter_;
};

// Registers a transform tween with its target's scene, or hands back a dead one for a null target.
template <class T, class... Args>
std::shared_ptr<Tween> Start(const char* what, Transform* target, Args&&... args) {
    // Effects start tweens at every hit: they come from the recycling pool.
    auto tween = std::allocate_shared<T>(RecyclingAllocator<T>(), target, std::forward<Args>(args)...);
    // The killed tween is still a valid object, so callers can chain settings on the result
    // without a null check. Returning before Register also keeps the null target from being
    // dereferenced.
    if (!target) {
        std::string message(what);
        message += ": no target; the tween is not started.";
        Log::Warning(message);
        tween->Kill();
        return tween;
    }
    TweenSystem::Register(tween, target->gameObject()->GetScene());
    return tween;
}

} // namespace

std::shared_ptr<Tween> DOMove(Transform* target, const Vector3& end, float duration) {
    return Start<MoveTween>("DOMove", target, end, duration, false);
}

std::shared_ptr<Tween> DOLocalMove(Transform* target, const Vector3& end, float duration) {
    return Start<MoveTween>("DOLocalMove", target, end, duration, true);
}

std::shared_ptr<Tween> DOJump(Transform* target, const Vector3& end, float jumpPower, int numJumps,
                              float duration) {
    return Start<JumpTween>("DOJump", target, end, jumpPower, numJumps, duration, false);
}

std::shared_ptr<Tween> DOLocalJump(Transform* target, const Vector3& end, float jumpPower, int numJumps,
                                   float duration) {
    return Start<JumpTween>("DOLocalJump", target, end, jumpPower, numJumps, duration, true);
}

std::shared_ptr<Tween> DORotate(Transform* target, const Vector3& end, float duration, RotateMode mode) {
    return Start<RotateTween>("DORotate", target, end, duration, mode, false);
}

std::shared_ptr<Tween> DOLocalRotate(Transform* target, const Vector3& end, float duration, RotateMode mode) {
    return Start<RotateTween>("DOLocalRotate", target, end, duration, mode, true);
}

std::shared_ptr<Tween> DOScale(Transform* target, const Vector3& end, float duration) {
    return Start<ScaleTween>("DOScale", target, end, duration);
}

std::shared_ptr<Tween> DOScale(Transform* target, float end, float duration) {
    return DOScale(target, Vector3(end, end, end), duration);
}

std::shared_ptr<Tween> DOFloat(float from, float to, float duration, std::function<void(float)> setter) {
    auto tween = std::allocate_shared<FloatTween>(RecyclingAllocator<FloatTween>(), from, to, duration,
                                                  std::move(setter));
    TweenSystem::Register(tween, Scene::Active());
    return tween;
}

int DOKill(Transform* target, bool complete) {
    if (!target) return 0;
    // Looks the system up without TweenSystem::Of, so killing never adds a system to a scene that
    // has none.
    TweenSystem* system = target->gameObject()->GetScene()->GetSystem<TweenSystem>();
    return system ? system->Kill(target, complete) : 0;
}

} // namespace engine
