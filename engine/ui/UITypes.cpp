/*
 * Binds the text names used in data files to members of the UI classes, then registers the enums
 * and component types under names of their own. Each Reflect chains Field and Method calls on the
 * builder it is given, pairing a string with a member pointer, and derived widgets name their
 * parent through Base instead of repeating its fields. RegisterUITypes holds the type and enum
 * names and has to run before level data is read. The strings are the contract with the data: a
 * C++ member can be renamed freely as long as its string stays the same.
 */
#include "engine/ui/UITypes.h"

#include "engine/data/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIAnimation.h"

namespace engine {

void RectTransform::Reflect(TypeBuilder<RectTransform>& t) {
    t.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}
void Canvas::Reflect(TypeBuilder<Canvas>& t) {
    // The values accepted by name for RenderMode come from the RegisterEnum call in
    // RegisterUITypes, so a new mode needs an entry there as well as in the enum.
    t.Field("renderMode", &Canvas::renderMode).Field("sortingOrder", &Canvas::sortingOrder);
}
void CanvasScaler::Reflect(TypeBuilder<CanvasScaler>& t) {
    // Names the settings of both scale modes side by side; nothing here ties a field to the mode
    // that is selected.
    t.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("scaleFactor", &CanvasScaler::scaleFactor);
}
void CanvasGroup::Reflect(TypeBuilder<CanvasGroup>& t) {
    t.Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}
void Graphic::Reflect(TypeBuilder<Graphic>& t) {
    // Graphic gets no RegisterType call below. Its two fields reach data through Image and Text,
    // which name it as their base, so a field added here becomes part of both.
    t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}
void Image::Reflect(TypeBuilder<Image>& t) {
    // Only the field that Image adds is listed; color and raycastTarget come from Graphic's own
    // Reflect.
    t.Base<Graphic>().Field("preserveAspect", &Image::preserveAspect);
}
void Text::Reflect(TypeBuilder<Text>& t) {
    // Text has eight fields of its own on top of the two described by Graphic. Repeating a base
    // name such as "color" here would describe the same member twice.
    t.Base<Graphic>()
        .Field("text", &Text::text)
        .Field("fontStyle", &Text::fontStyle)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("wrap", &Text::wrap)
        .Field("outlineColor", &Text::outlineColor)
        .Field("outlineWidth", &Text::outlineWidth);
}
void ColorBlock::Reflect(TypeBuilder<ColorBlock>& t) {
    // A record and not a component: it describes its members here but has no RegisterType call in
    // RegisterUITypes.
    t.Field("normalColor", &ColorBlock::normalColor)
        .Field("pressedColor", &ColorBlock::pressedColor)
        .Field("disabledColor", &ColorBlock::disabledColor)
        .Field("colorMultiplier", &ColorBlock::colorMultiplier);
}
void Selectable::Reflect(TypeBuilder<Selectable>& t) {
    // The data name drops the member's trailing underscore. Reflect is itself a member of the
    // class, so it may take the address of members that outside code cannot reach.
    t.Field("interactable", &Selectable::interactable_)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("colors", &Selectable::colors)
        .Method("SetInteractable", &Selectable::SetInteractable);
}
void Button::Reflect(TypeBuilder<Button>& t) {
    // Through Selectable a Button also has interactable, targetGraphic, colors and
    // SetInteractable; onClick is all it adds.
    t.Base<Selectable>().Field("onClick", &Button::onClick);
}
void Toggle::Reflect(TypeBuilder<Toggle>& t) {
    t.Base<Selectable>()
        .Field("isOn", &Toggle::isOn_)
        .Field("graphic", &Toggle::graphic)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Method("SetIsOn", &Toggle::SetIsOn)
        .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
}
void EventSystem::Reflect(TypeBuilder<EventSystem>& t) {
    t.Field("readDeviceInput", &EventSystem::readDeviceInput)
        .Field("multiClickTime", &EventSystem::multiClickTime);
}
void GraphicRaycaster::Reflect(TypeBuilder<GraphicRaycaster>& t) {
    t.Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);
}
void UIAnimationClip::Reflect(TypeBuilder<UIAnimationClip>& t) {
    // Like ColorBlock, the clip is described without being registered as a component. Position and
    // scale are split into one field per axis, with alpha as a further one.
    t.Field("length", &UIAnimationClip::length)
        .Field("loop", &UIAnimationClip::loop)
        .Field("positionX", &UIAnimationClip::positionX)
        .Field("positionY", &UIAnimationClip::positionY)
        .Field("scaleX", &UIAnimationClip::scaleX)
        .Field("scaleY", &UIAnimationClip::scaleY)
        .Field("alpha", &UIAnimationClip::alpha);
}
void UIAnimation::Reflect(TypeBuilder<UIAnimation>& t) {
    t.Field("clip", &UIAnimation::clip)
        .Field("playOnEnable", &UIAnimation::playOnEnable)
        .Field("useUnscaledTime", &UIAnimation::useUnscaledTime)
        .Field("speed", &UIAnimation::speed)
        .Method("Play", &UIAnimation::Play)
        .Method("Stop", &UIAnimation::Stop);
}

// Each enum entry pairs its text with the enumerator itself, not with a number, so reordering an
// enum in its header leaves the names correct. An enumerator without an entry here has no name. A
// new component needs both a Reflect body above and a RegisterType line below.
void RegisterUITypes() {
    RegisterEnum<RenderMode>("RenderMode", {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay}});
    RegisterEnum<CanvasScaleMode>("CanvasScaleMode",
                                  {{"ConstantPixelSize", CanvasScaleMode::ConstantPixelSize},
                                   {"ScaleWithScreenSize", CanvasScaleMode::ScaleWithScreenSize}});
    RegisterEnum<ScreenMatchMode>("ScreenMatchMode",
                                  {{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
                                   {"Expand", ScreenMatchMode::Expand},
                                   {"Shrink", ScreenMatchMode::Shrink}});
    RegisterEnum<FontStyle>("FontStyle", {{"Normal", FontStyle::Normal}, {"Bold", FontStyle::Bold}});
    // All nine anchors are listed row by row, upper to lower, and left to right within a row.
    RegisterEnum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                            {"UpperCenter", TextAnchor::UpperCenter},
                                            {"UpperRight", TextAnchor::UpperRight},
                                            {"MiddleLeft", TextAnchor::MiddleLeft},
                                            {"MiddleCenter", TextAnchor::MiddleCenter},
                                            {"MiddleRight", TextAnchor::MiddleRight},
                                            {"LowerLeft", TextAnchor::LowerLeft},
                                            {"LowerCenter", TextAnchor::LowerCenter},
                                            {"LowerRight", TextAnchor::LowerRight}});
    // Only concrete components are registered; Graphic and Selectable take part solely as bases of
    // the widgets.
    RegisterType<RectTransform>("RectTransform");
    RegisterType<Canvas>("Canvas");
    RegisterType<CanvasScaler>("CanvasScaler");
    RegisterType<CanvasGroup>("CanvasGroup");
    RegisterType<Image>("Image");
    RegisterType<Text>("Text");
    RegisterType<Button>("Button");
    RegisterType<Toggle>("Toggle");
    RegisterType<EventSystem>("EventSystem");
    RegisterType<GraphicRaycaster>("GraphicRaycaster");
    RegisterType<UIAnimation>("UIAnimation");
}

} // namespace engine
