// The playable in the browser: a WebGL 2 context on the page's canvas, the page's mouse and
// touch events as the engine's pointer, one scene step per animation frame, and the store call
// handed to the page (window.playableHost.openStore). Built only by the WebAssembly build.
#include "PlayableSetup.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Input.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "framework/LevelContracts.h"
#include "sdk/PlayableRuntime.h"
#include "slash/SlashSystem.h"
#include "slash/playable/LunaUtils.h"
#include "slash/playable/PlayableLevel.h"
#include "slash/playable/PlayableMainSystem.h"
#include "slash/playable/PlayableSlashMan.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* CANVAS = "#canvas";
// A tab in the background hands back one long frame; the game never steps more than this.
constexpr double MAX_FRAME_SECONDS = 0.1;

struct Web {
    std::unique_ptr<engine::Scene> scene;
    engine::RenderSystem* renderer = nullptr;
    int width = 0;
    int height = 0;
    double lastFrame = 0;
    double started = 0;
    int64_t frames = 0;
    int storeCalls = 0;
    int slashesSeen = 0;
    int rigsInFlight = 0;
    // Frames and their time over the last second, for the page's frame rate.
    int windowFrames = 0;
    double windowStart = 0;
    double fps = 0;
    std::string status;
};

Web web;

engine::Vector2 ToScreen(double cssX, double cssY) {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(CANVAS, &cssW, &cssH);
    const double sx = cssW > 0 ? web.width / cssW : 1.0;
    const double sy = cssH > 0 ? web.height / cssH : 1.0;
    // The engine measures y from the bottom.
    return engine::Vector2(float(cssX * sx), float(web.height - cssY * sy));
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    engine::Input::SetMousePosition(ToScreen(e->targetX, e->targetY));
    if (e->button == 0 && type == EMSCRIPTEN_EVENT_MOUSEDOWN) engine::Input::SetMouseButton(0, true);
    if (e->button == 0 && type == EMSCRIPTEN_EVENT_MOUSEUP) engine::Input::SetMouseButton(0, false);
    return EM_TRUE;
}

// The first finger is the pointer, as on the phone.
EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    if (e->numTouches < 1) return EM_TRUE;
    const EmscriptenTouchPoint& t = e->touches[0];
    engine::Input::SetMousePosition(ToScreen(t.targetX, t.targetY));
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) engine::Input::SetMouseButton(0, true);
    if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL)
        engine::Input::SetMouseButton(0, false);
    return EM_TRUE;
}

void Resize() {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(CANVAS, &cssW, &cssH);
    const int w = std::max(1, int(cssW)), h = std::max(1, int(cssH));
    if (w == web.width && h == web.height) return;
    web.width = w;
    web.height = h;
    emscripten_set_canvas_element_size(CANVAS, w, h);
    engine::Screen::SetWindowSize(w, h);
    if (web.renderer) web.renderer->SetOutput(0, w, h);
}

void CountRigs() {
    int inFlight = 0;
    if (PlayableMainSystem* root = PlayableMainSystem::Singleton())
        if (PlayableLevel* level = root->CurrentLevel())
            for (PlayableSlashMan* man : level->gameObject()->GetComponentsInChildren<PlayableSlashMan>())
                inFlight += man->IsSlashing() || man->IsExiting() ? 1 : 0;
    // A rig that was not in flight last frame and is now is a new slash.
    if (inFlight > web.rigsInFlight) web.slashesSeen += inFlight - web.rigsInFlight;
    web.rigsInFlight = inFlight;
}

void Frame() {
    const double now = emscripten_get_now() / 1000.0;
    const double dt = std::clamp(now - web.lastFrame, 0.0, MAX_FRAME_SECONDS);
    web.lastFrame = now;
    Resize();
    engine::Time::SetRealtime(now - web.started);
    web.scene->Step(float(dt > 0 ? dt : 1.0 / 60.0));
    // Edges of this frame are spent; the page's events until the next frame set new ones.
    engine::Input::BeginFrame();
    CountRigs();
    ++web.frames;
    ++web.windowFrames;
    if (now - web.windowStart >= 1.0) {
        web.fps = web.windowFrames / (now - web.windowStart);
        web.windowFrames = 0;
        web.windowStart = now;
    }
}

