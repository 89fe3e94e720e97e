/*
 * Builds the level-skip buttons entirely in code: a canvas root with its own raycaster, and under
 * it two buttons made by one helper that differ in label, side and callback. Create returns the
 * component with the root inactive, so the caller has to activate it before the buttons show.
 */
#include "services/LevelMoveButtons.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Pelkin::HyperCasual {
namespace {

engine::Button* MakeButton(engine::Transform* parent, const char* label, float anchorX, float x,
                           std::function<void()> onClick) {
    engine::GameObject* go = engine::GameObject::Create(label, parent);
    auto* rt = go->AddComponent<engine::RectTransform>();
    // Equal anchors and pivot pin a fixed-size box by its own top corner. With anchorX 0 and x 40
    // the left edge lies 40 units inside the parent's left edge; with 1 and -40 the right side
    // mirrors it.
    rt->anchorMin = rt->anchorMax = rt->pivot = {anchorX, 1};
    rt->sizeDelta = {170, 130};
    rt->anchoredPosition = {x, -240};
    auto* image = go->AddComponent<engine::Image>();
    image->color = engine::Color(0.16f, 0.18f, 0.26f, 0.92f);
    auto* button = go->AddComponent<engine::Button>();
    button->targetGraphic = image;
    button->onClick.AddListener([onClick = std::move(onClick)] {
        // Calling an empty std::function would throw, so a button without a callback does nothing.
        if (onClick) onClick();
    });
    engine::GameObject* textObject = engine::GameObject::Create("Label", go->transform());
    auto* textRt = textObject->AddComponent<engine::RectTransform>();
    textRt->anchorMin = {0, 0};
    textRt->anchorMax = {1, 1};
    // With the anchors at opposite corners, a zero size difference makes the label fill the
    // button.
    textRt->sizeDelta = {0, 0};
    auto* text = textObject->AddComponent<engine::Text>();
    text->text = label;
    text->fontSize = 52;
    text->fontStyle = engine::FontStyle::Bold;
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->color = engine::Color::White;
    // Presses pass through the label to the image behind it.
    text->raycastTarget = false;
    return button;
}

} // namespace

void LevelMoveButtons::Reflect(engine::TypeBuilder<LevelMoveButtons>&) {}

LevelMoveButtons* LevelMoveButtons::Create(engine::Transform* parent, std::function<void()> onPrev,
                                           std::function<void()> onNext) {
    engine::GameObject* root = engine::GameObject::Create("LevelMoveButtons", parent);
    root->AddComponent<engine::Canvas>()->sortingOrder = 900;
    root->AddComponent<engine::CanvasScaler>();
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<engine::GraphicRaycaster>();
    auto* buttons = root->AddComponent<LevelMoveButtons>();
    buttons->prevButton = MakeButton(root->transform(), "< LV", 0, 40, std::move(onPrev));
    buttons->nextButton = MakeButton(root->transform(), "LV >", 1, -40, std::move(onNext));
    root->SetActive(false);
    return buttons;
}

} // namespace Pelkin::HyperCasual
