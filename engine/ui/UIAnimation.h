// A small keyframed animation for UI elements: position, scale and alpha curves over a clip
// length, played once or looping (the damage indicator's flash, the tutorial hint's pulse).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Curve.h"

namespace engine {

template <class T>
class TypeBuilder;

// A curve without keys leaves its property alone. Position is the RectTransform's anchored
// position; alpha goes to a CanvasGroup on the object, else to its Graphic's colour.
struct UIAnimationClip {
    float length = 1.0f;
    bool loop = false;
    AnimationCurve positionX;
    AnimationCurve positionY;
    AnimationCurve scaleX;
    AnimationCurve scaleY;
    AnimationCurve alpha;
    static void Reflect(TypeBuilder<UIAnimationClip>& t);
};

class UIAnimation final : public Component {
public:
    UIAnimationClip clip;
    bool playOnEnable = false;
    bool useUnscaledTime = false;
    float speed = 1.0f;
    static void Reflect(TypeBuilder<UIAnimation>& t);

    // Restarts the clip from its first frame.
    void Play();
    // Stops where it is; the element keeps the values of that moment.
    void Stop();
    bool isPlaying() const { return playing_; }
    float time() const { return time_; }
    // Poses the element at clip time t.
    void Sample(float t);

    void OnEnable() override;
    void Update() override;

private:
    float time_ = 0.0f;
    bool playing_ = false;
};

} // namespace engine
