/*
 * Pointers are fed into an EventSystem, or arrive as device touches, and the tests check who
 * receives them: a canvas button, or a scene-level target that covers the whole screen behind it.
 * Both targets are hit at the button's position, so hit order decides the receiver. An action
 * takes effect only when the scene is stepped, after which the tests read the button's state, the
 * click counter and the scene target's log. Later tests swap the button for a toggle and load a
 * button with its click binding from prefab text.
 */
#include "UIFixture.h"

#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Toggle.h"

#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float FRAME = 1.0f / 60.0f;

// Takes the whole screen as a scene-level target, the way the game's full-screen input does:
// a hit for every pointer on the screen, and press and release notifications.
class FullScreenTarget : public BaseRaycaster, public IPointerDownHandler, public IPointerUpHandler {
public:
    // The bounds are half-open: on a 1080 wide screen x 0 to just under 1080 hits, and x 1080
    // misses. A miss adds no result and is not counted in raycasts.
    void Raycast(const PointerEventData& e, std::vector<RaycastResult>& results) override {
        if (e.position.x < 0 || e.position.y < 0 || e.position.x >= Screen::width() ||
            e.position.y >= Screen::height())
            return;
        ++raycasts;
        RaycastResult r;
        r.gameObject = gameObject();
        r.module = this;
        r.distance = 10.0f;
        // Hits are appended, so the list's current size numbers this one after those already
        // present.
        r.index = float(results.size());
        r.screenPosition = e.position;
        results.push_back(r);
    }
    Camera* eventCamera() const override { return camera; }
    void OnPointerDown(PointerEventData& e) override { log.push_back("down " + std::to_string(e.pointerId)); }
    void OnPointerUp(PointerEventData& e) override { log.push_back("up " + std::to_string(e.pointerId)); }

    Camera* camera = nullptr;
    int raycasts = 0;
    std::vector<std::string> log;
};

// The button covers x 340..740, y 860..1060 of the 1080 x 1920 screen; screenInput covers all of
// it, so a press on the button is over both targets.
class EventSystemTest : public uitest::UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        // Registered before the canvas's raycaster on purpose: order of hits, not of registration, decides.
        GameObject* screenGo = GameObject::Create("ScreenInput");
        GameObject* cameraGo = GameObject::Create("Main Camera");
        auto* camera = cameraGo->AddComponent<Camera>();
        screenInput = screenGo->AddComponent<FullScreenTarget>();
        screenInput->camera = camera;
        // Switching the canvas's raycaster off and on makes it register again, now behind
        // screenInput, which was added after the canvas already existed.
        canvas->GetComponent<GraphicRaycaster>()->SetEnabled(false);
        canvas->GetComponent<GraphicRaycaster>()->SetEnabled(true);

        events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        RectTransform* rt = Element("button", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 200}, {0, 0});
        buttonImage = rt->gameObject()->AddComponent<Image>();
        button = rt->gameObject()->AddComponent<Button>();
        button->onClick.AddListener([this] { ++clicks; });
    }
    // Feeds one action and steps one frame, so its effects can be checked on return. To get
    // several pointers into the same frame, call FeedPointer directly and step once.
    void Feed(int id, Vector2 p, PointerAction a) {
        events->FeedPointer(id, p, a);
        scene.Step(FRAME);
    }

    EventSystem* events = nullptr;
    FullScreenTarget* screenInput = nullptr;
    Image* buttonImage = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

const Vector2 ON_BUTTON{540, 960};
// Below the button's bottom edge at y 860, so only the scene target is hit here.
const Vector2 OFF_BUTTON{540, 300};

TEST_F(EventSystemTest, FedPressAndRelease_OnButton_ClicksOnceAndTintsWhileHeld) {
    Feed(3, ON_BUTTON, PointerAction::Down);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(buttonImage->tintColor, button->colors.pressedColor);
    EXPECT_EQ(clicks, 0);
    // The move ends at (590, 980), still inside the button, so the release there counts as a
    // click.
    Feed(3, ON_BUTTON + Vector2(50, 20), PointerAction::Move);
    Feed(3, ON_BUTTON + Vector2(50, 20), PointerAction::Up);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(buttonImage->tintColor, button->colors.normalColor);
    // The UI took the press: the scene-level target heard nothing.
    EXPECT_TRUE(screenInput->log.empty());
}

