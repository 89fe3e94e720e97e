// A tween made of tweens and callbacks placed on one timeline: Append puts one after the rest,
// Insert at a given time, Join alongside the last one placed. The sequence steps its children, so
// they are not stepped on their own; it completes when its last child ends.
#pragma once

#include "engine/core/RecyclingPool.h"
#include "engine/tween/Tween.h"

#include <memory>
#include <vector>

namespace engine {

class Scene;

class Sequence final : public Tween {
public:
    // A new, empty sequence playing in the active scene's TweenSystem.
    static std::shared_ptr<Sequence> Create();
    // A sequence registered nowhere; its owner steps it (tests, tools).
    static std::shared_ptr<Sequence> CreateUnregistered();

    // Children must be fresh: not yet started, not killed, not in another sequence; the sequence
    // must not have started either. A refused child logs a warning and is left as it was.
    Sequence& Append(const std::shared_ptr<Tween>& tween);
    Sequence& Insert(float atTime, const std::shared_ptr<Tween>& tween);
    Sequence& Join(const std::shared_ptr<Tween>& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> callback);
    Sequence& InsertCallback(float atTime, std::function<void()> callback);

    size_t ChildCount() const { return items_.size(); }

    Sequence() : Tween(0) { SetEase(Ease::Linear); }

protected:
    void Render(float time) override;
    bool TargetLost() const override;
    void OnKilled() override;

private:
    struct Item {
        float start = 0;
        std::shared_ptr<Tween> tween;
        std::function<void()> callback;
        bool fired = false;
    };
    bool Accepts(const std::shared_ptr<Tween>& tween) const;
    void Place(float atTime, const std::shared_ptr<Tween>& tween);

    // Sequences come and go with the effects that run them: their lists come from the pool.
    std::vector<Item, RecyclingAllocator<Item>> items_;
    // Start of the child placed last, where Join puts the next one.
    float lastStart_ = 0;
    // Set at the first render; the timeline is fixed from then on.
    bool locked_ = false;
};

} // namespace engine
