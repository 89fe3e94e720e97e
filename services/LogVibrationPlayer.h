// The main system's vibration player until the device vibrator is wired: keeps the on/off
// choice and writes each pulse to the log.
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
    static void Reflect(engine::TypeBuilder<LogVibrationPlayer>& t);

    void PlayVibration() override;
    bool VibrationEnabled() const override { return vibrationEnabled; }
    void HandleToggleVibration() override;
    int PulseCount() const { return pulses_; }

    bool vibrationEnabled = true;

private:
    int pulses_ = 0;
};

} // namespace Pelkin::HyperCasual
