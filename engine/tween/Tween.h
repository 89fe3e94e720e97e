// A tween: a value driven from where it stands to an end value over a duration, with an ease,
// an optional delay and callbacks. Created by the DO* functions (Tweens.h) or as a Sequence, played
// at once and stepped on game time by the scene's TweenSystem until it completes or is killed.
#pragma once

#include "engine/core/Curve.h"
#include "engine/tween/Ease.h"

#include <functional>
#include <memory>
#include <optional>

namespace engine {

class Transform;

// Which clock steps a tween.
enum class UpdateType {
    // Every frame with the game's delta time.
    Normal,
    // Every fixed step with the fixed delta time.
    Fixed,
    // Every frame with real time, ignoring the time scale.
    Unscaled,
    // Only by the owner's calls to Step.
    Manual,
};

class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    Tween& SetEase(Ease ease, float overshoot = DEFAULT_OVERSHOOT);
    // A curve over 0..1 in place of an ease.
    Tween& SetEase(AnimationCurve curve);
    // Seconds before the tween starts; its start values are taken when the delay has passed.
    Tween& SetDelay(float seconds);
    Tween& SetUpdate(UpdateType type);
    // Fires after every step that moved the tween, the last one included.
    Tween& OnUpdate(std::function<void()> callback);
    // Fires once, when the tween reaches its end by stepping or by Complete.
    Tween& OnComplete(std::function<void()> callback);
    // Fires once, when the tween is killed (also after it completes on its own).
    Tween& OnKill(std::function<void()> callback);

    // Resumes a paused tween; tweens play from creation, so calling it again does nothing.
    void Play();
    void Pause();
    // Jumps to the end, runs the completion callback once and kills the tween.
    void Complete();
    // Stops the tween where it is without completing it, unless `complete` is set.
    void Kill(bool complete = false);
    // Advances by `deltaTime` seconds; the TweenSystem calls it, owners of Manual tweens too.
    void Step(float deltaTime);

    // False once killed; a completed tween is killed.
    bool IsActive() const { return !killed_; }
    bool IsPlaying() const { return playing_ && !killed_ && !complete_; }
    bool IsComplete() const { return complete_; }
    // Seconds of the tween itself, without its delay.
    float Duration() const { return duration_; }
    float Elapsed() const { return elapsed_; }
    float Delay() const { return delay_; }
    UpdateType Update() const { return updateType_; }
    // True inside a Sequence, which then steps it.
    bool IsNested() const { return nested_; }
    // The transform this tween drives; null for value tweens and sequences.
    virtual Transform* Target() const { return nullptr; }

protected:
    explicit Tween(float duration);
    // Takes the start values, at the first step after the delay.
    virtual void Startup() {}
    // Shows the tween at `time` seconds in [0, Duration()].
    virtual void Render(float time) = 0;
    // True when the tween drives an object that has been destroyed.
    virtual bool TargetLost() const { return false; }
    virtual void OnKilled() {}
    // The ease applied to the progress at `time`; 1 for a zero-length tween.
    float EasedProgress(float time) const;

    float duration_ = 0;

private:
    friend class Sequence;

    // Starts if needed, renders and runs the update and completion callbacks.
    void Goto(float time);

    float elapsed_ = 0;
    float delay_ = 0;
    float delayLeft_ = 0;
    Ease ease_ = Ease::OutQuad;
    float overshoot_ = DEFAULT_OVERSHOOT;
    std::optional<AnimationCurve> curve_;
    UpdateType updateType_ = UpdateType::Normal;
    bool playing_ = true;
    bool started_ = false;
    bool complete_ = false;
    bool killed_ = false;
    bool nested_ = false;
    std::function<void()> onUpdate_;
    std::function<void()> onComplete_;
    std::function<void()> onKill_;
};

} // namespace engine
