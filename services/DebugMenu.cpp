/*
 * Update records every frame's duration and, while the menu is visible, builds one complete ImGui
 * frame; DrawScreen later converts that frame's draw data into the engine's UI vertices. The ImGui
 * context belongs to this object and is made on the first visible Update, so a menu that is never
 * opened costs only the frame-time ring. ImGui measures y from the top and the engine from the
 * bottom, so the pointer, the control rectangles, the vertices and the clip rectangles are all
 * flipped where they cross over.
 */
#include "services/DebugMenu.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Input.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture2D.h"
#include "services/AdService.h"
#include "services/FpsView.h"
#include "services/StoreReview.h"
#include "services/SystemService.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <imgui.h>

namespace Pelkin::HyperCasual {
namespace {

// Unpacks from the lowest byte upward, the order of ImGui's default packing: 0x80FF0000 gives red
// 0, green 0, blue 255, alpha 128.
engine::Color32 ToColor(ImU32 c) {
    return engine::Color32(static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                           static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>((c >> 24) & 0xFF));
}

} // namespace

void DebugMenu::Reflect(engine::TypeBuilder<DebugMenu>& t) {
    t.Method("Show", &DebugMenu::Show).Method("Hide", &DebugMenu::Hide);
}

// Copies the base classes only. The context is an owning raw pointer, and sharing it would make
// both destructors destroy it; a copy starts hidden and makes its own when first shown.
DebugMenu::DebugMenu(const DebugMenu& other) : engine::Component(other), engine::DynamicDrawSource(other) {}

DebugMenu::~DebugMenu() {
    if (context) ImGui::DestroyContext(context);
}

void DebugMenu::ManualStart(SystemService* service) {
    systemService = service;
    fpsViewOn = false;
    Hide();
}

void DebugMenu::Show() {
    visible = true;
}

void DebugMenu::Hide() {
    visible = false;
    // A hidden menu has no controls, so FindControl returns null until the next visible Update has
    // built the window again.
    controls.clear();
}

void DebugMenu::OnEnable() {
    engine::RenderSystem::AddDynamicSource(this);
}

void DebugMenu::OnDisable() {
    engine::RenderSystem::RemoveDynamicSource(this);
}

void DebugMenu::OnDestroy() {
    // The renderer was given this object's address, so it is taken off the list here as well as in
    // OnDisable.
    engine::RenderSystem::RemoveDynamicSource(this);
}

// Creates the context once, then bakes the font and rebuilds the style whenever the screen height
// differs from the last baked one. The size is a forty-fifth of the height but at least 14: a
// height of 1350 gives 30 pixels, and 450 would give 10 and is raised to 14.
void DebugMenu::EnsureContext() {
    const int height = std::max(engine::Screen::height(), 1);
    if (context && fontScreenHeight == height) return;
    if (!context) {
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        // Null names keep ImGui from writing its settings and log files into the working
        // directory.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        ImGui::StyleColorsDark();
    }
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    // Type a finger can hit at phone size: about a forty-fifth of the screen height.
    const float size = std::max(14.0f, static_cast<float>(height) / 45.0f);
    // Drops the font of the previous height, so the atlas holds just the new size.
    io.Fonts->Clear();
    const std::string path = engine::Paths::AssetsDir() + "/Fonts/DejaVuSans.ttf";
    if (!io.Fonts->AddFontFromFileTTF(path.c_str(), size)) io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0, textureHeight = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &textureHeight);
    fontTexture = engine::Texture2D::FromPixels(width, textureHeight, engine::TextureFormat::RGBA8, pixels);
    ImGuiStyle& style = ImGui::GetStyle();
    // ScaleAllSizes multiplies whatever the style holds, so it must start from the defaults on
    // every bake. At 26 pixels the factor is 2; without the reset a second bake would scale by 4.
    // The reset also wipes the colours, which are therefore set again below.
    style = ImGuiStyle();
    ImGui::StyleColorsDark();
    style.ScaleAllSizes(size / 13.0f);
    style.WindowRounding = 8 * size / 13.0f;
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.07f, 0.08f, 0.12f, 0.94f);
    style.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.16f, 0.18f, 0.26f, 1.0f);
    style.Colors[ImGuiCol_Text] = ImVec4(1, 1, 1, 1);
    fontScreenHeight = height;
}

