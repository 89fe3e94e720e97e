/*
 * Keeps a scene's list of tweens and advances them. Add appends live tweens; OnFixedStep and
 * OnUpdate go through StepAll, which steps the tweens of one update type and then lets Compact
 * drop those that need no more stepping here. Tween callbacks may add or kill tweens in the middle
 * of a pass, so entries are erased only between passes, and stepping_ marks the time when they
 * must stay.
 */
#include "engine/tween/TweenSystem.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace engine {

TweenSystem* TweenSystem::Of(Scene* scene) {
    if (!scene) return nullptr;
    if (auto* system = scene->GetSystem<TweenSystem>()) return system;
    return static_cast<TweenSystem*>(scene->AddSystem(std::make_unique<TweenSystem>()));
}

void TweenSystem::Register(const std::shared_ptr<Tween>& tween, Scene* scene) {
    if (TweenSystem* system = Of(scene)) {
        system->Add(tween);
        return;
    }
    Log::Warning("Tween created with no scene to run it; it moves only when stepped by hand.");
}

void TweenSystem::Add(std::shared_ptr<Tween> tween) {
    if (tween && tween->IsActive()) tweens_.push_back(std::move(tween));
}

int TweenSystem::Kill(const Transform* target, bool complete) {
    if (!target) return 0;
    int killed = 0;
    // By index with a copy: a kill callback may start new tweens.
    for (size_t i = 0; i < tweens_.size(); ++i) {
        std::shared_ptr<Tween> tween = tweens_[i];
        // Nested tweens are left to their sequence. Killed entries stay in the list until the next
        // Compact, and the IsActive test keeps them out of the count.
        if (!tween->IsActive() || tween->IsNested() || tween->Target() != target) continue;
        tween->Kill(complete);
        ++killed;
    }
    return killed;
}

void TweenSystem::KillAll(bool complete) {
    for (size_t i = 0; i < tweens_.size(); ++i) {
        std::shared_ptr<Tween> tween = tweens_[i];
        if (!tween->IsNested()) tween->Kill(complete);
    }
    // During a pass StepAll compacts at its end; erasing here would shift entries under its index.
    if (!stepping_) Compact();
}

size_t TweenSystem::ActiveCount() const {
    return static_cast<size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) {
        return t->IsActive() && !t->IsNested() && t->Update() != UpdateType::Manual;
    }));
}

void TweenSystem::OnFixedStep(float dt) {
    StepAll(UpdateType::Fixed, dt, tweens_.size());
}

void TweenSystem::OnUpdate() {
    // Tweens started by callbacks of this pass wait for the next frame.
    const size_t count = tweens_.size();
    StepAll(UpdateType::Normal, Time::deltaTime(), count);
    StepAll(UpdateType::Unscaled, Time::unscaledDeltaTime(), count);
}

void TweenSystem::StepAll(UpdateType type, float dt, size_t count) {
    stepping_ = true;
    // The size test matters in the second pass of OnUpdate: the first may have compacted 10
    // entries to 7 while count is still 10.
    for (size_t i = 0; i < count && i < tweens_.size(); ++i) {
        // The vector may grow inside Step; the pointer stays valid because nothing is erased here.
        Tween* tween = tweens_[i].get();
        if (tween->Update() == type) tween->Step(dt);
    }
    stepping_ = false;
    Compact();
}

void TweenSystem::Compact() {
    std::erase_if(tweens_, [](const std::shared_ptr<Tween>& t) {
        return !t->IsActive() || t->IsNested() || t->Update() == UpdateType::Manual;
    });
}

} // namespace engine
