/*
 * Plays child tweens and callbacks from one timeline. The placing methods fill items_, growing
 * duration_ and moving lastStart_, until the first Render() locks the list. From then on each
 * Render() gives the children that are due their own local time through Goto(). nested_ marks a
 * child as driven from here, which makes its own Step() and Complete() do nothing. Killing the
 * sequence kills its children as well.
 */
#include "engine/tween/Sequence.h"

#include "engine/core/Log.h"
#include "engine/core/RecyclingPool.h"
#include "engine/core/Scene.h"
#include "engine/tween/TweenSystem.h"

#include <algorithm>

namespace engine {

std::shared_ptr<Sequence> Sequence::Create() {
    auto sequence = std::allocate_shared<Sequence>(RecyclingAllocator<Sequence>());
    TweenSystem::Register(sequence, Scene::Active());
    return sequence;
}

std::shared_ptr<Sequence> Sequence::CreateUnregistered() {
    auto sequence = std::allocate_shared<Sequence>(RecyclingAllocator<Sequence>());
    sequence->SetUpdate(UpdateType::Manual);
    return sequence;
}

bool Sequence::Accepts(const std::shared_ptr<Tween>& tween) const {
    const char* problem = nullptr;
    if (!tween)
        problem = "a null tween";
    else if (tween.get() == this)
        problem = "itself";
    else if (locked_ || !IsActive())
        problem = "a tween after the sequence started";
    else if (tween->nested_)
        problem = "a tween already in a sequence";
    else if (tween->started_ || !tween->IsActive())
        problem = "a tween that already ran";
    if (!problem) return true;
    Log::Warning(std::string("Sequence: cannot add ") + problem + "; it is left out.");
    return false;
}

void Sequence::Place(float atTime, const std::shared_ptr<Tween>& tween) {
    tween->nested_ = true;
    atTime = std::max(0.0f, atTime);
    items_.push_back({atTime, tween, nullptr, false});
    lastStart_ = atTime;
    // Appending a tween of delay 0.5 and duration 1 to an empty sequence ends the timeline at 1.5;
    // the next Append starts there, and a Join after that starts at 1.5 too.
    duration_ = std::max(duration_, atTime + tween->Delay() + tween->Duration());
}

Sequence& Sequence::Append(const std::shared_ptr<Tween>& tween) {
    if (Accepts(tween)) Place(duration_, tween);
    return *this;
}

Sequence& Sequence::Insert(float atTime, const std::shared_ptr<Tween>& tween) {
    if (Accepts(tween)) Place(atTime, tween);
    return *this;
}

Sequence& Sequence::Join(const std::shared_ptr<Tween>& tween) {
    if (Accepts(tween)) Place(lastStart_, tween);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    // Moves the end but not lastStart_, so a Join after an interval still lines up with the item
    // placed before it.
    if (!locked_) duration_ += std::max(0.0f, seconds);
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    return InsertCallback(duration_, std::move(callback));
}

Sequence& Sequence::InsertCallback(float atTime, std::function<void()> callback) {
    if (locked_ || !callback) return *this;
    atTime = std::max(0.0f, atTime);
    items_.push_back({atTime, nullptr, std::move(callback), false});
    lastStart_ = atTime;
    duration_ = std::max(duration_, atTime);
    return *this;
}

void Sequence::Render(float time) {
    locked_ = true;
    const float at = EasedProgress(time) * duration_;
    // A callback may kill the sequence; its children stay in items_ until it is freed.
    for (size_t i = 0; i < items_.size() && IsActive(); ++i) {
        // The reference stays valid through callbacks, because locked_ stops them adding to
        // items_.
        Item& item = items_[i];
        if (at < item.start) continue;
        if (item.callback) {
            if (!item.fired) {
                // Set before the call, so a callback that renders the sequence again doesn't fire
                // twice.
                item.fired = true;
                item.callback();
            }
            continue;
        }
        Tween& child = *item.tween;
        const float local = at - item.start - child.Delay();
        // At 2.0, a child placed at 1.5 with delay 0.25 gets local time 0.25. A child still in its
        // delay is left unstarted; a started, unfinished one is clamped to 0 by Goto() if the
        // timeline moves back.
        if (local < 0 && !child.started_) continue;
        child.Goto(local);
    }
}

bool Sequence::TargetLost() const {
    for (const Item& item : items_)
        if (item.tween && item.tween->IsActive() && item.tween->TargetLost()) return true;
    return false;
}

void Sequence::OnKilled() {
    for (Item& item : items_)
        if (item.tween) {
            // Finished children are killed too, which runs their OnKill callbacks and drops the
            // captures.
            item.tween->nested_ = false;
            item.tween->Kill();
        }
}

} // namespace engine
