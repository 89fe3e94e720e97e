// The legacy single-clip animation component: plays its default clip on its own object's hierarchy,
// on game time. Used for small effects such as a damage indicator or a prop's crying loop.
#pragma once

#include "engine/anim/AnimationClip.h"
#include "engine/anim/ClipBinding.h"
#include "engine/core/Component.h"

#include <memory>

namespace engine {

template <class T>
class TypeBuilder;

class Animation final : public Component {
public:
    Animation() = default;
    Animation(const Animation& other);

    // Plays the default clip from its start; false when there is none.
    bool Play();
    // Stops where it is; the pose stays.
    void Stop();
    bool IsPlaying() const { return playing_; }
    double Time() const { return time_; }

    // The default clip.
    std::shared_ptr<const AnimationClip> clip;
    // Plays the default clip when first enabled.
    bool playAutomatically = true;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Called by the AnimationSystem each frame while this is active and enabled.
    void Advance(float deltaTime);

    static void Reflect(TypeBuilder<Animation>& t);

private:
    friend class AnimationSystem;
    // In the system's list; it drops components that are disabled or gone.
    bool registered_ = false;
    ClipBinding binding_;
    double time_ = 0;
    bool playing_ = false;
    bool autoPlayDone_ = false;
};

} // namespace engine