void DebugMenu::Update() {
    const float dt = engine::Time::unscaledDeltaTime();
    // Recorded before the visibility check, so the graph already has history when the menu opens.
    // After the step below, the cursor points at the oldest entry, the next to be overwritten.
    frameTimes[static_cast<size_t>(frameCursor)] = dt * 1000.0f;
    frameCursor = (frameCursor + 1) % FRAME_HISTORY;
    if (!visible) return;
    EnsureContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    const float width = static_cast<float>(std::max(engine::Screen::width(), 1));
    const float height = static_cast<float>(std::max(engine::Screen::height(), 1));
    io.DisplaySize = ImVec2(width, height);
    // ImGui requires a positive time step, so a zero-length frame is passed as 0.0001 s.
    io.DeltaTime = std::max(dt, 1e-4f);
    // A finger is the mouse: touch 0 when one is down, the mouse otherwise.
    engine::Vector2 pointer;
    bool pressed = false;
    if (engine::Input::touchCount() > 0) {
        pointer = engine::Input::touches()[0].position;
        pressed = true;
    } else {
        const engine::Vector3 mouse = engine::Input::mousePosition();
        pointer = {mouse.x, mouse.y};
        pressed = engine::Input::GetMouseButton(0);
    }
    // On a screen 1000 pixels high, a pointer at y 900 from the bottom becomes 100 from the top.
    io.MousePos = ImVec2(pointer.x, height - pointer.y);
    io.MouseDown[0] = pressed;
    ImGui::NewFrame();
    // Emptied just before the window is built, so the list describes this frame alone.
    controls.clear();
    BuildWindow();
    ImGui::Render();
}

// Reads the rectangle of the item ImGui handled last, so it must be called straight after the
// widget and before another one. With a display height of 1000, an item from y 100 to 150 is
// stored with y 850 and height 50.
void DebugMenu::Remember(const char* label) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float height = ImGui::GetIO().DisplaySize.y;
    controls.push_back({label, engine::Rect{min.x, height - max.y, max.x - min.x, max.y - min.y}});
}

bool DebugMenu::Button(const char* label) {
    // A negative width stretches the button towards the right edge; a zero height lets ImGui
    // choose it.
    const bool clicked = ImGui::Button(label, ImVec2(-1, 0));
    Remember(label);
    return clicked;
}

bool DebugMenu::Checkbox(const char* label, bool* value) {
    const bool changed = ImGui::Checkbox(label, value);
    Remember(label);
    return changed;
}

// Returns the first match, or null. The pointer leads into the controls list, so it holds only
// until the next visible Update or Hide changes that list.
const engine::Rect* DebugMenu::FindControl(const std::string& label) const {
    for (const Control& c : controls)
        if (c.label == label) return &c.rect;
    return nullptr;
}