// The pixel whose ground projection (the slash system's ballistic landing point) is `ground`.
engine::Vector2 GroundToScreen(const engine::Camera& camera, const engine::Vector3& ground) {
    const engine::Vector3 s = camera.WorldToScreenPoint(ground);
    engine::Vector2 pixel(s.x, s.y);
    for (int i = 0; i < 8; ++i) {
        auto hit = SlashSystem::CalcBallisticHitPoint(camera, engine::Vector3(pixel, 0),
                                                      SlashSystem::HIT_SPEED, SlashSystem::HIT_GRAVITY);
        if (!hit) break;
        const engine::Vector3 landed = camera.WorldToScreenPoint(*hit);
        pixel += engine::Vector2(s.x - landed.x, s.y - landed.y);
    }
    return pixel;
}

// For each completion target of the level, the drag a player aims at it: a down slash along the
// ground line through it, over the screen's height, in CSS pixels from the top left.
std::string AimsOnPage() {
    std::string out = "[";
    const PlayableMainSystem* root = PlayableMainSystem::Singleton();
    const PlayableLevel* level = root ? root->CurrentLevel() : nullptr;
    const engine::Camera* camera = engine::Camera::Main();
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(CANVAS, &cssW, &cssH);
    if (!level || !camera || web.width <= 0 || web.height <= 0) return out + "]";
    const float h = float(web.height);
    for (Corvane::ILevelCompleteCondition* target :
         level->gameObject()->GetComponentsInChildren<Corvane::ILevelCompleteCondition>()) {
        const auto* component = dynamic_cast<const engine::Component*>(target);
        if (!component) continue;
        const engine::Vector3 p = component->transform()->Position();
        engine::Vector2 from = GroundToScreen(*camera, {p.x, 0, p.z + 3.0f});
        engine::Vector2 to = GroundToScreen(*camera, {p.x, 0, std::min(p.z - 4.5f, -2.0f)});
        if (std::fabs(from.y - to.y) < 1.0f) continue;
        const engine::Vector2 along = (from - to) / (from.y - to.y);
        from = to + along * (0.85f * h - to.y);
        to = to + along * (0.04f * h - to.y);
        // Cut where the line leaves the screen's sides, so the whole drag stays on the canvas.
        const float left = 0.02f * float(web.width), right = 0.98f * float(web.width);
        for (engine::Vector2* end : {&from, &to}) {
            const engine::Vector2 other = end == &from ? to : from;
            if (end->x < left || end->x > right) {
                const float edge = end->x < left ? left : right;
                if (std::fabs(end->x - other.x) < 1e-3f) continue;
                const float t = (edge - other.x) / (end->x - other.x);
                *end = other + (*end - other) * t;
            }
        }
        const double kx = cssW / web.width, ky = cssH / web.height;
        char line[96];
        std::snprintf(line, sizeof line, "%s[%.1f,%.1f,%.1f,%.1f]", out.size() > 1 ? "," : "", from.x * kx,
                      (h - from.y) * ky, to.x * kx, (h - to.y) * ky);
        out += line;
    }
    // And a sweep across the front of the field each way: low, so the chain skims the ground.
    const engine::Vector3 low = camera->WorldToScreenPoint(engine::Vector3(0, -2.0f, 0));
    if (low.z > 0 && low.y > 0.04f * h && low.y < 0.85f * h) {
        const double kx = cssW / web.width, ky = cssH / web.height;
        const double y = (h - low.y) * ky;
        const double left = 0.1 * web.width * kx, right = 0.9 * web.width * kx;
        char line[128];
        std::snprintf(line, sizeof line, "%s[%.1f,%.1f,%.1f,%.1f],[%.1f,%.1f,%.1f,%.1f]",
                      out.size() > 1 ? "," : "", left, y, right, y, right, y, left, y);
        out += line;
    }
    return out + "]";
}

} // namespace

