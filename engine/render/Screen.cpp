/*
 * Keeps one process-wide record of the window size, the display mode and the resolution asked for.
 * The game writes requests, the driver writes window and display facts, and width() and height()
 * choose between them on each read. modeChanged carries a request across: the setters raise it and
 * ConsumeModeChange() lowers it as it is read.
 */
#include "engine/render/Screen.h"

namespace engine {

namespace {
// A phone-shaped default so headless runs see the same screen as the window.
constexpr int DEFAULT_WIDTH = 540;
constexpr int DEFAULT_HEIGHT = 960;

struct ScreenState {
    int windowWidth = DEFAULT_WIDTH;
    int windowHeight = DEFAULT_HEIGHT;
    int requestedWidth = 0;
    int requestedHeight = 0;
    bool fullScreen = false;
    bool modeChanged = false;
    Resolution display{DEFAULT_WIDTH, DEFAULT_HEIGHT, {60, 1}};
    float dpi = 160.0f;
};
ScreenState state;
} // namespace

int Screen::width() {
    // A request wins over the window: after SetResolution(720, 1280, false) on a 540 wide window
    // this gives 720, and 540 again once the request is cleared.
    return state.requestedWidth > 0 ? state.requestedWidth : state.windowWidth;
}
int Screen::height() {
    return state.requestedHeight > 0 ? state.requestedHeight : state.windowHeight;
}
float Screen::dpi() {
    return state.dpi;
}
bool Screen::fullScreen() {
    return state.fullScreen;
}
Resolution Screen::currentResolution() {
    return state.display;
}
void Screen::SetResolution(int width, int height, bool fullScreen) {
    if (width <= 0 || height <= 0) return;
    state.requestedWidth = width;
    state.requestedHeight = height;
    state.fullScreen = fullScreen;
    state.modeChanged = true;
}
void Screen::SetFullScreen(bool fullScreen) {
    if (state.fullScreen == fullScreen) return;
    state.fullScreen = fullScreen;
    state.modeChanged = true;
}
void Screen::SetWindowSize(int width, int height) {
    if (width > 0) state.windowWidth = width;
    if (height > 0) state.windowHeight = height;
}
void Screen::SetDisplay(const Resolution& display, float dpi) {
    state.display = display;
    if (dpi > 0) state.dpi = dpi;
}
bool Screen::HasRequestedResolution() {
    // Testing the width is enough, since SetResolution stores the two sides only when both are
    // above zero.
    return state.requestedWidth > 0;
}
void Screen::ClearRequestedResolution() {
    state.requestedWidth = state.requestedHeight = 0;
}
bool Screen::ConsumeModeChange() {
    const bool changed = state.modeChanged;
    state.modeChanged = false;
    return changed;
}
void Screen::Reset() {
    state = ScreenState{};
}

} // namespace engine
