// What the service layer offers for vibration: the device's capability, the player's saved
// setting, and weak and strong pulses that honour it.
#pragma once

namespace Pelkin::HyperCasual {

class IVibrator {
public:
    virtual ~IVibrator() = default;
    virtual bool HasVibrator() const = 0;
    virtual bool VibrationEnabled() const = 0;
    // Saved at once.
    virtual void SetEnableVibration(bool enabled) = 0;
    virtual void VibrateWeak() = 0;
    virtual void VibrateStrong() = 0;
};

} // namespace Pelkin::HyperCasual
