/*
 * Moves one tween from start to end. Step() spends the delay, then passes the new time to Goto(),
 * which starts the tween on first use, renders, runs the callbacks and marks completion. Goto()
 * doesn't kill a tween for reaching its end: Step() and Complete() do so afterwards, while a
 * sequence's children wait for its OnKilled(). Callbacks may end the tween, so the flags are
 * checked again after them.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <utility>

namespace engine {

Tween::Tween(float duration) : duration_(std::max(0.0f, duration)) {}

Tween& Tween::SetEase(Ease ease, float overshoot) {
    ease_ = ease;
    overshoot_ = overshoot;
    curve_.reset();
    return *this;
}

Tween& Tween::SetEase(AnimationCurve curve) {
    // While a curve is set it wins over ease_; the other SetEase clears it.
    curve_ = std::move(curve);
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (started_) return *this;
    delay_ = std::max(0.0f, seconds);
    delayLeft_ = delay_;
    return *this;
}

Tween& Tween::SetUpdate(UpdateType type) {
    updateType_ = type;
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    onUpdate_ = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    onComplete_ = std::move(callback);
    return *this;
}

Tween& Tween::OnKill(std::function<void()> callback) {
    onKill_ = std::move(callback);
    return *this;
}

void Tween::Play() {
    if (!killed_ && !complete_) playing_ = true;
}

void Tween::Pause() {
    playing_ = false;
}

void Tween::Complete() {
    if (killed_ || complete_ || nested_) return;
    // A completion callback may drop the owner's last reference to this tween.
    auto keep = weak_from_this().lock();
    delayLeft_ = 0;
    Goto(duration_);
    Kill();
}

void Tween::Kill(bool complete) {
    if (killed_) return;
    auto keep = weak_from_this().lock();
    if (complete && !complete_) {
        delayLeft_ = 0;
        Goto(duration_);
        // Going to the end ran callbacks, and one of them may have killed the tween already.
        if (killed_) return;
    }
    // Set before OnKilled() and the callback, so a Kill() from inside them returns at once.
    killed_ = true;
    playing_ = false;
    OnKilled();
    // Moved out so captures die now: a callback holding its own tween would otherwise never free.
    auto onKill = std::move(onKill_);
    onUpdate_ = nullptr;
    onComplete_ = nullptr;
    if (onKill) onKill();
}

void Tween::Step(float deltaTime) {
    if (killed_ || complete_ || !playing_ || nested_) return;
    auto keep = weak_from_this().lock();
    if (TargetLost()) {
        Kill();
        return;
    }
    deltaTime = std::max(0.0f, deltaTime);
    if (delayLeft_ > 0) {
        delayLeft_ -= deltaTime;
        if (delayLeft_ > 0) return;
        // Time left over from the delay goes to the tween: 0.1 left and a step of 0.25 give it
        // 0.15.
        deltaTime = -delayLeft_;
        delayLeft_ = 0;
    }
    Goto(elapsed_ + deltaTime);
    if (complete_) Kill();
}

void Tween::Goto(float time) {
    if (killed_ || complete_) return;
    if (TargetLost()) {
        Kill();
        return;
    }
    if (!started_) {
        started_ = true;
        Startup();
    }
    elapsed_ = std::clamp(time, 0.0f, duration_);
    Render(elapsed_);
    if (onUpdate_) onUpdate_();
    // The update callback may have ended the tween itself.
    if (killed_ || complete_ || elapsed_ < duration_) return;
    complete_ = true;
    playing_ = false;
    auto onComplete = std::move(onComplete_);
    if (onComplete) onComplete();
}

float Tween::EasedProgress(float time) const {
    // A zero duration counts as finished, which also avoids dividing by zero.
    const float t = duration_ > 0 ? std::clamp(time / duration_, 0.0f, 1.0f) : 1.0f;
    if (curve_) return curve_->Evaluate(t);
    return EaseValue(ease_, t, overshoot_);
}

} // namespace engine
