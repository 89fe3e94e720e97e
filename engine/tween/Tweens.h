// The tweens game code starts on transforms and values: move, jump, rotate, scale and a plain
// float. Each plays at once in the TweenSystem of its target's scene; chain settings on the result:
//   DOJump(t, end, 3, 1, 2)->SetEase(Ease::InQuad).OnComplete([] { ... });
// A null target logs a warning and returns a tween that is already killed.
#pragma once

#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

#include <functional>
#include <memory>

namespace engine {

enum class RotateMode {
    // Shortest way to the end rotation.
    Fast,
    // Each Euler angle runs from its start value to the end value, so 720 on y turns twice.
    FastBeyond360,
    // The end value is added to the start rotation about the parent's (or world) axes.
    WorldAxisAdd,
    // The end value is added to the start rotation about the object's own axes.
    LocalAxisAdd,
};

std::shared_ptr<Tween> DOMove(Transform* target, const Vector3& end, float duration);
std::shared_ptr<Tween> DOLocalMove(Transform* target, const Vector3& end, float duration);
// Moves to `end` while jumping `numJumps` times (at least 1), each arc rising `jumpPower` above
// the straight line from start to end.
std::shared_ptr<Tween> DOJump(Transform* target, const Vector3& end, float jumpPower, int numJumps,
                              float duration);
std::shared_ptr<Tween> DOLocalJump(Transform* target, const Vector3& end, float jumpPower, int numJumps,
                                   float duration);
// End rotation as Euler angles in degrees.
std::shared_ptr<Tween> DORotate(Transform* target, const Vector3& end, float duration,
                                RotateMode mode = RotateMode::Fast);
std::shared_ptr<Tween> DOLocalRotate(Transform* target, const Vector3& end, float duration,
                                     RotateMode mode = RotateMode::Fast);
// Local scale.
std::shared_ptr<Tween> DOScale(Transform* target, const Vector3& end, float duration);
std::shared_ptr<Tween> DOScale(Transform* target, float end, float duration);
// A float from `from` to `to`, handed to `setter` at every step; plays in the active scene.
std::shared_ptr<Tween> DOFloat(float from, float to, float duration, std::function<void(float)> setter);

// Kills every tween driving `target` in its scene; returns how many.
int DOKill(Transform* target, bool complete = false);

} // namespace engine
