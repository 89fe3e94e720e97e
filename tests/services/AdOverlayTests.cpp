/*
 * Drives the advertisement overlay, the frame-rate view, the debug menu and the level-skip buttons
 * through the real renderer without a window, and checks both the pixels of captured frames and
 * the state of the objects. The fixture makes the context, attaches the renderer to the scene,
 * starts the service with a quick ad configuration and runs 90 frames, so a test begins with ads
 * already running. Tests then step the scene by hand, take a named shot and measure it inside
 * screen rectangles, with y counted from the bottom. Where no offscreen context can be made, the
 * tests are skipped.
 */
#include "OffscreenShot.h"
#include "ServiceFixture.h"

#include "engine/render/Camera.h"
#include "engine/render/Input.h"
#include "engine/render/OffscreenContext.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "sdk/NetworkReachability.h"
#include "services/AdOverlay.h"
#include "services/AdService.h"
#include "services/DebugMenu.h"
#include "services/FpsView.h"
#include "services/LevelMoveButtons.h"
#include "services/StoreReview.h"

#include <cstdlib>

using namespace servicetest;

namespace {

// Window size, render target and pixel lookup all use this pair, so they have to change together.
// The frame-rate test also spells the size out as "540x960(".
constexpr int W = 540;
constexpr int H = 960;

// The overlay drawn by the real renderer at phone size over a light game-coloured background.
class AdOverlayShots : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        sdk::NetworkReachability::SetReachable(true);
        StoreReview::Platform().Configure({});
        engine::Screen::SetWindowSize(W, H);
        NextRun(false);
        // A skip here returns from SetUp with renderer still null, and TearDown runs all the same.
        if (!context.Create()) GTEST_SKIP() << "no EGL surfaceless context here";
        renderer = servicetest::StartOffscreen(*scene, context, W, H);
        ASSERT_NE(renderer, nullptr);
        engine::GameObject* adObject = engine::GameObject::Create("AdService", service->transform());
        ads = adObject->AddComponent<AdService>();
        // Loads are answered without delay and always filled. The countdown of 3 s is what the
        // first test waits out before it looks for the close button.
        sdk::AdMediationConfig config;
        config.initDelay = 0;
        config.loadLatency = 0;
        config.fillRate = 1;
        config.countdown = 3;
        ads->mediationConfig = config;
        overlay = adObject->AddComponent<AdOverlay>();
        service->adServiceComponent = ads;
        service->ManualStart(kit, entries, nullptr);
        // 90 frames of 1/60 s are 1.5 s of scene time; the first test expects the banner to be up
        // by then.
        for (int i = 0; i < 90; ++i) scene->Step(1.0f / 60.0f);
    }
    // The renderer lets go of the context here, before the context is destroyed as a member of the
    // fixture. Reachability and screen size are static state and would otherwise carry over into
    // the next test.
    void TearDown() override {
        if (renderer) renderer->DetachContext();
        sdk::NetworkReachability::Reset();
        engine::Screen::Reset();
        ServiceTest::TearDown();
    }
    std::vector<uint8_t> Shot(const char* name) { return servicetest::Shot(*scene, *renderer, name); }
    static engine::Color32 Pixel(const std::vector<uint8_t>& rgba, int x, int yFromBottom) {
        return servicetest::PixelAt(rgba, W, H, x, yFromBottom);
    }
    // All three channels must be low; blue has a little more room, so (50, 50, 65) counts as dark
    // and (50, 50, 75) does not.
    static bool Dark(engine::Color32 p) { return p.r < 60 && p.g < 60 && p.b < 70; }
    // White type inside a screen rectangle.
    static int WhitePixels(const std::vector<uint8_t>& rgba, const engine::Rect& r) {
        int white = 0;
        // Both edges are truncated to whole pixels and the upper one is excluded: x = 10.6 with
        // width 20 covers columns 10 to 29.
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x) {
                const engine::Color32 p = Pixel(rgba, x, y);
                // The comparison adds 0 or 1. Blended glyph edges at 200 or below are not counted,
                // so the tests ask for a modest minimum and not for an exact number.
                white += p.r > 200 && p.g > 200 && p.b > 200;
            }
        return white;
    }
    static engine::Rect RectOf(engine::Button* button) {
        return button->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect();
    }

    engine::OffscreenContext context;
    // Null until SetUp has a context, which is why TearDown tests it.
    engine::RenderSystem* renderer = nullptr;
    AdService* ads = nullptr;
    AdOverlay* overlay = nullptr;
};