void DebugMenu::BuildWindow() {
    SystemService* service = systemService.Get();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Above the banner strip at the bottom.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.04f, display.y * 0.03f), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.92f, display.y * 0.84f), ImGuiCond_Always);
    ImGui::Begin("Debug", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);

    ImGui::Text("app: %s", engine::Application::version().c_str());
    ImGui::Text("build: %d", service ? service->BuildVersion() : 0);
    // The engine is ours and has no version of its own; the compiler says what built it.
    ImGui::Text("engine: g++ %s", __VERSION__);
    const float dpi = service ? service->GetSaveData().urpDpi : 0.0f;
    ImGui::Text("%d x %d %gdpi", engine::Screen::width(), engine::Screen::height(), static_cast<double>(dpi));
    ImGui::Separator();
    if (service) {
        const auto& values = service->GetSaveData().testGroupValues;
        for (int i = 0; i < 6; ++i) {
            // Six rows are shown whatever the list holds: with two values, rows 2 to 5 stay blank.
            const std::string value =
                values && i < static_cast<int>(values->size()) ? (*values)[static_cast<size_t>(i)] : "";
            ImGui::Text("%d: %s", i, value.c_str());
        }
        ImGui::Separator();
        const std::string& error = service->LastError();
        ImGui::TextWrapped("last error: %s", error.empty() ? "none" : error.c_str());
    }
    ImGui::Separator();
    // The widget call comes first in this condition and those below, because && would otherwise
    // skip drawing it when there is no service.
    if (Checkbox("FPS view", &fpsViewOn) && service) service->SetEnableFpsView(fpsViewOn);
    // Read from the service each frame, so the box follows changes made elsewhere; the FPS switch
    // is the menu's own copy.
    bool levelMove = service && service->LevelMoveDebugEnabled();
    if (Checkbox("Level skip buttons", &levelMove) && service) service->SetEnableLevelMoveDebug(levelMove);
    Checkbox("Physics overlay", &physicsOverlayOn);
    if (Button("Mediation debugger") && service) {
        service->ShowMediationDebugger();
        engine::Log::Info("Show MediationDebugger");
    }
    if (Button("Creative debugger") && service) {
        service->ShowCreativeDebugger();
        engine::Log::Info("Show CreativeDebugger");
    }
    if (Button("Reset save data") && service) service->ResetSaveData();
    if (Button("Test review") && service) service->RequestInAppReviewForDebug();
    if (physicsOverlayOn) {
        ImGui::Separator();
        const engine::PhysicsWorld* world = engine::PhysicsWorld::Get(gameObject()->GetScene());
        ImGui::Text("bodies: %d  contacts: %d", world ? world->BodyCount() : 0,
                    world ? world->ContactPairCount() : 0);
        std::array<float, FRAME_HISTORY> ordered{};
        float worst = 0;
        for (int i = 0; i < FRAME_HISTORY; ++i) {
            // Unrolls the ring from oldest to newest. With the cursor at 5, i = 0 reads slot 5 and
            // i = 119 reads slot 4, the latest frame.
            ordered[static_cast<size_t>(i)] =
                frameTimes[static_cast<size_t>((frameCursor + i) % FRAME_HISTORY)];
            worst = std::max(worst, ordered[static_cast<size_t>(i)]);
        }
        char overlay[48];
        std::snprintf(overlay, sizeof overlay, "frame ms (max %.1f)", static_cast<double>(worst));
        ImGui::SetNextItemWidth(-FLT_MIN);
        // The scale reaches at least 33.4 ms, so steady 16.7 ms frames sit at half height and do
        // not fill the graph; a longer frame raises the top.
        ImGui::PlotLines("##frames", ordered.data(), FRAME_HISTORY, 0, overlay, 0.0f, std::max(worst, 33.4f),
                         ImVec2(0, display.y * 0.1f));
    }
    ImGui::Separator();
    // Hide empties the control list in mid-frame, but End here and Render in Update must still run
    // to finish the ImGui frame already begun.
    if (Button("Close")) Hide();
    ImGui::End();
}

void DebugMenu::DrawScreen(engine::DynamicDrawContext& draw) {
    // After Hide the context still holds its last frame, so visibility is checked as well as the
    // context.
    if (!visible || !context) return;
    ImGui::SetCurrentContext(context);
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data || !data->Valid) return;
    const float height = data->DisplaySize.y;
    std::vector<engine::UIVertex> vertices;
    std::vector<uint32_t> indices;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        vertices.resize(static_cast<size_t>(list->VtxBuffer.Size));
        for (int i = 0; i < list->VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list->VtxBuffer[i];
            vertices[static_cast<size_t>(i)] = {
                {v.pos.x, height - v.pos.y}, {v.uv.x, v.uv.y}, ToColor(v.col)};
        }
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Callback commands carry no triangles to draw, and empty ones are passed over.
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            indices.resize(cmd.ElemCount);
            // Indices count from the command's own vertex offset, while the whole list's vertices
            // are passed each time, so the offset is added: index 3 at offset 65536 becomes 65539.
            for (unsigned i = 0; i < cmd.ElemCount; ++i)
                indices[i] = list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset;
            // ImGui gives left, top, right, bottom; the engine gets x, y, width, height from the
            // bottom left. At height 1000, (10, 100, 210, 300) becomes (10, 700, 200, 200).
            const engine::Vector4 clip(cmd.ClipRect.x, height - cmd.ClipRect.w,
                                       cmd.ClipRect.z - cmd.ClipRect.x, cmd.ClipRect.w - cmd.ClipRect.y);
            draw.DrawUI(vertices.data(), vertices.size(), indices.data(), indices.size(), fontTexture, clip);
        }
    }
}

} // namespace Pelkin::HyperCasual
