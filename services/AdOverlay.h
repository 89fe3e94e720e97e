// Draws what the stand-in advertising and review SDKs have on screen: a full-screen advertisement
// with its countdown and close button, the banner at the bottom, the SDK's debugger screens, the
// rating dialog, and the emergency button the ad service shows for an advertisement that does
// not return. Sits beside the ad service under the system service; clicks and taps go back to the
// SDKs.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class Button;
class Canvas;
class GameObject;
class Image;
class RectTransform;
class Text;
template <class T>
class TypeBuilder;
} // namespace engine

namespace Pelkin::HyperCasual {

class AdService;

class AdOverlay : public engine::Component {
public:
    static constexpr int SORTING_ORDER = 1000;

    static void Reflect(engine::TypeBuilder<AdOverlay>& t);

    void Awake() override;
    void LateUpdate() override;

    engine::Handle<AdService> adService;

    // Inspection for tools and tests.
    bool AdVisible() const;
    bool BannerVisible() const;
    bool DebuggerVisible() const;
    bool ReviewDialogVisible() const;
    engine::Button* CloseButton() const { return closeButton.Get(); }
    engine::Button* AdBody() const { return adBody.Get(); }
    engine::Button* BannerButton() const { return bannerButton.Get(); }
    engine::Button* StarButton(int stars) const;
    engine::Button* SubmitButton() const { return submitButton.Get(); }
    engine::Button* NotNowButton() const { return notNowButton.Get(); }
    engine::Button* EmergencyButton() const { return emergencyButton.Get(); }

private:
    engine::RectTransform* Element(const char* name, engine::Transform* parent, float minX, float minY,
                                   float maxX, float maxY);
    engine::Text* Label(engine::Transform* parent, const char* text, float size, bool bold);
    engine::Button* MakeButton(const char* name, engine::Transform* parent, const char* label, float size);

    engine::Handle<engine::GameObject> adPanel, bannerPanel, debuggerPanel, reviewPanel;
    engine::Handle<engine::Button> adBody, closeButton, bannerButton, debuggerClose, submitButton,
        notNowButton, emergencyButton;
    engine::Handle<engine::Button> starButtons[5];
    engine::Handle<engine::Text> adTitle, adCountdown, bannerLabel, debuggerTitle, debuggerLines;
    engine::Handle<engine::Image> bannerImage;
};

} // namespace Pelkin::HyperCasual