// The page's view of the game, as JSON: the end-to-end test reads it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* playable_status() {
    const PlayableMainSystem* root = PlayableMainSystem::Singleton();
    char text[640];
    std::snprintf(text, sizeof text,
                  "{\"frames\":%lld,\"fps\":%.1f,\"seconds\":%.2f,\"levelIndex\":%d,\"showCTA\":%s,"
                  "\"finished\":%s,\"slashes\":%d,\"rigsInFlight\":%d,\"storeCalls\":%d,\"gameEnded\":%s,"
                  "\"width\":%d,\"height\":%d}",
                  static_cast<long long>(web.frames), web.fps, root ? root->TimeCount() : 0.0f,
                  root ? root->CurrentLevelIndex() : -1,
                  root && root->CurrentLevel() && root->CurrentLevel()->IsShowCTA() ? "true" : "false",
                  root && root->CurrentLevel() && root->CurrentLevel()->IsFinished() ? "true" : "false",
                  web.slashesSeen, web.rigsInFlight, web.storeCalls,
                  LunaUtils::IsGameEnded() ? "true" : "false", web.width, web.height);
    web.status = text;
    web.status.pop_back();
    web.status += ",\"aims\":" + AimsOnPage() + "}";
    return web.status.c_str();
}

// What the debug menu's skip does: the running level counts its conditions as met. The test uses it
// once the first minute is over, when only the level change matters and not how it was cleared.
extern "C" EMSCRIPTEN_KEEPALIVE int playable_complete_level() {
    PlayableMainSystem* root = PlayableMainSystem::Singleton();
    PlayableLevel* level = root ? root->CurrentLevel() : nullptr;
    if (!level || level->IsFinished()) return 0;
    while (!level->IsFinished()) level->HandleAchievedLevelCompleteCondition();
    return 1;
}

int main() {
    engine::Paths::SetAssetsDir("/assets");
    engine::Application::SetHeadless(false);
    engine::Random::InitState(1);
    engine::Time::Reset();
    PreparePlayable();

    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(CANVAS, &attributes);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        engine::Log::Error("playable: WebGL 2 is not available");
        return 1;
    }
    Resize();
    engine::Screen::SetDisplay({web.width, web.height, {60, 1}}, 96.0f);

    web.scene = std::make_unique<engine::Scene>("Playable");
    web.renderer =
        static_cast<engine::RenderSystem*>(web.scene->AddSystem(std::make_unique<engine::RenderSystem>()));
    if (!web.renderer->AttachContext()) {
        engine::Log::Error("playable: the renderer could not start on WebGL 2");
        return 1;
    }
    web.renderer->SetOutput(0, web.width, web.height);
    if (!BuildPlayable(*web.scene)) {
        engine::Log::Error(std::string("playable: could not build ") + PLAYABLE_SCENE);
        return 1;
    }
    sdk::PlayableRuntime::SetUrlHandler([](const std::string& url) {
        ++web.storeCalls;
        EM_ASM(
            {
                if (window.playableHost) window.playableHost.openStore(UTF8ToString($0));
            },
            url.c_str());
    });

    emscripten_set_mousedown_callback(CANVAS, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(CANVAS, nullptr, EM_TRUE, OnMouse);
    emscripten_set_touchstart_callback(CANVAS, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(CANVAS, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(CANVAS, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(CANVAS, nullptr, EM_TRUE, OnTouch);

    web.started = web.lastFrame = web.windowStart = emscripten_get_now() / 1000.0;
    EM_ASM({
        if (window.playableHost) window.playableHost.ready();
    });
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
