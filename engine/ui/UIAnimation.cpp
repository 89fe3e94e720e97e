#include "engine/ui/UIAnimation.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void UIAnimation::Play() {
    time_ = 0.0f;
    playing_ = true;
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
    if (time_ >= clip.length) {
        if (clip.loop && clip.length > 0.0f) {
            time_ = Mathf::Repeat(time_, clip.length);
        } else {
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
        Vector3 s = transform()->LocalScale();
        if (clip.scaleX.Length() > 0) s.x = clip.scaleX.Evaluate(t);
        if (clip.scaleY.Length() > 0) s.y = clip.scaleY.Evaluate(t);
        transform()->SetLocalScale(s);
    }
    if (clip.alpha.Length() > 0) {
        const float a = clip.alpha.Evaluate(t);
        if (CanvasGroup* group = GetComponent<CanvasGroup>())
            group->alpha = a;
        else if (Graphic* g = GetComponent<Graphic>())
            g->color.a = a;
    }
}

} // namespace engine
