#include "slash/SlashFeedback.h"

#include "framework/MainSystem.h"
#include "presentation/Shaker.h"

namespace {

// Everything goes through the running main system; without one there is nobody to hear it.
class MainSystemFeedback final : public SlashFeedback {
public:
    int PlaySE2(const std::string& name, float volume, float pitch, bool useRandomPitch) override {
        Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton();
        return mainSystem ? mainSystem->PlaySE2(name, volume, pitch, useRandomPitch) : -1;
    }
    void PlayVibration() override {
        if (Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton()) mainSystem->PlayVibration();
    }
    void ShakeCamera(float duration, float amount) override {
        Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton();
        if (!mainSystem) return;
        if (Corvane::ICameraShaker* shaker = mainSystem->MainCameraShaker()) shaker->Shake(duration, amount);
    }
};

MainSystemFeedback mainSystemFeedback;
SlashFeedback* installed = nullptr;

} // namespace

SlashFeedback& SlashFeedback::Current() {
    return installed ? *installed : mainSystemFeedback;
}

void SlashFeedback::Install(SlashFeedback* feedback) {
    installed = feedback;
}
