// The size a window really has on an X server. SDL takes a full-screen switch as done and reports
// the display's size, but with no window manager to carry it out the window keeps its old size,
// and rendering for the display would show only a corner of the image.
#pragma once

namespace engine {

// `sdlWindow` is an SDL_Window. False when it is not on X11 (SDL's own figure is right there)
// or the server cannot say.
bool RealX11WindowSize(void* sdlWindow, int& width, int& height);

} // namespace engine
