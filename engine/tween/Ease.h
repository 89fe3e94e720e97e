// Easing functions for tweens: maps a tween's linear progress 0..1 to the value it shows. The
// usual family of Robert Penner's eases; Back overshoots past 1 and Elastic rings around it.
#pragma once

namespace engine {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// How far Back eases swing past their ends; 1.70158 gives a 10% overshoot.
inline constexpr float DEFAULT_OVERSHOOT = 1.70158f;

// Eased value of progress t in [0, 1]; 0 at t = 0 and 1 at t = 1 for every ease.
float EaseValue(Ease ease, float t, float overshoot = DEFAULT_OVERSHOOT);

} // namespace engine
