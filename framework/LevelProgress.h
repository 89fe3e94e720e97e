// Tells the player what a level asks: its number, how many completion targets still stand (a
// count and a bar), and a marker floating over each target until it is achieved. Also fades the
// screen in at every level start and out at the end of a completed one, and clicks for buttons.
// Lives beneath the main system, which calls it at game start and end.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/data/Event.h"
#include "framework/LevelContracts.h"
#include "framework/SystemInterfaces.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class CanvasGroup;
class Material;
class Mesh;
class RectTransform;
class Text;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Corvane {

class LevelProgress : public engine::Component, public ISystemGameStart, public ISystemGameEnd {
public:
    static void Reflect(engine::TypeBuilder<LevelProgress>& t);

    void HandleGameStart() override;
    void HandleGameEnd(bool isJustLooped) override;
    // Bound to buttons: the click sound through the main system.
    void PlayClick();

    int TargetCount() const { return static_cast<int>(targets_.size()); }
    int RemainingCount() const;
    // The marker of target i, or null once it is achieved (or gone with its object).
    engine::GameObject* MarkerOf(int i) const;
    float ScreenFadeAlpha() const;

    // "LEVEL n", n counting from 1.
    engine::Handle<engine::Text> levelLabel;
    // "n LEFT" while targets stand, then "DONE".
    engine::Handle<engine::Text> remainingLabel;
    // Its right anchor follows the share of targets achieved.
    engine::Handle<engine::RectTransform> progressFill;
    // A full-screen group faded from opaque to clear at every level start.
    engine::Handle<engine::CanvasGroup> screenFade;
    float fadeInDuration = 0.35f;
    // Real time after a completion before the screen starts to fade out, and how long that takes.
    float fadeOutDelay = 1.6f;
    float fadeOutDuration = 0.35f;
    std::shared_ptr<engine::Mesh> markerMesh;
    std::shared_ptr<engine::Material> markerMaterial;
    float markerSize = 0.7f;
    // Height of the marker above the top of its target's bounds.
    float markerHeight = 0.9f;
    float markerBobAmplitude = 0.15f;
    float markerBobSpeed = 4.0f;
    // Degrees per second about the vertical.
    float markerSpinSpeed = 90.0f;
    std::string clickSound = "Tap";

    void Update() override;
    void OnDestroy() override;

private:
    struct Target {
        engine::Handle<engine::Component> condition;
        engine::Handle<engine::GameObject> object;
        engine::Handle<engine::GameObject> marker;
        engine::Event<>::ListenerId listener = 0;
        // Marker height above the object's origin, taken once from its bounds at start.
        float lift = 0.0f;
        bool achieved = false;
    };
    void ForgetTargets();
    void HandleAchieved(size_t index);
    void RefreshLabels();
    void PlaceMarker(Target& target, float time) const;

    std::vector<Target> targets_;
    // Counts up from 0 at game start; the fade reads it on unscaled time.
    float sinceStart_ = 0.0f;
    // Negative while no completed level is fading out.
    float sinceEnd_ = -1.0f;
};

} // namespace Corvane
