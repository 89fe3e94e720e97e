/*
 * Moves a scene's animation on by one frame: first the playing graphs in the shared registry, then
 * the legacy Animation components, then the directors. The component lists hold handles, and a
 * registered_ flag on each component keeps it from being listed twice. After each pass, components
 * that are disabled or gone are dropped from the list, so they must be added again to be stepped.
 */
#include "engine/anim/AnimationSystem.h"

#include "engine/anim/Animation.h"
#include "engine/anim/GraphRegistry.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace engine {

AnimationSystem* AnimationSystem::Of(Scene* scene) {
    if (!scene) return nullptr;
    if (auto* system = scene->GetSystem<AnimationSystem>()) return system;
    return static_cast<AnimationSystem*>(scene->AddSystem(std::make_unique<AnimationSystem>(scene)));
}

void AnimationSystem::Add(Animation* animation) {
    if (animation->registered_) return;
    animation->registered_ = true;
    animations_.emplace_back(animation);
}

void AnimationSystem::Add(PlayableDirector* director) {
    if (director->registered_) return;
    director->registered_ = true;
    directors_.emplace_back(director);
}

void AnimationSystem::OnUpdate() {
    const float dt = Time::deltaTime();
    // By index: a pose may reach a component that creates another graph.
    auto& records = GraphRegistry::Instance().records;
    for (size_t i = 0; i < records.size(); ++i) {
        GraphRecord& record = records[i];
        if (!record.alive || !record.playing || !record.clip) continue;
        Animator* animator = record.output.Get();
        // The registry is not tied to a scene, so graphs of animators elsewhere are passed over
        // and their time is not moved here.
        if (!animator || animator->gameObject()->GetScene() != scene_) continue;
        record.time += static_cast<double>(dt) * record.speed;
        record.Pose();
    }

    for (size_t i = 0; i < animations_.size(); ++i) {
        Animation* animation = animations_[i].Get();
        if (animation && animation->IsActiveAndEnabled()) animation->Advance(dt);
    }
    std::erase_if(animations_, [](const Handle<Animation>& h) {
        Animation* a = h.Get();
        if (a && a->IsActiveAndEnabled()) return false;
        // Clearing the flag lets a later Add list the component again; left set, Add would return
        // early and the component would stay still.
        if (a) a->registered_ = false;
        return true;
    });

    for (size_t i = 0; i < directors_.size(); ++i) {
        PlayableDirector* director = directors_[i].Get();
        if (director && director->IsActiveAndEnabled()) director->Advance(dt);
    }
    std::erase_if(directors_, [](const Handle<PlayableDirector>& h) {
        PlayableDirector* d = h.Get();
        if (d && d->IsActiveAndEnabled()) return false;
        if (d) d->registered_ = false;
        return true;
    });
}

} // namespace engine
