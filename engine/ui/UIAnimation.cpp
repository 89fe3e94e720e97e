/*
 * Advances a clip's clock and writes its curves onto the element's position, scale and alpha. Play
 * resets the clock and poses the element at once, Update moves the clock on and samples again, and
 * Stop only halts the clock. Sample changes neither the clock nor the playing flag, so it can also
 * pose an element that isn't playing.
 */
#include "engine/ui/UIAnimation.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void UIAnimation::Play() {
    time_ = 0.0f;
    playing_ = true;
    // Posing now means the element doesn't keep its old look until the next Update.
    if (playing_) Sample(0.0f);
}

void UIAnimation::Stop() {
    playing_ = false;
}

void UIAnimation::OnEnable() {
    if (playOnEnable) Play();
}

void UIAnimation::Update() {
    if (!playing_) return;
    time_ += (useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()) * speed;
    // A loop carries the overshoot over: with length 1, time 1.05 wraps to 0.05. A zero-length
    // clip takes the other branch even when looping, as there is no period to wrap by.
    if (time_ >= clip.length) {
        if (clip.loop && clip.length > 0.0f) {
            time_ = Mathf::Repeat(time_, clip.length);
        } else {
            // Clamped to the end and still sampled below, so a long frame can't skip the final
            // pose.
            time_ = clip.length;
            playing_ = false;
        }
    }
    Sample(time_);
}

void UIAnimation::Sample(float t) {
    if (clip.positionX.Length() > 0 || clip.positionY.Length() > 0)
        if (RectTransform* rt = GetComponent<RectTransform>()) {
            if (clip.positionX.Length() > 0) rt->anchoredPosition.x = clip.positionX.Evaluate(t);
            if (clip.positionY.Length() > 0) rt->anchoredPosition.y = clip.positionY.Evaluate(t);
        }
    if (clip.scaleX.Length() > 0 || clip.scaleY.Length() > 0) {
        // Starts from the current scale, so an axis without keys, and z, keep their values.
        Vector3 s = transform()->LocalScale();
        if (clip.scaleX.Length() > 0) s.x = clip.scaleX.Evaluate(t);
        if (clip.scaleY.Length() > 0) s.y = clip.scaleY.Evaluate(t);
        transform()->SetLocalScale(s);
    }
    if (clip.alpha.Length() > 0) {
        const float a = clip.alpha.Evaluate(t);
        // A group takes precedence, and the graphic's own colour is then left untouched.
        if (CanvasGroup* group = GetComponent<CanvasGroup>())
            group->alpha = a;
        else if (Graphic* g = GetComponent<Graphic>())
            g->color.a = a;
    }
}

void UIAnimationClip::Reflect(TypeBuilder<UIAnimationClip>& t) {
    t.Field("length", &UIAnimationClip::length)
        .Field("loop", &UIAnimationClip::loop)
        .Field("positionX", &UIAnimationClip::positionX)
        .Field("positionY", &UIAnimationClip::positionY)
        .Field("scaleX", &UIAnimationClip::scaleX)
        .Field("scaleY", &UIAnimationClip::scaleY)
        .Field("alpha", &UIAnimationClip::alpha);
}

void UIAnimation::Reflect(TypeBuilder<UIAnimation>& t) {
    t.Field("clip", &UIAnimation::clip)
        .Field("playOnEnable", &UIAnimation::playOnEnable)
        .Field("useUnscaledTime", &UIAnimation::useUnscaledTime)
        .Field("speed", &UIAnimation::speed)
        .Method("Play", &UIAnimation::Play)
        .Method("Stop", &UIAnimation::Stop);
}

} // namespace engine
