/*
 * Rebuilds a list of targets at each game start from the completion conditions found under the
 * current level, and listens to each one. An achieved target updates the count, the bar and its
 * marker through HandleAchieved, while Update moves the remaining markers and drives the screen
 * fade from two timers. The list keeps its size between game starts, because the listeners address
 * targets by index. ForgetTargets must run before the list is rebuilt or this component goes away,
 * since the listeners hold a pointer to it.
 */
#include "framework/LevelProgress.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/MainSystem.h"

#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace Corvane {

// Level and scene data use these strings as keys, so renaming one disconnects the values already
// saved under it.
void LevelProgress::Reflect(engine::TypeBuilder<LevelProgress>& t) {
    t.Field("levelLabel", &LevelProgress::levelLabel)
        .Field("remainingLabel", &LevelProgress::remainingLabel)
        .Field("progressFill", &LevelProgress::progressFill)
        .Field("screenFade", &LevelProgress::screenFade)
        .Field("fadeInDuration", &LevelProgress::fadeInDuration)
        .Field("fadeOutDelay", &LevelProgress::fadeOutDelay)
        .Field("fadeOutDuration", &LevelProgress::fadeOutDuration)
        .Field("markerMesh", &LevelProgress::markerMesh)
        .Field("markerMaterial", &LevelProgress::markerMaterial)
        .Field("markerSize", &LevelProgress::markerSize)
        .Field("markerHeight", &LevelProgress::markerHeight)
        .Field("markerBobAmplitude", &LevelProgress::markerBobAmplitude)
        .Field("markerBobSpeed", &LevelProgress::markerBobSpeed)
        .Field("markerSpinSpeed", &LevelProgress::markerSpinSpeed)
        .Field("clickSound", &LevelProgress::clickSound)
        .Method("PlayClick", &LevelProgress::PlayClick);
}

// Counts what has not been reported as achieved, so a target destroyed without reporting is still
// included.
int LevelProgress::RemainingCount() const {
    return static_cast<int>(std::count_if(targets_.begin(), targets_.end(),
                                          [](const Target& target) { return !target.achieved; }));
}

engine::GameObject* LevelProgress::MarkerOf(int i) const {
    if (i < 0 || i >= TargetCount()) return nullptr;
    return targets_[static_cast<size_t>(i)].marker.Get();
}

// A missing group reads as 0, the same as a clear screen.
float LevelProgress::ScreenFadeAlpha() const {
    const engine::CanvasGroup* group = screenFade.Get();
    return group ? group->alpha : 0.0f;
}

// Old listeners and markers go first, then targets are collected, and labels are refreshed last so
// that they show the new counts. Without a level the list stays empty, but the timers, labels and
// fade are still reset.
void LevelProgress::HandleGameStart() {
    ForgetTargets();
    sinceStart_ = 0.0f;
    sinceEnd_ = -1.0f;
    MainSystem* main = MainSystem::Singleton();
    ILevel* level = main ? main->CurrentLevel() : nullptr;
    if (level) {
        engine::GameObject* root = level->sceneObject();
        for (ILevelCompleteCondition* condition : root->GetComponentsInChildren<ILevelCompleteCondition>()) {
            auto* component = dynamic_cast<engine::Component*>(condition);
            if (!component) continue;
            Target target;
            target.condition = engine::Handle<engine::Component>(component);
            target.object = engine::Handle<engine::GameObject>(component->gameObject());
            targets_.push_back(target);
        }
        // A second pass, so the list has its final size before any listener is added. Each
        // listener captures an index, which stays valid where a reference could dangle if the
        // vector grew.
        for (size_t i = 0; i < targets_.size(); ++i) {
            Target& target = targets_[i];
            auto* condition = dynamic_cast<ILevelCompleteCondition*>(target.condition.Get());
            target.listener = condition->OnComplete().AddListener([this, i] { HandleAchieved(i); });
            engine::GameObject* object = target.object.Get();
            // The marker hovers over the whole target, whatever its parts (effects aside).
            bool any = false;
            engine::Bounds bounds;
            for (const engine::MeshRenderer* renderer :
                 object->GetComponentsInChildren<engine::MeshRenderer>()) {
                const engine::Bounds b = renderer->bounds();
                if (b.Size() == engine::Vector3(0.0f)) continue;
                // The first usable box replaces the default one; merging with the default would
                // stretch the result towards the world origin.
                if (!any) bounds = b;
                bounds.Encapsulate(b);
                any = true;
            }
            const float top = any ? bounds.Max().y : object->transform()->Position().y;
            // Stored relative to the object so that the marker can follow it. With the object at y
            // 1, a top at 2.5 and markerHeight 0.9, lift is 2.4 and the marker rests at 3.4.
            target.lift = top - object->transform()->Position().y + markerHeight;
            // Without a mesh or material the target is still counted and listened to; it just gets
            // no marker.
            if (!markerMesh || !markerMaterial) continue;
            // Under the level, so the markers go with it.
            engine::GameObject* marker = engine::GameObject::Create("TargetMarker", root->transform());
            marker->AddComponent<engine::MeshFilter>(markerMesh);
            auto* renderer = marker->AddComponent<engine::MeshRenderer>();
            renderer->SetSharedMaterial(markerMaterial);
            renderer->shadowCastingMode = engine::ShadowCastingMode::Off;
            marker->transform()->SetLocalScale(engine::Vector3(markerSize));
            target.marker = engine::Handle<engine::GameObject>(marker);
            // Placed at once, so the marker does not show at the level's origin before the next
            // Update.
            PlaceMarker(target, 0.0f);
        }
    }
    if (engine::Text* label = levelLabel.Get())
        label->text = "LEVEL " + std::to_string((main ? main->CurrentLevelIndex() : 0) + 1);
    RefreshLabels();
    // Starts opaque only when there is a fade to clear it again.
    if (engine::CanvasGroup* fade = screenFade.Get()) fade->alpha = fadeInDuration > 0 ? 1.0f : 0.0f;
}

