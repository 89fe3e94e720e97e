// Poses a character with one clip named by the animation list, played straight onto its animator
// through a single-clip graph; clips load through the main system's resource manager once and stay
// cached. The fragile ragdoll switches it off when the body goes to physics.
#pragma once

#include "engine/anim/PlayableGraph.h"
#include "engine/core/Component.h"
#include "framework/ResourceNames.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {
class AnimationClip;
class Animator;
template <class T>
class TypeBuilder;
} // namespace engine

class AnimationPlayer : public engine::Component {
public:
    // Finds the clip path of a list entry; the main system's resource manager unless replaced
    // (tools, tests). Empty when unknown.
    using PathSource = std::function<std::string(Corvane::AnimationsList name)>;
    static void SetPathSource(PathSource source);

    void Play(Corvane::AnimationsList name);
    void Load(Corvane::AnimationsList name);
    // Loads a clip a character may play later, while its level loads, so that a first play in
    // the running level reads and parses no file. Quiet when the clip is unknown or already loaded:
    // Play reports a missing clip when it is asked for.
    void Preload(Corvane::AnimationsList name);
    void Stop();
    void StopAnimator();
    bool IsActiveAnimator() const;
    bool IsLoaded(Corvane::AnimationsList name) const { return animations.count(name) != 0; }
    const engine::PlayableGraph& Graph() const { return playableGraph; }

    engine::Handle<engine::Animator> animator;

    static void Reflect(engine::TypeBuilder<AnimationPlayer>& t);

    void OnDestroy() override;

private:
    std::map<Corvane::AnimationsList, std::shared_ptr<const engine::AnimationClip>> animations;
    // The graph of the clip now playing; invalid when none.
    engine::PlayableGraph playableGraph;
};
