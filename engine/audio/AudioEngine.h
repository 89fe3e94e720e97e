// The process-wide audio output: one OpenAL Soft device and context, opened on first use, with the
// global mute and volume, and the device reset the sound manager calls after advertisements.
// Main thread only. With no device at all, sources keep time on their own (see AudioSource).
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class AudioSource;
class AudioClip;
class AudioListener;

struct AudioConfig {
    // Headless runs use OpenAL Soft's null output: no sound, but playback still advances.
    bool headless = false;
    // Output device to open; empty for the system default.
    std::string deviceName;
    // Mixing rate in Hz; 0 lets the device choose.
    int frequency = 0;
};

class AudioEngine {
public:
    // Takes effect at the next open; call before the first sound plays (the output driver choice
    // is read by OpenAL Soft once per process, at its first call).
    static void Configure(const AudioConfig& config);
    static const AudioConfig& Config();

    // Opens the output if it is not open yet; false when no output could be opened.
    static bool EnsureOpen();
    static bool HasDevice();
    // Name the opened output reports; empty when closed.
    static std::string DeviceName();
    // Bumped whenever the output is opened again, so OpenAL objects made before read as stale.
    static uint64_t DeviceGeneration();

    // Re-opens the output with its current configuration. Playing and paused sources carry on
    // from where they were. Returns false when the output could not be opened again.
    static bool ResetDevice();
    // Closes the output and stops the clip loader; the next use opens it again.
    static void Shutdown();

    // Global volume on top of every source (the window driver mutes on focus loss).
    static void SetMuted(bool muted);
    static bool Muted();
    static void SetVolume(float volume);
    static float Volume();

    // Tests: behave as if no output could be opened (closes an open one).
    static void SetNoDeviceForTesting(bool noDevice);

    // Moves the listener and the placed sources to their objects; the audio system calls it once a
    // frame, after the updates.
    static void SyncPlacement();

    // Bookkeeping used by sources, listeners and clips.
    static void SetListener(AudioListener* listener);
    static AudioListener* Listener();
    static void RegisterSource(AudioSource* source);
    static void UnregisterSource(AudioSource* source);
    static void RegisterBuffer(AudioClip* clip);
    static void UnregisterBuffer(AudioClip* clip);
};

} // namespace engine
