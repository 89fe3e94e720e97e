#include "sdk/DeviceVibrator.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace sdk {
namespace {

// What the platform's default pattern lasts where we have to choose.
constexpr int DEFAULT_PULSE_MS = 400;

} // namespace

DeviceVibrator& DeviceVibrator::Platform() {
    static DeviceVibrator device;
    return device;
}

void DeviceVibrator::Probe() {
    if (probed) return;
    probed = true;
    // Headless runs open no devices at all.
    if (engine::Application::isHeadless()) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* pad = SDL_GameControllerOpen(i);
        if (pad && SDL_GameControllerHasRumble(pad)) {
            controller = pad;
            engine::Log::Info(std::string("Vibration through the controller ") +
                              (SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "(unnamed)"));
            return;
        }
        if (pad) SDL_GameControllerClose(pad);
    }
}

bool DeviceVibrator::HasVibrator() {
    Probe();
    return controller != nullptr;
}

void DeviceVibrator::Vibrate(int milliseconds) {
    Probe();
    if (!controller) {
        // Formatted on the stack: a pulse comes with hits, and the line must not allocate.
        char line[64];
        std::snprintf(line, sizeof(line), "Vibration pulse %d: %d ms", ++loggedPulses, milliseconds);
        engine::Log::Info(line);
        return;
    }
    if (SDL_GameControllerRumble(static_cast<SDL_GameController*>(controller), 0xC000, 0xFFFF,
                                 static_cast<Uint32>(milliseconds)) != 0)
        throw std::runtime_error(std::string("controller rumble failed: ") + SDL_GetError());
}

void DeviceVibrator::VibrateDefault() {
    Vibrate(DEFAULT_PULSE_MS);
}

} // namespace sdk
