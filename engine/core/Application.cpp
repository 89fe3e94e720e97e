/*
 * Holds the application's flags, exit code and version in one process-wide struct behind static
 * accessors. Setters only record a value: Quit stops nothing itself, and the loop has to poll
 * quitRequested. There is no locking around the state.
 */
#include "engine/core/Application.h"

namespace engine {
namespace {

struct AppState {
    int targetFrameRate = -1;
    bool focused = true;
    bool paused = false;
    bool muted = false;
    bool headless = false;
    bool quit = false;
    int exitCode = 0;
    std::string version = "0.1.0";
};

// Built on the first call, so static initialisers in other files can use it whatever their order.
AppState& S() {
    static AppState state;
    return state;
}

} // namespace

int Application::targetFrameRate() {
    return S().targetFrameRate;
}
void Application::SetTargetFrameRate(int fps) {
    S().targetFrameRate = fps;
}
bool Application::isFocused() {
    return S().focused;
}
void Application::SetFocused(bool focused) {
    S().focused = focused;
}
bool Application::isPaused() {
    return S().paused;
}
void Application::SetPaused(bool paused) {
    S().paused = paused;
}
bool Application::isMuted() {
    return S().muted;
}
void Application::SetMuted(bool muted) {
    S().muted = muted;
}
bool Application::isHeadless() {
    return S().headless;
}
void Application::SetHeadless(bool headless) {
    S().headless = headless;
}
// A repeated call keeps the request and replaces the exit code with the latest one.
void Application::Quit(int exitCode) {
    S().quit = true;
    S().exitCode = exitCode;
}
bool Application::quitRequested() {
    return S().quit;
}
int Application::exitCode() {
    return S().exitCode;
}
std::string Application::platform() {
    return "Linux";
}
std::string Application::version() {
    return S().version;
}
void Application::SetVersion(std::string version) {
    S().version = std::move(version);
}
void Application::Reset() {
    // Also drops a pending quit, the headless flag and a version set earlier.
    S() = AppState{};
}

} // namespace engine