TEST_F(EventSystemTest, ReleaseAwayFromButton_GivesNoClick) {
    Feed(0, ON_BUTTON, PointerAction::Down);
    // No Move comes before this release; the position carried by Up itself is enough to cancel the
    // click.
    Feed(0, OFF_BUTTON, PointerAction::Up);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->IsPressed());
}

TEST_F(EventSystemTest, PressOffTheUI_GoesToSceneRaycaster_WhichIsRaycastEveryFrameWhileHeld) {
    Feed(7, OFF_BUTTON, PointerAction::Down);
    // Taken after the press because Feed's own step already raycasts. The two bare steps that
    // follow must add exactly one raycast each, although no new action is fed.
    const int afterPress = screenInput->raycasts;
    scene.Step(FRAME);
    scene.Step(FRAME);
    EXPECT_EQ(screenInput->raycasts, afterPress + 2);
    Feed(7, OFF_BUTTON, PointerAction::Up);
    EXPECT_EQ(screenInput->log, (std::vector<std::string>{"down 7", "up 7"}));
    EXPECT_EQ(clicks, 0);
    // Released fed pointers are forgotten and no longer raycast.
    const int afterRelease = screenInput->raycasts;
    scene.Step(FRAME);
    EXPECT_EQ(screenInput->raycasts, afterRelease);
}

TEST_F(EventSystemTest, RaycastAll_UIHitComesBeforeSceneHit) {
    PointerEventData e;
    e.position = ON_BUTTON;
    std::vector<RaycastResult> hits;
    // Called directly, without a step, to look at the sorted hits themselves. The size is asserted
    // because both entries are indexed next.
    events->RaycastAll(e, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject, button->gameObject());
    EXPECT_EQ(hits[1].gameObject, screenInput->gameObject());
}

TEST_F(EventSystemTest, DeviceTouch_PressAndReleaseOnButton_Clicks) {
    // Each touch frame is built by hand: begin the input frame, set the touch, then step the scene
    // so that the event system sees it.
    Input::BeginFrame();
    Input::SetTouch(11, ON_BUTTON, TouchPhase::Began);
    scene.Step(FRAME);
    Input::BeginFrame();
    Input::SetTouch(11, ON_BUTTON, TouchPhase::Ended);
    scene.Step(FRAME);
    EXPECT_EQ(clicks, 1);
    // The touch has ended, so its pointer data is gone and the lookup gives null.
    ASSERT_EQ(events->GetPointerData(11), nullptr);
}

TEST_F(EventSystemTest, TwoPointers_EachIsDispatchedWithItsOwnId) {
    // Both presses go in before a single step, so they are handled in the same frame and must be
    // logged in the order they were fed.
    events->FeedPointer(1, OFF_BUTTON, PointerAction::Down);
    events->FeedPointer(2, OFF_BUTTON + Vector2(100, 0), PointerAction::Down);
    scene.Step(FRAME);
    Feed(1, OFF_BUTTON, PointerAction::Up);
    EXPECT_EQ(screenInput->log, (std::vector<std::string>{"down 1", "down 2", "up 1"}));
    // Pointer 2 is still held. The release of pointer 1 must leave its data alone, with the press
    // position at (640, 300).
    const PointerEventData* two = events->GetPointerData(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->pressPosition, OFF_BUTTON + Vector2(100, 0));
    EXPECT_TRUE(two->eligibleForClick);
}

struct GroupCase {
    bool interactable;
    bool blocksRaycasts;
    int clicks;
    // Counts log entries, so a press and release that both reach the scene target make 2.
    size_t sceneEvents;
};

class CanvasGroupPointerTest : public EventSystemTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(CanvasGroupPointerTest, GroupSettings_DecideWhetherButtonClicksOrPressFallsThrough) {
    const GroupCase c = GetParam();
    auto* group = button->gameObject()->AddComponent<CanvasGroup>();
    group->interactable = c.interactable;
    group->blocksRaycasts = c.blocksRaycasts;
    Feed(0, ON_BUTTON, PointerAction::Down);
    Feed(0, ON_BUTTON, PointerAction::Up);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(screenInput->log.size(), c.sceneEvents);
}

