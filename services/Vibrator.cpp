/*
 * Turns vibration requests into device calls behind one shared spacing gate. The three Vibrate
 * methods ask CheckInterval first, and a standard exception from the device ends in OnErrorInner
 * instead of reaching the caller.
 */
#include "services/Vibrator.h"

#include "engine/core/Log.h"
#include "sdk/DeviceVibrator.h"

#include <stdexcept>

namespace Pelkin::HyperCasual {

Vibrator& Vibrator::Instance() {
    static Vibrator instance(sdk::DeviceVibrator::Platform(),
                             [] { return std::chrono::steady_clock::now(); });
    return instance;
}

Vibrator::Vibrator(sdk::DeviceVibrator& device, Clock clock) : device(device), clock(std::move(clock)) {
    Enabled = device.HasVibrator();
}

bool Vibrator::CheckInterval() {
    const std::chrono::steady_clock::time_point now = clock();
    // A refused request leaves lastFireTime alone, so it does not extend the wait: of requests at
    // 0 s, 0.2 s and 0.35 s, the first and the third pass.
    if (fired && std::chrono::duration<double>(now - lastFireTime).count() < MIN_INTERVAL) return false;
    fired = true;
    lastFireTime = now;
    return true;
}

void Vibrator::VibrateWeak() {
    if (CheckInterval()) Fire(AndroidWeakDuration);
}

void Vibrator::VibrateStrong() {
    if (CheckInterval()) Fire(AndroidStrongDuration);
}

void Vibrator::VibrateDefault() {
    if (!CheckInterval()) return;
    try {
        device.VibrateDefault();
    } catch (const std::exception& e) {
        OnErrorInner(e);
    }
}

void Vibrator::Fire(int milliseconds) {
    try {
        device.Vibrate(milliseconds);
    } catch (const std::exception& e) {
        OnErrorInner(e);
    }
}

void Vibrator::OnErrorInner(const std::exception& error) {
    // Logged first, so the error is recorded even when no handler is set.
    engine::Log::Exception(std::string("Vibrator: ") + error.what());
    if (OnError) OnError(error);
}

} // namespace Pelkin::HyperCasual
