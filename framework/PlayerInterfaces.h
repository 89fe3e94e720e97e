// The players and the input the main system takes at start-up: screen input, interstitial ads,
// sound effects, camera shake and vibration. The service and presentation layers implement them.
#pragma once

#include "engine/core/Math.h"
#include "framework/AwaitableEnumerator.h"

#include <string>

namespace engine {
class PointerEventData;
}

namespace Corvane {

class IScreenInput {
public:
    virtual ~IScreenInput() = default;
    virtual bool IsPointerDown() const = 0;
    virtual engine::Vector2 ScreenPosition() const = 0;
    virtual engine::Vector2 NormalizedScreenPosition() const = 0;
    virtual void OnPointerDown(const engine::PointerEventData& eventData) = 0;
    virtual void OnPointerUp(const engine::PointerEventData& eventData) = 0;
};

class IInterstitialPlayer {
public:
    virtual ~IInterstitialPlayer() = default;
    // Completes when the advertisement attempt is over.
    virtual AwaitableEnumerator CoTryShowInterstitial(float interval) = 0;
};

// Volumes are decibel offsets, 0 unattenuated. Both return the channel index used.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    virtual int PlaySe(const std::string& name, float volume, bool loop, bool stopSame, float pitch,
                       float delay, bool useNativeAudio) = 0;
    virtual int PlaySeIfLouder(const std::string& name, float volume, float pitch, bool useNativeAudio) = 0;
};

// The main camera's shake; hits, explosions and breaking characters ask for it through the main
// system.
class ICameraShaker {
public:
    virtual ~ICameraShaker() = default;
    virtual void Shake(float duration, float amount) = 0;
};

class IVibrationPlayer {
public:
    virtual ~IVibrationPlayer() = default;
    virtual void PlayVibration() = 0;
    virtual bool VibrationEnabled() const = 0;
    virtual void HandleToggleVibration() = 0;
};

} // namespace Corvane
