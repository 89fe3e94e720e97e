/*
 * Brings up an OpenGL context without a window through EGL and keeps one framebuffer with a colour
 * renderbuffer to draw into. Create has to succeed first, because EnsureFramebuffer returns 0
 * without a context; EnsureFramebuffer then builds or resizes the target. Instances share one EGL
 * display, while the context, GL names and size belong to each instance's State.
 */
#include "engine/render/OffscreenContext.h"

#include "engine/core/Log.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <string>

namespace engine {

// Defined here so that the header needs no EGL or GL includes. A zero fbo means there is no target
// yet.
struct OffscreenContext::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint fbo = 0;
    GLuint color = 0;
    int width = 0;
    int height = 0;
};

OffscreenContext::OffscreenContext() : state_(std::make_unique<State>()) {}

OffscreenContext::~OffscreenContext() {
    State& s = *state_;
    if (s.context != EGL_NO_CONTEXT) {
        // GL deletes act on the current context, so this one must be current on the calling
        // thread, and they must run before it is unbound.
        if (s.fbo) glDeleteFramebuffers(1, &s.fbo);
        if (s.color) glDeleteRenderbuffers(1, &s.color);
        // EGL puts off destroying a context that is still current, so it is unbound first.
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(s.display, s.context);
    }
    if (s.display != EGL_NO_DISPLAY) eglReleaseThread();
}

namespace {
// One display for the process, never terminated: Mesa unloads its driver on eglTerminate,
// which strands the driver's own allocations (and shows up as leaks) for no gain.
EGLDisplay SharedDisplay() {
    // The initialiser runs once and its failure is remembered too: later Create calls get
    // EGL_NO_DISPLAY again without another try.
    static EGLDisplay display = [] {
        EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d != EGL_NO_DISPLAY && !eglInitialize(d, &major, &minor)) d = EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}
} // namespace

bool OffscreenContext::Create() {
    State& s = *state_;
    if (s.context != EGL_NO_CONTEXT) return true;
    s.display = SharedDisplay();
    if (s.display == EGL_NO_DISPLAY) {
        Log::Error("OffscreenContext: no EGL surfaceless display");
        return false;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(s.display, configAttribs, &config, 1, &count);
    // Has to precede eglCreateContext, which would otherwise make an OpenGL ES context, the EGL
    // default.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        Log::Error("OffscreenContext: EGL offers no desktop OpenGL");
        return false;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    // With no matching config, count stays 0 and the context is made without one. Drawing goes to
    // a framebuffer object, so no window surface format is needed.
    s.context =
        eglCreateContext(s.display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
    if (s.context == EGL_NO_CONTEXT) {
        Log::Error("OffscreenContext: cannot create an OpenGL 3.3 core context");
        return false;
    }
    if (!eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context)) {
        Log::Error("OffscreenContext: cannot make the context current");
        // Resetting the handle keeps Valid() false and lets Create be called again.
        eglDestroyContext(s.display, s.context);
        s.context = EGL_NO_CONTEXT;
        return false;
    }
    return true;
}

bool OffscreenContext::Valid() const {
    return state_->context != EGL_NO_CONTEXT;
}

uint32_t OffscreenContext::EnsureFramebuffer(int width, int height) {
    State& s = *state_;
    if (!Valid()) return 0;
    if (s.fbo && width == s.width && height == s.height) return s.fbo;
    // Beyond these the storage call fails or asks for more memory than there is.
    GLint maxSide = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSide);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // A refused size leaves the previous target and its recorded size as they were.
    if (width < 1 || height < 1 || width > maxSide || height > maxSide || width > viewport[0] ||
        height > viewport[1]) {
        Log::Error("Offscreen: a " + std::to_string(width) + "x" + std::to_string(height) +
                   " image is beyond this renderer's limits (" +
                   std::to_string(std::min(maxSide, viewport[0])) + "x" +
                   std::to_string(std::min(maxSide, viewport[1])) + ")");
        return 0;
    }
    // The framebuffer name survives a resize; only the renderbuffer is replaced. The framebuffer
    // is left bound after a rebuild, but not when the early return above finds the size unchanged.
    if (!s.fbo) glGenFramebuffers(1, &s.fbo);
    if (s.color) glDeleteRenderbuffers(1, &s.color);
    glGenRenderbuffers(1, &s.color);
    glBindRenderbuffer(GL_RENDERBUFFER, s.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.color);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("Offscreen: incomplete render target " + std::to_string(width) + "x" +
                   std::to_string(height));
        glDeleteRenderbuffers(1, &s.color);
        glDeleteFramebuffers(1, &s.fbo);
        // Names and size are cleared together so the next call builds from scratch.
        s.color = s.fbo = 0;
        s.width = s.height = 0;
        return 0;
    }
    s.width = width;
    s.height = height;
    return s.fbo;
}

uint32_t OffscreenContext::Framebuffer() const {
    return state_->fbo;
}
int OffscreenContext::Width() const {
    return state_->width;
}
int OffscreenContext::Height() const {
    return state_->height;
}

} // namespace engine
