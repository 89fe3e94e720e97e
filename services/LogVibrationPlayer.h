// The main system's vibration player until the device vibrator is wired: keeps the on/off
// choice in the stored settings across runs and writes each pulse to the log.
#pragma once

#include "engine/core/Component.h"
#include "framework/PlayerInterfaces.h"

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Pelkin::HyperCasual {

class LogVibrationPlayer : public engine::Component, public Corvane::IVibrationPlayer {
public:
    // Stored-settings key of the on/off choice, an int 0 or 1; named as the save record will name it.
    static constexpr const char* VIBRATION_ENABLED_KEY = "vibrationEnabled";

    static void Reflect(engine::TypeBuilder<LogVibrationPlayer>& t);

    void PlayVibration() override;
    bool VibrationEnabled() const override { return vibrationEnabled; }
    void HandleToggleVibration() override;
    int PulseCount() const { return pulses_; }

    // The choice on a first run; a stored choice replaces it on waking.
    bool vibrationEnabled = true;

    void Awake() override;

private:
    int pulses_ = 0;
};

} // namespace Pelkin::HyperCasual
