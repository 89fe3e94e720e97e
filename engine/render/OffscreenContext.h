// An OpenGL 3.3 core context with no window: EGL on Mesa's surfaceless platform (llvmpipe when
// there is no GPU), rendering into a colour framebuffer of the screen's size. The offscreen
// driver and the render tests use it.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class OffscreenContext {
public:
    OffscreenContext();
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // Creates the context and makes it current; false, with the reason logged, when it cannot.
    bool Create();
    bool Valid() const;
    // (Re)creates the colour framebuffer when the size changed; returns its GL name.
    uint32_t EnsureFramebuffer(int width, int height);
    uint32_t Framebuffer() const;
    int Width() const;
    int Height() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace engine
