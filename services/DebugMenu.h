// The developers' menu, drawn with Dear ImGui over the game: versions, render size, the drawn A/B
// groups, the last error, the FPS view switch, the advertising SDK's debuggers, a save-data reset,
// the review-flow test, and a physics and frame-time overlay. The hidden tap code opens it; mouse
// and touch both drive it, and it draws through the renderer's screen pass, so offscreen runs
// show it too.
#pragma once

#include "engine/core/Component.h"
#include "engine/render/DynamicDraw.h"
#include "engine/ui/RectTransform.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

struct ImGuiContext;

namespace engine {
class Texture2D;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Pelkin::HyperCasual {

class SystemService;

class DebugMenu : public engine::Component, public engine::DynamicDrawSource {
public:
    static constexpr int SORTING_ORDER = 1200;
    // Frames kept in the frame-time graph.
    static constexpr int FRAME_HISTORY = 120;

    static void Reflect(engine::TypeBuilder<DebugMenu>& t);

    DebugMenu() = default;
    DebugMenu(const DebugMenu& other);
    ~DebugMenu() override;

    void ManualStart(SystemService* service);
    void Show();
    void Hide();
    bool Visible() const { return visible; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;
    void DrawScreen(engine::DynamicDrawContext& context) override;
    int SortOrder() const override { return SORTING_ORDER; }

    // Inspection for tools and tests: the labels of the controls in the last frame, and where
    // each was, in screen pixels from the bottom left.
    struct Control {
        std::string label;
        engine::Rect rect;
    };
    const std::vector<Control>& Controls() const { return controls; }
    const engine::Rect* FindControl(const std::string& label) const;

private:
    void EnsureContext();
    void BuildWindow();
    bool Button(const char* label);
    bool Checkbox(const char* label, bool* value);
    void Remember(const char* label);

    engine::Handle<SystemService> systemService;
    ImGuiContext* context = nullptr;
    std::shared_ptr<engine::Texture2D> fontTexture;
    bool visible = false;
    bool fpsViewOn = false;
    bool physicsOverlayOn = true;
    std::array<float, FRAME_HISTORY> frameTimes{};
    int frameCursor = 0;
    std::vector<Control> controls;
    // The screen height the font was baked for; a different one bakes it again.
    int fontScreenHeight = 0;
};

} // namespace Pelkin::HyperCasual
