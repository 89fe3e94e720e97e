/*
 * Create builds a canvas, a panel and a text, wires them to the view and leaves them hidden.
 * Update feeds two running averages on every call, shown or not, so the figures have already
 * settled when the readout appears, and then writes the text only while it is visible. Visibility
 * is not stored separately: it is the enabled state of the text component.
 */
#include "services/FpsView.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "services/SystemService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Pelkin::HyperCasual {

void FpsView::Reflect(engine::TypeBuilder<FpsView>& t) {
    t.Field("text", &FpsView::text)
        .Field("background", &FpsView::background)
        .Field("spikePower", &FpsView::spikePower, engine::POSITIVE)
        .Field("interpolation", &FpsView::interpolation, engine::UNIT_INTERVAL);
}

FpsView* FpsView::Create(engine::Transform* parent) {
    engine::GameObject* root = engine::GameObject::Create("FpsView", parent);
    root->AddComponent<engine::Canvas>()->sortingOrder = 1100;
    root->AddComponent<engine::CanvasScaler>();
    root->AddComponent<engine::RectTransform>();
    engine::GameObject* panel = engine::GameObject::Create("Background", root->transform());
    auto* rt = panel->AddComponent<engine::RectTransform>();
    // With anchors and pivot all at the parent's top left, the position below means 20 units right
    // and 150 down from that corner.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
    rt->sizeDelta = {400, 330};
    rt->anchoredPosition = {20, -150};
    auto* image = panel->AddComponent<engine::Image>();
    image->color = engine::Color(0.07f, 0.08f, 0.12f, 0.8f);
    image->raycastTarget = false;
    engine::GameObject* label = engine::GameObject::Create("Text", panel->transform());
    auto* labelRt = label->AddComponent<engine::RectTransform>();
    labelRt->anchorMin = {0, 0};
    labelRt->anchorMax = {1, 1};
    // The anchors stretch the label over the panel, and the negative size shrinks it: a 400 by 330
    // panel leaves 370 by 310 for the text.
    labelRt->sizeDelta = {-30, -20};
    auto* readout = label->AddComponent<engine::Text>();
    readout->fontSize = 48;
    readout->color = engine::Color::White;
    readout->alignment = engine::TextAnchor::UpperLeft;
    readout->raycastTarget = false;
    auto* view = root->AddComponent<FpsView>();
    view->text = readout;
    view->background = image;
    view->Hide();
    return view;
}

bool FpsView::Visible() const {
    const engine::Text* t = text.Get();
    return t && t->Enabled();
}

void FpsView::Show(SystemService* service) {
    systemService = service;
    if (engine::Text* t = text.Get()) t->SetEnabled(true);
    if (engine::Image* b = background.Get()) b->SetEnabled(true);
}

void FpsView::Hide() {
    if (engine::Text* t = text.Get()) t->SetEnabled(false);
    if (engine::Image* b = background.Get()) b->SetEnabled(false);
}

void FpsView::Update() {
    const float dt = engine::Time::unscaledDeltaTime();
    const float k = std::clamp(interpolation, 0.0f, 1.0f);
    // Moves a share k towards the new frame: at 0.05, an average of 0.020 s followed by a 0.040 s
    // frame becomes 0.021 s.
    frameTime += (dt - frameTime) * k;
    // Averaging a high power lets one long frame dominate. With power 8, a single 0.1 s frame
    // after steady 0.016 s ones brings the spike readout to about 15 frames per second, while the
    // plain average still shows about 50.
    frameTimePowered += (std::pow(dt, spikePower) - frameTimePowered) * k;
    if (!Visible()) return;
    const SystemService* service = systemService.Get();
    const SaveData* record = service ? &service->GetSaveData() : nullptr;
    char line[192];
    // The root undoes the power before the value is turned into a rate. Without a service, the
    // dpi, timer and quality figures print as 0.
    std::snprintf(line, sizeof line, "AVG: %.1f\nSPK: %.1f\n%.0fx%.0f(%g)\nadT: %.1f\naa%d cs%s",
                  1 / frameTime, 1 / std::pow(frameTimePowered, 1 / spikePower),
                  static_cast<double>(engine::Screen::width()), static_cast<double>(engine::Screen::height()),
                  record ? record->urpDpi : 0.0, service ? service->InterstitialTimer() : 0.0f,
                  record ? record->msaa : 0, record && record->shadowCascadeEnabled ? "1" : "0");
    text->text = line;
}

} // namespace Pelkin::HyperCasual
