// Stand-in for the device vibrator: rumble on the first game controller that can rumble, or, on
// a machine without one, a pulse written to the log. Tests substitute their own device.
#pragma once

namespace sdk {

class DeviceVibrator {
public:
    virtual ~DeviceVibrator() = default;
    // True when a controller with rumble is connected (looked for once, on first use).
    virtual bool HasVibrator();
    // Throws std::runtime_error when the controller refuses the rumble.
    virtual void Vibrate(int milliseconds);
    virtual void VibrateDefault();

    // The process-wide device.
    static DeviceVibrator& Platform();

private:
    void Probe();

    void* controller = nullptr;
    bool probed = false;
    int loggedPulses = 0;
};

} // namespace sdk
