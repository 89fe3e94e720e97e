/*
 * Gates pulses on one flag, which Awake loads from the stored settings and the toggle writes back.
 * Without a stored choice the flag keeps the value it had before waking.
 */
#include "services/LogVibrationPlayer.h"

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"

#include <string>

namespace Pelkin::HyperCasual {

void LogVibrationPlayer::PlayVibration() {
    // While vibration is off a pulse is neither counted nor logged, so the count holds played
    // pulses only.
    if (!vibrationEnabled) return;
    ++pulses_;
    engine::Log::Info("Vibration pulse " + std::to_string(pulses_) + " at " +
                      std::to_string(engine::Time::time()));
}

void LogVibrationPlayer::HandleToggleVibration() {
    vibrationEnabled = !vibrationEnabled;
    // Saved at once: a run may end at any moment after the player's choice.
    engine::Settings::SetInt(VIBRATION_ENABLED_KEY, vibrationEnabled ? 1 : 0);
    engine::Settings::Save();
}

void LogVibrationPlayer::Awake() {
    // Any stored number other than 0 counts as on.
    if (engine::Settings::HasKey(VIBRATION_ENABLED_KEY))
        vibrationEnabled = engine::Settings::GetInt(VIBRATION_ENABLED_KEY, 1) != 0;
}

void LogVibrationPlayer::Reflect(engine::TypeBuilder<LogVibrationPlayer>& t) {
    t.Field("vibrationEnabled", &LogVibrationPlayer::vibrationEnabled)
        .Method("HandleToggleVibration", &LogVibrationPlayer::HandleToggleVibration);
}

} // namespace Pelkin::HyperCasual