// With both flags on, the button clicks. A non-interactable group gives no click but still keeps
// the press from the scene. A group that does not block raycasts lets the down and the up through,
// hence 2 events.
INSTANTIATE_TEST_SUITE_P(Groups, CanvasGroupPointerTest,
                         ::testing::Values(GroupCase{true, true, 1, 0}, GroupCase{false, true, 0, 0},
                                           GroupCase{true, false, 0, 2}));

TEST_F(EventSystemTest, Toggle_ClickFlipsAndNotifies_SetWithoutNotifyStaysQuiet) {
    // The object is fetched before the button is destroyed, since the button pointer must not be
    // used afterwards. The step then lets the removal happen before a Toggle takes the button's
    // place.
    auto* toggleGo = button->gameObject();
    Destroy(button);
    scene.Step(FRAME);
    auto* check = GameObject::Create("check", toggleGo->transform())->AddComponent<Image>();
    auto* toggle = toggleGo->AddComponent<Toggle>();
    toggle->graphic = check;
    std::vector<bool> changes;
    toggle->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });

    // Puts the toggle into a known off state and hides its graphic without adding to changes.
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_FALSE(check->Enabled());
    Feed(0, ON_BUTTON, PointerAction::Down);
    Feed(0, ON_BUTTON, PointerAction::Up);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_TRUE(check->Enabled());
    // The click has already turned the toggle on, so this call changes nothing and must not
    // notify. The two recorded values come from the click and from the SetIsOn(false) below.
    toggle->SetIsOn(true);
    toggle->SetIsOn(false);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

} // namespace

#include "engine/data/Prefab.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIAnimation.h"
#include "engine/ui/UITypes.h"

namespace {

TEST_F(EventSystemTest, ButtonFromData_ClickRunsItsPersistentBinding) {
    // The prefab text names its components by type string, so the types are registered before it
    // is read.
    RegisterUITypes();
    const char* text = R"({"kind": "prefab", "root": {"name": "Hud", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}],
      "children": [
        {"name": "Hint", "components": [{"type": "RectTransform"}, {"type": "UIAnimation", "fields": {
            "clip": {"length": 1, "loop": true, "alpha": [[0, 1, 0, 0], [1, 0, 0, 0]]}}}]},
        {"name": "Play", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0],
                                               "sizeDelta": [300, 100], "anchoredPosition": [0, 50]}},
          {"type": "Image", "fields": {"color": [0.2, 0.6, 0.2, 1]}},
          {"type": "Button", "fields": {"onClick": [{"object": "Hint", "component": "UIAnimation", "method": "Play"}]}}],
         "children": [{"name": "Label", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
          {"type": "Text", "fields": {"text": "PLAY", "fontSize": 48, "alignment": "MiddleCenter"}}]}]}]}})";
    std::vector<LoadError> errors;
    Prefab prefab(ReadPrefabText(text, "Hud.json", errors));
    // On a failed read the first load error is printed with the assertion; the empty check keeps
    // errors[0] from being read when there is none.
    ASSERT_NE(prefab.Root(), nullptr) << (errors.empty() ? "" : errors[0].Text());
    GameObject* hud = Instantiate(prefab.Root(), canvas->transform());
    ASSERT_NE(hud, nullptr);
    auto* anim = hud->transform()->Find("Hint")->gameObject()->GetComponent<UIAnimation>();
    auto* label = hud->transform()->Find("Play/Label")->gameObject()->GetComponent<Text>();
    ASSERT_TRUE(anim && label);
    EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
    // The animation must not be running yet, or the final check would prove nothing about the
    // click's binding to Hint's Play method.
    EXPECT_FALSE(anim->isPlaying());
    // Bottom centre of the 1080 x 1920 reference: x 390..690, y 50..150.
    Feed(0, {540, 100}, PointerAction::Down);
    Feed(0, {540, 100}, PointerAction::Up);
    EXPECT_TRUE(anim->isPlaying());
}

} // namespace
