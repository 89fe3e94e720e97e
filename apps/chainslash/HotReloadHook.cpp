/*
 * Polls the engine's file watcher at the start of each frame and turns its outcomes into log
 * lines, an on-screen error panel and level restarts. Start builds the panel hidden, and
 * ShowErrors fills it from the list of files that still fail. A replaced prefab only raises a
 * flag, which OnFrameStart acts on once the main system is no longer loading. Materials take
 * another path: the watcher calls ApplyMaterial to copy new values into the cached object.
 */
#include "HotReloadHook.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/data/Resources.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/MainSystem.h"

namespace {

// Lines of the loader's errors shown on screen; the log keeps them all.
constexpr size_t SHOWN_ERRORS = 4;

} // namespace

bool HotReloadHook::Start(engine::Scene& scene, std::string& error) {
    reload_.applyInPlace = &HotReloadHook::ApplyMaterial;
    // The watcher starts before any object is created, so a failure leaves the scene without a
    // panel.
    if (!reload_.Start(error)) return false;
    // Create takes no scene, so `scene` is made the active one while the panel is built, and the
    // earlier active scene is put back at the end.
    engine::Scene* active = engine::Scene::Active();
    engine::Scene::SetActive(&scene);
    engine::GameObject* root = engine::GameObject::Create("HotReloadErrors");
    // Above the game's own UI and its debug views.
    root->AddComponent<engine::Canvas>()->sortingOrder = 2000;
    root->AddComponent<engine::CanvasScaler>();
    root->AddComponent<engine::RectTransform>();
    engine::GameObject* panel = engine::GameObject::Create("Panel", root->transform());
    auto* rt = panel->AddComponent<engine::RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 0};
    rt->pivot = {0.5f, 0};
    rt->sizeDelta = {-40, 420};
    rt->anchoredPosition = {0, 260};
    auto* image = panel->AddComponent<engine::Image>();
    image->color = engine::Color(0.35f, 0.02f, 0.04f, 0.88f);
    // Neither the panel nor its text is a raycast target, so they do not take pointer input meant
    // for the game.
    image->raycastTarget = false;
    engine::GameObject* labelObject = engine::GameObject::Create("Text", panel->transform());
    auto* labelRt = labelObject->AddComponent<engine::RectTransform>();
    labelRt->anchorMin = {0, 0};
    labelRt->anchorMax = {1, 1};
    labelRt->sizeDelta = {-40, -30};
    auto* label = labelObject->AddComponent<engine::Text>();
    label->fontSize = 34;
    label->color = engine::Color::White;
    label->alignment = engine::TextAnchor::UpperLeft;
    label->raycastTarget = false;
    label_ = engine::Handle<engine::Text>(label);
    panel_ = engine::Handle<engine::GameObject>(panel);
    panel->SetActive(false);
    engine::Scene::SetActive(active);
    engine::Log::Info("hot reload: watching " + engine::Resources::DisplayName("") +
                      " for saved levels, prefabs and materials");
    return true;
}

void HotReloadHook::ShowErrors() {
    // The last entry is the newest failure. If A fails and then B, B is shown; once B loads, A's
    // message comes back.
    shownError_ = failing_.empty() ? std::string() : failing_.back().second;
    if (engine::Text* label = label_.Get()) label->text = shownError_;
    if (engine::GameObject* panel = panel_.Get()) panel->SetActive(!shownError_.empty());
}

void HotReloadHook::OnFrameStart() {
    for (const engine::HotReload::Outcome& o : reload_.Poll()) {
        // Dropping the file's earlier entry first keeps at most one per file, and a file that
        // fails again moves to the end as the newest.
        std::erase_if(failing_, [&](const auto& f) { return f.first == o.displayName; });
        if (o.loaded) {
            engine::Log::Info("hot reload: " + o.displayName + " reloaded");
            // The flag is only ever added to here, so a later outcome in the same poll cannot
            // cancel a restart that an earlier one asked for.
            restartPending_ = restartPending_ || o.prefabReplaced;
            ShowErrors();
            continue;
        }
        std::string text = "hot reload: " + o.displayName + " was not reloaded, the old version stays:";
        std::string shown = text;
        // The log gets every error and the panel only the first ones: with six errors it shows
        // four and "(2 more in the log)".
        for (size_t i = 0; i < o.errors.size(); ++i) {
            text += "\n  " + o.errors[i];
            if (i < SHOWN_ERRORS) shown += "\n" + o.errors[i];
        }
        if (o.errors.size() > SHOWN_ERRORS)
            shown += "\n(" + std::to_string(o.errors.size() - SHOWN_ERRORS) + " more in the log)";
        engine::Log::Error(text);
        failing_.emplace_back(o.displayName, shown);
        ShowErrors();
    }
    // The flag survives both early returns below, so the restart is tried again next frame.
    // Several saves during one load end in a single restart.
    if (!restartPending_) return;
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    if (!main) return;
    if (main->IsLoading()) return;
    restartPending_ = false;
    // During the end sequence the next level loads anyway, from the new data.
    if (main->IsBlockRestart()) return;
    main->CallGameRestart();
    ++restarts_;
    engine::Log::Info("hot reload: level " + std::to_string(main->CurrentLevelIndex()) + " restarted");
}

// Values are copied into the cached object, so whoever already holds it sees the change. The copy
// covers the properties the fresh shader declares. A fresh material without a shader is refused
// before the cached one is touched.
bool HotReloadHook::ApplyMaterial(engine::Asset& cached, const engine::Asset& fresh) {
    auto* to = dynamic_cast<engine::Material*>(&cached);
    const auto* from = dynamic_cast<const engine::Material*>(&fresh);
    if (!to || !from || !from->shader()) return false;
    to->SetShader(from->shader());
    for (const engine::ShaderProperty& p : from->shader()->Properties()) {
        switch (p.type) {
        case engine::ShaderPropertyType::Float:
            to->SetFloat(p.name, from->GetFloat(p.name));
            break;
        case engine::ShaderPropertyType::Color:
            to->SetColor(p.name, from->GetColor(p.name));
            break;
        case engine::ShaderPropertyType::Texture:
            to->SetTexture(p.name, from->GetTexture(p.name));
            break;
        }
    }
    to->SetRenderQueue(from->renderQueue());
    return true;
}
