// Process-wide application state the game reads and sets: target frame rate, focus, pause,
// mute and quitting. The frame-loop drivers honour these.
#pragma once

#include <string>

namespace engine {

class Application {
public:
    // Frames per second the windowed driver aims for; 0 or less means the platform default.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    static bool isFocused();
    static void SetFocused(bool focused);
    // Set while the window has lost focus or a full-screen overlay holds the game.
    static bool isPaused();
    static void SetPaused(bool paused);
    // Audio output is silenced while set (focus loss mutes).
    static bool isMuted();
    static void SetMuted(bool muted);
    static bool isHeadless();
    static void SetHeadless(bool headless);
    static void Quit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();
    // "Linux", or what the build reports; the service layer sends it with its events.
    static std::string platform();
    static std::string version();
    static void SetVersion(std::string version);
    static void Reset();
};

} // namespace engine
