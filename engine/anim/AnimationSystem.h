// Steps a scene's animation on game time after the components' updates and before late updates
// (so a late update sees this frame's pose): playing graphs of animators in this scene, legacy
// Animation components and timeline players.
#pragma once

#include "engine/core/Scene.h"

#include <vector>

namespace engine {

class Animation;
class PlayableDirector;

class AnimationSystem final : public SceneSystem {
public:
    static constexpr int ORDER = 0;

    explicit AnimationSystem(Scene* scene) : scene_(scene) {}
    // The scene's system, added when missing; scenes that animate should add one up front, since
    // adding a system while the scene runs its systems is unsafe.
    static AnimationSystem* Of(Scene* scene);

    int Order() const override { return ORDER; }
    void OnUpdate() override;

    void Add(Animation* animation);
    void Add(PlayableDirector* director);

private:
    Scene* scene_;
    std::vector<Handle<Animation>> animations_;
    std::vector<Handle<PlayableDirector>> directors_;
};

} // namespace engine
