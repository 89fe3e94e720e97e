// Kept apart from the driver: Xlib's macros (None, Bool, Status) clash with our names.
#include "engine/app/X11WindowSize.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

namespace engine {

bool RealX11WindowSize(void* sdlWindow, int& width, int& height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);
    // SDL loaded Xlib itself; use the copy already in the process rather than link one more.
    static const GetAttributes getAttributes = [] {
        void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return xlib ? reinterpret_cast<GetAttributes>(dlsym(xlib, "XGetWindowAttributes")) : nullptr;
    }();
    if (!getAttributes) return false;
    XWindowAttributes attributes{};
    if (!getAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return false;
    if (attributes.width <= 0 || attributes.height <= 0) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

} // namespace engine