TEST_F(AdOverlayShots, EachScreen_CoversWhatItShouldAndItsButtonsCarryTheirLabels) {
    // The banner alone: a strip at the bottom in its 75 % grey over the game, the game above it
    // untouched.
    const std::vector<uint8_t> banner = Shot("overlay_banner");
    ASSERT_TRUE(overlay->BannerVisible());
    const engine::Color32 strip = Pixel(banner, 10, 10);
    // Grey 0.75 at 75 % opacity over the background gives red (0.5625 + 0.245) * 255, about 206,
    // and blue (0.5625 + 0.1625) * 255, about 185. An opaque grey strip would give 191 in both
    // channels and fail the red check, so this also proves the blending.
    EXPECT_NEAR(strip.r, (0.75 * 0.75 + 0.25 * 0.98) * 255, 12);
    EXPECT_NEAR(strip.b, (0.75 * 0.75 + 0.25 * 0.65) * 255, 12);
    EXPECT_FALSE(Dark(Pixel(banner, W / 2, H / 2)));

    // The full-screen advertisement counting down, then with its close button.
    ads->StartRoutine(ads->CoShowInterstitial("level_end"));
    const std::vector<uint8_t> counting = Shot("overlay_interstitial_countdown");
    EXPECT_TRUE(Dark(Pixel(counting, 20, H / 2)));
    EXPECT_FALSE(overlay->CloseButton()->gameObject()->ActiveSelf());
    // 200 frames are 3.3 s, just past the 3 s countdown.
    for (int i = 0; i < 200; ++i) scene->Step(1.0f / 60.0f);
    const std::vector<uint8_t> closable = Shot("overlay_interstitial_close");
    ASSERT_TRUE(overlay->CloseButton()->gameObject()->ActiveSelf());
    EXPECT_GT(WhitePixels(closable, RectOf(overlay->CloseButton())), 40);
    // Closed so that the advertisement does not cover the next screen to be shot.
    ads->Mediation()->Close();

    // The mediation debugger lists the units.
    ads->ShowMediationDebugger();
    const std::vector<uint8_t> debugger = Shot("overlay_mediation_debugger");
    EXPECT_TRUE(overlay->DebuggerVisible());
    EXPECT_TRUE(Dark(Pixel(debugger, 20, H / 2)));
    ads->Mediation()->CloseDebugger();

    // The rating dialog with three stars chosen.
    bool reviewed = false;
    service->StartRoutine(StoreReview::CoRequestReview([&reviewed] { reviewed = true; }));
    for (int i = 0; i < 30; ++i) scene->Step(1.0f / 60.0f);
    ASSERT_TRUE(StoreReview::Platform().DialogOpen());
    overlay->StarButton(3)->onClick.Invoke();
    const std::vector<uint8_t> review = Shot("overlay_review");
    EXPECT_TRUE(overlay->ReviewDialogVisible());
    EXPECT_GT(WhitePixels(review, RectOf(overlay->SubmitButton())), 100);
    // Sampled 4 pixels in from the corner of the star's rectangle, to read the colour of the
    // target itself.
    const engine::Rect third = RectOf(overlay->StarButton(3));
    // Chosen stars turn the target yellow; the ones above stay dark.
    const engine::Color32 star = Pixel(review, int(third.x + 4), int(third.y + 4));
    EXPECT_GT(star.r, 200);
    EXPECT_GT(star.g, 150);
    const engine::Rect fourth = RectOf(overlay->StarButton(4));
    EXPECT_LT(Pixel(review, int(fourth.x + 4), int(fourth.y + 4)).r, 100);
    overlay->SubmitButton()->onClick.Invoke();
    // The waiting routine needs frames to notice the answer and call back.
    for (int i = 0; i < 3; ++i) scene->Step(1.0f / 60.0f);
    EXPECT_TRUE(reviewed);
    EXPECT_EQ(StoreReview::Platform().SubmittedStars(), 3);
    EXPECT_FALSE(overlay->ReviewDialogVisible());
}

