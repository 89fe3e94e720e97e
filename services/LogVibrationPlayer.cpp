#include "services/LogVibrationPlayer.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <string>

namespace Pelkin::HyperCasual {

void LogVibrationPlayer::PlayVibration() {
    if (!vibrationEnabled) return;
    ++pulses_;
    engine::Log::Info("Vibration pulse " + std::to_string(pulses_) + " at " +
                      std::to_string(engine::Time::time()));
}

void LogVibrationPlayer::HandleToggleVibration() {
    vibrationEnabled = !vibrationEnabled;
}

} // namespace Pelkin::HyperCasual
