/*
 * Builds the advertising and rating screens once, in Awake, and copies the state of the mediation
 * SDK and the review service onto them in LateUpdate. A tap only calls the SDK or the service; the
 * panel follows at the next LateUpdate, so the overlay keeps no record of its own of what is open.
 * The emergency button is the exception, since the ad service shows and hides it directly. The
 * parts are created in stacking order, the banner first and the emergency button last.
 */
#include "services/AdOverlay.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "sdk/AdMediation.h"
#include "services/AdService.h"
#include "services/StoreReview.h"

#include <cmath>
#include <string>

namespace Pelkin::HyperCasual {
namespace {

// Panels are dark and translucent with white type; headlines take the target yellow.
const engine::Color PANEL(0.07f, 0.08f, 0.12f, 0.94f);
const engine::Color BUTTON(0.16f, 0.18f, 0.26f, 0.92f);
const engine::Color DIM(0.0f, 0.0f, 0.0f, 0.55f);
const engine::Color HEADLINE(1.0f, 0.769f, 0.18f);
const engine::Color STAR_ON(1.0f, 0.769f, 0.18f);
const engine::Color STAR_OFF(0.24f, 0.27f, 0.36f);

// LateUpdate asks this for each panel, so SetActive is called only on a real change. A handle
// whose object is gone is passed over.
void SetVisible(const engine::Handle<engine::GameObject>& object, bool visible) {
    if (engine::GameObject* go = object.Get(); go && go->ActiveSelf() != visible) go->SetActive(visible);
}

// An object that is gone counts as hidden.
bool Visible(const engine::Handle<engine::GameObject>& object) {
    const engine::GameObject* go = object.Get();
    return go && go->ActiveSelf();
}

} // namespace

void AdOverlay::Reflect(engine::TypeBuilder<AdOverlay>& t) {
    t.Field("adService", &AdOverlay::adService);
}

engine::RectTransform* AdOverlay::Element(const char* name, engine::Transform* parent, float minX, float minY,
                                          float maxX, float maxY) {
    engine::GameObject* go = engine::GameObject::Create(name, parent);
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->anchorMin = {minX, minY};
    rt->anchorMax = {maxX, maxY};
    rt->pivot = {0.5f, 0.5f};
    rt->sizeDelta = {0, 0};
    rt->anchoredPosition = {0, 0};
    return rt;
}

// The text fills its parent. It takes no raycasts, so a tap on the words reaches the button
// graphic behind them.
engine::Text* AdOverlay::Label(engine::Transform* parent, const char* text, float size, bool bold) {
    auto* label = Element("Label", parent, 0, 0, 1, 1)->gameObject()->AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = size;
    label->fontStyle = bold ? engine::FontStyle::Bold : engine::FontStyle::Normal;
    label->alignment = engine::TextAnchor::MiddleCenter;
    label->color = engine::Color::White;
    label->raycastTarget = false;
    return label;
}

// The image is the button's background and its target graphic, and the label is a child on top of
// it. The caller must still place the button, as each use in Awake does through its RectTransform.
engine::Button* AdOverlay::MakeButton(const char* name, engine::Transform* parent, const char* label,
                                      float size) {
    engine::GameObject* go = engine::GameObject::Create(name, parent);
    // Sized by its anchors unless the caller gives it a size.
    go->AddComponent<engine::RectTransform>()->sizeDelta = {0, 0};
    auto* image = go->AddComponent<engine::Image>();
    image->color = BUTTON;
    auto* button = go->AddComponent<engine::Button>();
    button->targetGraphic = image;
    Label(go->transform(), label, size, true);
    return button;
}

// Creates the panels one after another and keeps handles to the parts that LateUpdate, the
// listeners or the inspection methods need later. The closing LateUpdate call brings the panels in
// line with the SDKs at once instead of leaving them as they were created.
void AdOverlay::Awake() {
    // A service assigned beforehand wins; otherwise the one on the same object is used.
    if (!adService) adService = GetComponent<AdService>();
    engine::GameObject* root = engine::GameObject::Create("AdOverlayCanvas", transform());
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = SORTING_ORDER;
    root->AddComponent<engine::CanvasScaler>();
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<engine::GraphicRaycaster>();
    engine::Transform* top = root->transform();

    // Banner: the bottom strip, under everything else.
    engine::RectTransform* banner = Element("Banner", top, 0, 0, 1, 0);
    // Both anchors sit at the bottom edge, so the height comes from sizeDelta alone, and the pivot
    // at y 0 makes the 150 units grow upwards. The width still spans the parent.
    banner->pivot = {0.5f, 0};
    banner->sizeDelta = {0, 150};
    bannerImage = banner->gameObject()->AddComponent<engine::Image>();
    bannerButton = banner->gameObject()->AddComponent<engine::Button>();
    bannerButton->targetGraphic = bannerImage.Get();
    bannerLabel = Label(banner->transform(), "AD  ·  ChainSlash Pro: more chains!", 48, true);
    // Dark type, because AdService gives the banner a light grey background.
    bannerLabel->color = engine::Color(0.1f, 0.1f, 0.14f);
    bannerButton->onClick.AddListener([this] {
        // AdService creates the mediation object during its start routine, so it may not exist
        // when this listener is added. It is looked up at each tap instead of being captured here.
        if (AdService* ads = adService.Get(); ads && ads->Mediation()) ads->Mediation()->ClickBanner();
    });
    bannerPanel = banner->gameObject();

    // Full-screen advertisement: the body is one big button (a tap is a click on the ad).
    engine::RectTransform* ad = Element("Advertisement", top, 0, 0, 1, 1);
    auto* adImage = ad->gameObject()->AddComponent<engine::Image>();
    // Opaque: nothing of the game shows through a full-screen advertisement.
    adImage->color = engine::Color(PANEL.r, PANEL.g, PANEL.b, 1.0f);
    adBody = ad->gameObject()->AddComponent<engine::Button>();
    adBody->targetGraphic = adImage;
    adBody->onClick.AddListener([this] {
        if (AdService* ads = adService.Get(); ads && ads->Mediation()) ads->Mediation()->Click();
    });
    engine::RectTransform* tag = Element("Tag", ad->transform(), 0.05f, 0.9f, 0.5f, 0.95f);
    Label(tag->transform(), "AD", 48, true)->alignment = engine::TextAnchor::MiddleLeft;
    // The title and the countdown start empty; LateUpdate fills them while an advertisement is
    // showing.
    engine::RectTransform* titleArea = Element("Title", ad->transform(), 0.08f, 0.45f, 0.92f, 0.7f);
    adTitle = Label(titleArea->transform(), "", 96, true);
    adTitle->color = HEADLINE;
    engine::RectTransform* hint = Element("Hint", ad->transform(), 0.08f, 0.32f, 0.92f, 0.42f);
    Label(hint->transform(), "Tap to learn more", 56, false);
    engine::RectTransform* countdownArea = Element("Countdown", ad->transform(), 0.62f, 0.9f, 0.95f, 0.96f);
    adCountdown = Label(countdownArea->transform(), "", 52, true);
    adCountdown->alignment = engine::TextAnchor::MiddleRight;
    // A separate target lying over the full-screen body button, so closing and clicking the
    // advertisement go to different SDK calls.
    closeButton = MakeButton("Close", ad->transform(), "X", 72);
    auto* closeRt = closeButton->gameObject()->GetComponent<engine::RectTransform>();
    // Both anchors and the pivot sit in the top right corner, so sizeDelta is the real size and
    // the offset puts the button 40 units in from the right and 60 down.
    closeRt->anchorMin = closeRt->anchorMax = {1, 1};
    closeRt->pivot = {1, 1};
    closeRt->sizeDelta = {150, 150};
    closeRt->anchoredPosition = {-40, -60};
    closeButton->onClick.AddListener([this] {
        if (AdService* ads = adService.Get(); ads && ads->Mediation()) ads->Mediation()->Close();
    });
    adPanel = ad->gameObject();

    // The SDK's own debugging screens.
    engine::RectTransform* debugger = Element("Debugger", top, 0, 0, 1, 1);
    debugger->gameObject()->AddComponent<engine::Image>()->color = PANEL;
    engine::RectTransform* debuggerTitleArea =
        Element("Title", debugger->transform(), 0.05f, 0.86f, 0.8f, 0.94f);
    debuggerTitle = Label(debuggerTitleArea->transform(), "", 72, true);
    debuggerTitle->color = HEADLINE;
    debuggerTitle->alignment = engine::TextAnchor::MiddleLeft;
    engine::RectTransform* linesArea = Element("Lines", debugger->transform(), 0.06f, 0.2f, 0.94f, 0.84f);
    debuggerLines = Label(linesArea->transform(), "", 52, false);
    debuggerLines->alignment = engine::TextAnchor::UpperLeft;
    debuggerClose = MakeButton("Close", debugger->transform(), "CLOSE", 64);
    auto* debuggerCloseRt = debuggerClose->gameObject()->GetComponent<engine::RectTransform>();
    // Anchored to the middle of the bottom edge: 520 wide, 160 high, starting 120 units above the
    // edge.
    debuggerCloseRt->anchorMin = debuggerCloseRt->anchorMax = {0.5f, 0};
    debuggerCloseRt->pivot = {0.5f, 0};
    debuggerCloseRt->sizeDelta = {520, 160};
    debuggerCloseRt->anchoredPosition = {0, 120};
    debuggerClose->onClick.AddListener([this] {
        if (AdService* ads = adService.Get(); ads && ads->Mediation()) ads->Mediation()->CloseDebugger();
    });
    debuggerPanel = debugger->gameObject();

    // The rating dialog: a card over a dimmed game.
    engine::RectTransform* review = Element("ReviewDialog", top, 0, 0, 1, 1);
    // The dimmed layer has no button, so a tap beside the card does not dismiss the dialog; only
    // the card's two lower buttons end it.
    review->gameObject()->AddComponent<engine::Image>()->color = DIM;
    engine::RectTransform* card = Element("Card", review->transform(), 0.07f, 0.34f, 0.93f, 0.66f);
    card->gameObject()->AddComponent<engine::Image>()->color = PANEL;
    engine::RectTransform* question = Element("Question", card->transform(), 0.05f, 0.72f, 0.95f, 0.95f);
    Label(question->transform(), "Enjoying ChainSlash?", 80, true)->color = HEADLINE;
    engine::RectTransform* ask = Element("Ask", card->transform(), 0.05f, 0.62f, 0.95f, 0.74f);
    Label(ask->transform(), "How many stars would you give it?", 48, false);
    for (int i = 0; i < 5; ++i) {
        const std::string digit = std::to_string(i + 1);
        engine::Button* star = MakeButton("Star", card->transform(), digit.c_str(), 72);
        auto* rt = star->gameObject()->GetComponent<engine::RectTransform>();
        // Each star has a column 0.176 wide with a gap of 0.03 at its right: the first runs from
        // 0.07 to 0.216, the fifth from 0.774 to 0.92.
        rt->anchorMin = {0.07f + 0.176f * static_cast<float>(i), 0.34f};
        rt->anchorMax = {0.07f + 0.176f * static_cast<float>(i + 1) - 0.03f, 0.56f};
        // The index is captured by value because the loop is long over when a tap comes; index 0
        // to 4 becomes 1 to 5 stars.
        star->onClick.AddListener([i] { StoreReview::Platform().SetStars(i + 1); });
        starButtons[i] = star;
    }
    notNowButton = MakeButton("NotNow", card->transform(), "NOT NOW", 56);
    auto* notNowRt = notNowButton->gameObject()->GetComponent<engine::RectTransform>();
    notNowRt->anchorMin = {0.06f, 0.08f};
    notNowRt->anchorMax = {0.47f, 0.26f};
    notNowButton->onClick.AddListener([] { StoreReview::Platform().Dismiss(); });
    submitButton = MakeButton("Submit", card->transform(), "SUBMIT", 56);
    auto* submitRt = submitButton->gameObject()->GetComponent<engine::RectTransform>();
    submitRt->anchorMin = {0.53f, 0.08f};
    submitRt->anchorMax = {0.94f, 0.26f};
    // With no star chosen the service ignores the call, so the dialog stays open.
    submitButton->onClick.AddListener([] { StoreReview::Platform().Submit(); });
    reviewPanel = review->gameObject();

    // Emergency button, above the advertisement; the ad service shows and hides it.
    emergencyButton = MakeButton("EmergencyNext", top, "NEXT  >", 64);
    auto* emergencyRt = emergencyButton->gameObject()->GetComponent<engine::RectTransform>();
    emergencyRt->anchorMin = emergencyRt->anchorMax = {0.5f, 0};
    emergencyRt->pivot = {0.5f, 0};
    emergencyRt->sizeDelta = {520, 170};
    emergencyRt->anchoredPosition = {0, 260};
    // Hidden here because LateUpdate does not touch this button; the ad service turns it on when
    // an advertisement has run past its wait time.
    emergencyButton->gameObject()->SetActive(false);
    // A button assigned beforehand is kept. This has to happen before AdService::CoStart, which
    // attaches its listener to whatever button the handle holds at that moment.
    if (AdService* ads = adService.Get(); ads && !ads->emergencyNextButton)
        ads->emergencyNextButton = emergencyButton.Get();

    LateUpdate();
}

// A missing service or SDK counts as nothing showing, so the advertising panels are hidden. What
// stands on a panel is refreshed only while that panel is open.
void AdOverlay::LateUpdate() {
    const AdService* ads = adService.Get();
    const sdk::AdMediation* sdk = ads ? ads->Mediation() : nullptr;

    const bool adShowing = sdk && sdk->Showing();
    SetVisible(adPanel, adShowing);
    if (adShowing) {
        const bool rewarded = sdk->Shown().format == sdk::AdFormat::Rewarded;
        adTitle->text = rewarded ? "Watch to the end\nfor your reward!" : "Smash more with\nChainSlash Pro!";
        const double left = sdk->CountdownLeft();
        // Rounded up, so the number does not reach 0 early: 2.2 seconds left reads 3, and 0.4
        // reads 1.
        const int seconds = static_cast<int>(std::ceil(left));
        adCountdown->text = left > 0 ? (rewarded ? "Reward in " : "Close in ") + std::to_string(seconds) : "";
        // Appears on the same frame the countdown text goes empty, so the advertisement cannot be
        // closed with it before then.
        closeButton->gameObject()->SetActive(left <= 0);
    }

    const bool bannerShowing = sdk && sdk->BannerVisible();
    SetVisible(bannerPanel, bannerShowing);
    if (bannerShowing) {
        // Read again each frame, so a later colour change in the SDK shows without a notice.
        float rgba[4];
        sdk->GetBannerBackgroundColor(rgba);
        bannerImage->color = engine::Color(rgba[0], rgba[1], rgba[2], rgba[3]);
    }

    const sdk::AdDebugger screen = sdk ? sdk->Debugger() : sdk::AdDebugger::None;
    SetVisible(debuggerPanel, screen != sdk::AdDebugger::None);
    if (screen != sdk::AdDebugger::None) {
        debuggerTitle->text =
            screen == sdk::AdDebugger::Mediation ? "Mediation Debugger" : "Creative Debugger";
        // Put together afresh on each pass, so an open debugger screen follows the SDK's current
        // state.
        std::string lines;
        if (screen == sdk::AdDebugger::Mediation) {
            for (const std::string& line : sdk->DebugLines()) lines += line + "\n";
        } else {
            lines = sdk->Showing() ? "Creative on screen:\n" + sdk->Shown().adUnitId + "\nnetwork " +
                                         sdk->Shown().networkName
                                   : "No creative on screen.\nShow an advertisement, then open this again.";
        }
        debuggerLines->text = lines;
    }

    // Does not depend on the ad service, so the rating dialog works without one.
    const sdk::StoreReviewService& review = StoreReview::Platform();
    SetVisible(reviewPanel, review.DialogOpen());
    if (review.DialogOpen())
        for (int i = 0; i < 5; ++i)
            if (engine::Button* star = starButtons[i].Get())
                if (auto* image = star->GetComponent<engine::Image>()) {
                    // Fills from the left: with 3 stars chosen, indices 0 to 2 are lit and 3 and 4
                    // stay dark. With none chosen, no index is below 0 and the whole row is dark.
                    image->color = i < review.Stars() ? STAR_ON : STAR_OFF;
                    // The digit turns dark on a lit star, to stand out against the yellow.
                    star->GetComponentInChildren<engine::Text>()->color =
                        i < review.Stars() ? engine::Color(0.1f, 0.1f, 0.14f) : engine::Color::White;
                }
}

// Like the three queries below, this tells what the last LateUpdate put on screen, so a change in
// the SDK shows here only after the next one.
bool AdOverlay::AdVisible() const {
    return Visible(adPanel);
}
bool AdOverlay::BannerVisible() const {
    return Visible(bannerPanel);
}
bool AdOverlay::DebuggerVisible() const {
    return Visible(debuggerPanel);
}
bool AdOverlay::ReviewDialogVisible() const {
    return Visible(reviewPanel);
}

// Counts from 1, so 5 gives starButtons[4]; a number outside 1 to 5 gives null.
engine::Button* AdOverlay::StarButton(int stars) const {
    return stars >= 1 && stars <= 5 ? starButtons[stars - 1].Get() : nullptr;
}

} // namespace Pelkin::HyperCasual