// A value of zero or more switches Update from fading in to fading out, until the next game start
// sets it back to -1.
void LevelProgress::HandleGameEnd(bool) {
    sinceEnd_ = 0.0f;
}

void LevelProgress::PlayClick() {
    if (MainSystem* main = MainSystem::Singleton(); main && !clickSound.empty()) main->PlaySE(clickSound);
}

// A condition that fires twice is counted once. The listener stays attached until ForgetTargets,
// so this check is what absorbs the repeats.
void LevelProgress::HandleAchieved(size_t index) {
    if (index >= targets_.size() || targets_[index].achieved) return;
    Target& target = targets_[index];
    target.achieved = true;
    if (engine::GameObject* marker = target.marker.Get()) engine::Destroy(marker);
    target.marker = nullptr;
    RefreshLabels();
}

void LevelProgress::RefreshLabels() {
    const int total = TargetCount();
    const int remaining = RemainingCount();
    if (engine::Text* label = remainingLabel.Get())
        label->text = remaining > 0 ? std::to_string(remaining) + " LEFT" : "DONE";
    if (engine::RectTransform* fill = progressFill.Get()) {
        // With 1 of 4 targets achieved, done is 0.25; a fill whose left anchor is 0.2 then gets a
        // right anchor of 0.2 + 0.8 * 0.25 = 0.4. No targets gives 0 instead of a division by
        // zero.
        const float done = total > 0 ? float(total - remaining) / float(total) : 0.0f;
        fill->anchorMax.x = fill->anchorMin.x + (1.0f - fill->anchorMin.x) * done;
    }
}

// Works from the object's present position and the absolute time instead of adding steps, so a
// moving target is followed and no error builds up.
void LevelProgress::PlaceMarker(Target& target, float time) const {
    engine::GameObject* marker = target.marker.Get();
    const engine::GameObject* object = target.object.Get();
    if (!marker || !object) return;
    const float bob = markerBobAmplitude * std::sin(time * markerBobSpeed);
    marker->transform()->SetPosition(object->transform()->Position() +
                                     engine::Vector3(0.0f, target.lift + bob, 0.0f));
    // A cube standing on one corner reads as a gem pointing down at the target.
    static const engine::Quaternion ON_CORNER =
        glm::rotation(glm::normalize(engine::Vector3(1.0f, 1.0f, 1.0f)), engine::Vector3(0.0f, 1.0f, 0.0f));
    const engine::Quaternion spin =
        glm::angleAxis(glm::radians(time * markerSpinSpeed), engine::Vector3(0.0f, 1.0f, 0.0f));
    // The right-hand rotation applies first: the cube is stood on its corner, then turned about
    // the vertical. Swapped, it would turn about its own tilted axis and wobble.
    marker->transform()->SetRotation(spin * ON_CORNER);
}

void LevelProgress::Update() {
    // Unscaled, so the slow motion at completion does not stretch the fades or the marker
    // movement.
    const float dt = engine::Time::unscaledDeltaTime();
    sinceStart_ += dt;
    for (Target& target : targets_) {
        if (target.achieved) continue;
        // A target gone without reporting takes its marker with it.
        if (!target.object) {
            if (engine::GameObject* marker = target.marker.Get()) engine::Destroy(marker);
            target.marker = nullptr;
            continue;
        }
        PlaceMarker(target, sinceStart_);
    }
    engine::CanvasGroup* fade = screenFade.Get();
    if (!fade) return;
    if (sinceEnd_ >= 0.0f) {
        sinceEnd_ += dt;
        // With a delay of 1.6 and a duration of 0.35, t is negative and clamped to clear until 1.6
        // s, reaches 0.5 at 1.775 s, and stays at 1 from 1.95 s until the next game start.
        const float t = fadeOutDuration > 0 ? (sinceEnd_ - fadeOutDelay) / fadeOutDuration : 1.0f;
        fade->alpha = std::clamp(t, 0.0f, 1.0f);
    } else {
        const float t = fadeInDuration > 0 ? sinceStart_ / fadeInDuration : 1.0f;
        fade->alpha = 1.0f - std::clamp(t, 0.0f, 1.0f);
    }
}

// Conditions may already be destroyed along with their level; their handles then read null and
// there is no listener to remove. For those still alive, removal keeps them from calling into a
// cleared list or a destroyed component.
void LevelProgress::ForgetTargets() {
    for (Target& target : targets_) {
        if (auto* condition = dynamic_cast<ILevelCompleteCondition*>(target.condition.Get()))
            condition->OnComplete().RemoveListener(target.listener);
        if (engine::GameObject* marker = target.marker.Get()) engine::Destroy(marker);
    }
    targets_.clear();
}

void LevelProgress::OnDestroy() {
    ForgetTargets();
}

} // namespace Corvane
