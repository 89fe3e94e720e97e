/*
 * Sends sounds, vibration, camera shake and hit stop to the installed receiver, or by default to a
 * stateless one that looks the main system up again on every call. The default receiver also
 * varies swing sounds, drawing from a random state kept here; an installed one gets the caller's
 * plain values.
 */
#include "slash/SlashFeedback.h"

#include "framework/MainSystem.h"
#include "presentation/Shaker.h"
#include "slash/SlashMan.h"

#include <cmath>
#include <cstdint>

namespace {

// Everything goes through the running main system; without one there is nobody to hear it.
class MainSystemFeedback final : public SlashFeedback {
public:
    int PlaySE2(const std::string& name, float volume, float pitch, bool useRandomPitch) override {
        Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton();
        if (!mainSystem) return -1;
        if (IsSwingSound(name)) {
            const Variation v = VarySwing(volume, pitch);
            return mainSystem->PlaySE2(name, v.volume, v.pitch, useRandomPitch);
        }
        return mainSystem->PlaySE2(name, volume, pitch, useRandomPitch);
    }
    void PlayVibration() override {
        if (Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton()) mainSystem->PlayVibration();
    }
    void ShakeCamera(float duration, float amount) override {
        Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton();
        if (!mainSystem) return;
        if (Corvane::ICameraShaker* shaker = mainSystem->MainCameraShaker()) shaker->Shake(duration, amount);
    }
    void HitStop(float duration) override {
        if (Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton())
            mainSystem->EmitHitStop(duration);
    }
};

MainSystemFeedback mainSystemFeedback;
SlashFeedback* installed = nullptr;
// Xorshift maps zero to itself, so the seed must be nonzero; from such a seed the state never
// becomes zero.
uint32_t swingState = 0x9E3779B9u;

// Uniform in [0, 1) from a xorshift sequence of its own.
float NextSwingUnit() {
    swingState ^= swingState << 13;
    swingState ^= swingState >> 17;
    swingState ^= swingState << 5;
    // A float holds 24 bits exactly, so the result stays below 1; dividing all 32 bits could round
    // up to 1.
    return float(swingState >> 8) / float(1u << 24);
}

} // namespace

SlashFeedback::Variation SlashFeedback::VarySwing(float volume, float pitch) {
    const float semitones = (NextSwingUnit() * 2.0f - 1.0f) * SWING_SEMITONES;
    // A draw of 0 gives -2.5, 0.5 gives -1 and values near 1 approach +0.5.
    const float level = NextSwingUnit() * (SWING_QUIETER_DB + SWING_LOUDER_DB) - SWING_QUIETER_DB;
    return {volume + level, pitch * std::exp2(semitones / 12.0f)};
}

bool SlashFeedback::IsSwingSound(const std::string& name) {
    return name == SlashMan::DRAG_SOUND;
}

SlashFeedback& SlashFeedback::Current() {
    return installed ? *installed : mainSystemFeedback;
}

// The pointer is borrowed, so the receiver must stay alive until another one or null is installed.
void SlashFeedback::Install(SlashFeedback* feedback) {
    installed = feedback;
}
