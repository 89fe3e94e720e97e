// The screen the game draws on: its pixel size, dpi and the display's refresh rate, as the
// drivers read them from the display, and the resolution the game asks for.
#pragma once

#include <cstdint>

namespace engine {

struct RefreshRate {
    uint32_t numerator = 60;
    uint32_t denominator = 1;
    double value() const { return denominator ? double(numerator) / double(denominator) : 0.0; }
};

struct Resolution {
    int width = 0;
    int height = 0;
    RefreshRate refreshRateRatio;
};

class Screen {
public:
    // Size of the render target in pixels: the requested resolution when one was set, else the
    // window's drawable size.
    static int width();
    static int height();
    static float dpi();
    static bool fullScreen();
    // The display's own mode.
    static Resolution currentResolution();
    // Renders at width x height from now on; windowed, the image is scaled to fit the window.
    static void SetResolution(int width, int height, bool fullScreen);
    static void SetFullScreen(bool fullScreen);

    // Driver side: what the display and window report, and requests to pick up.
    static void SetWindowSize(int width, int height);
    static void SetDisplay(const Resolution& display, float dpi);
    static bool HasRequestedResolution();
    static void ClearRequestedResolution();
    // True once after SetResolution or SetFullScreen; the windowed driver applies the change.
    static bool ConsumeModeChange();
    static void Reset();
};

} // namespace engine
