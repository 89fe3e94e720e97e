// The process-wide vibrator: fires the device with a weak or a strong pulse and refuses pulses
// closer than 0.3 s to the last one. Spacing runs on a monotonic clock, so a wall clock set back
// cannot block vibration.
#pragma once

#include <chrono>
#include <exception>
#include <functional>

namespace sdk {
class DeviceVibrator;
}

namespace Pelkin::HyperCasual {

class Vibrator {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static Vibrator& Instance();

    Vibrator(sdk::DeviceVibrator& device, Clock clock);

    void VibrateWeak();
    void VibrateStrong();
    void VibrateDefault();
    // True, and the fire time taken, when minInterval has passed since the last pulse.
    bool CheckInterval();

    // Device capability, read when the vibrator is made.
    bool Enabled = false;
    int AndroidWeakDuration = 16;
    int AndroidStrongDuration = 100;
    bool IosOldVibratorReplacementEnabled = false;
    bool IosHasOldVibrator = false;
    std::function<void(const std::exception&)> OnError;

    static constexpr double MIN_INTERVAL = 0.3;

private:
    void Fire(int milliseconds);
    void OnErrorInner(const std::exception& error);

    sdk::DeviceVibrator& device;
    Clock clock;
    // No pulse yet: any first request may fire.
    bool fired = false;
    std::chrono::steady_clock::time_point lastFireTime;
};

} // namespace Pelkin::HyperCasual