TEST_F(AdOverlayShots, FpsView_SmoothedRatesSizeAndKnobsInTheCorner) {
    service->SetEnableFpsView(true);
    FpsView* view = service->GetFpsView();
    ASSERT_NE(view, nullptr);
    view->interpolation = 1; // each frame replaces the smoothed values
    // These frames run at 50 per second, but with interpolation at 1 only the latest frame counts.
    // The shot adds one of 1/60 s, so the text reads 60.0 and not a mixture.
    for (int i = 0; i < 5; ++i) scene->Step(1.0f / 50.0f);
    const std::vector<uint8_t> shot = Shot("overlay_fps_view");
    const std::string& text = view->text->text;
    EXPECT_EQ(text.rfind("AVG: 60.0\nSPK: 60.0\n540x960(", 0), 0u) << text; // the shot's frame was 1/60 s
    EXPECT_NE(text.find("aa1 cs0"), std::string::npos) << text;
    const engine::Rect panel = view->background->GetComponent<engine::RectTransform>()->ScreenRect();
    EXPECT_GT(WhitePixels(shot, panel), 100);
    service->SetEnableFpsView(false);
    EXPECT_FALSE(view->Visible());
    service->SetEnableFpsView(true);
    // The same pointer after off and on: switching off hides the view and keeps the object.
    EXPECT_EQ(service->GetFpsView(), view) << "made once";
}

} // namespace

namespace {

// The tap code opens the menu; a click on one of its buttons, fed as the mouse, does its work.
TEST_F(AdOverlayShots, DebugMenu_OpensByTapCodeAndItsButtonsWorkByPointer) {
    // The service call opens the menu directly; only the clicks below go through the pointer
    // input.
    service->ShowDebugMenu();
    DebugMenu* menu = service->GetDebugMenu();
    ASSERT_NE(menu, nullptr);
    // A frame to lay out, then the mouse presses and releases on the debugger button.
    engine::Input::Reset();
    // Every tenth frame is a long one: 13 of 1/20 s and 117 of 1/60 s, 2.6 s in all.
    for (int i = 0; i < 130; ++i) scene->Step(i % 10 ? 1.0f / 60.0f : 1.0f / 20.0f);
    const std::vector<uint8_t> shot = Shot("overlay_debug_menu");
    const engine::Rect* button = menu->FindControl("Mediation debugger");
    ASSERT_NE(button, nullptr);
    EXPECT_GT(WhitePixels(shot, *button), 50);
    // The centre is copied out before the next step, so a new layout of the menu cannot move the
    // target in the middle of a click.
    const engine::Vector2 centre{button->x + button->width / 2, button->y + button->height / 2};
    // The pointer first rests on the button unpressed, then goes down and comes up, so the menu
    // sees both changes. Each round begins the input frame, feeds the pointer and only then steps
    // the scene that reads it.
    for (bool pressed : {false, true, true, false, false}) {
        engine::Input::BeginFrame();
        engine::Input::FeedPointer({centre, pressed});
        scene->Step(1.0f / 60.0f);
    }
    EXPECT_EQ(ads->Mediation()->Debugger(), sdk::AdDebugger::Mediation);
    const engine::Rect* close = menu->FindControl("Close");
    ASSERT_NE(close, nullptr);
    const engine::Vector2 closeCentre{close->x + close->width / 2, close->y + close->height / 2};
    for (bool pressed : {false, true, false, false}) {
        engine::Input::BeginFrame();
        engine::Input::FeedPointer({closeCentre, pressed});
        scene->Step(1.0f / 60.0f);
    }
    EXPECT_FALSE(menu->Visible());
    // Input is static state: the last pointer position must not reach a later test.
    engine::Input::Reset();
}

TEST_F(AdOverlayShots, LevelSkipButtons_ShownBySwitchAndCallWhatTheOwnerSet) {
    std::vector<int> moves;
    // Only the next-level callback is set. The previous-level one stays empty on purpose, to show
    // that its button tolerates that.
    service->OnNextLevelButton = [&moves] { moves.push_back(+1); };
    service->SetEnableLevelMoveDebug(true);
    LevelMoveButtons* buttons = service->GetLevelMoveButtons();
    ASSERT_NE(buttons, nullptr);
    const std::vector<uint8_t> shot = Shot("overlay_level_skip");
    const engine::Rect next = buttons->NextButton()->GetComponent<engine::RectTransform>()->ScreenRect();
    EXPECT_GT(WhitePixels(shot, next), 50);
    buttons->NextButton()->onClick.Invoke();
    buttons->PrevButton()->onClick.Invoke(); // unset: nothing happens
    // Exactly one entry: the next button called its callback once and the previous button added
    // nothing.
    EXPECT_EQ(moves, std::vector<int>{+1});
    service->SetEnableLevelMoveDebug(false);
    EXPECT_FALSE(service->LevelMoveDebugEnabled());
}

} // namespace
