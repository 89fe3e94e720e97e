/*
 * Checks the window that covers the game while the network is unreachable: how outage time is
 * counted, when the window shows and hides, and what waits for it. Reachability is set by hand and
 * time moves only through scene steps, so each outage has an exact length. A periodic check adds
 * to or clears the outage time, and the show routine compares that time with the tolerance and
 * asks for the current state too. The last fixture draws the window offscreen and judges the
 * pixels.
 */
#include "OffscreenShot.h"
#include "ServiceFixture.h"

#include "engine/core/LogCapture.h"
#include "engine/render/Camera.h"
#include "engine/render/OffscreenContext.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITypes.h"
#include "sdk/NetworkReachability.h"
#include "services/NoConnectionWindow.h"
#include "services/ServiceTypes.h"

#include <cstdlib>
#include <optional>

using namespace servicetest;
using engine::LogType;

namespace {

// Four frames make one check, with no rounding in the sums.
constexpr float DT = 0.25f;

// The template names interface and service components.
void RegisterTypes() {
    engine::RegisterUITypes();
    Pelkin::RegisterServiceTypes();
}

class NoConnectionTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        RegisterTypes();
        // Set before the service starts, so no result depends on the network of the machine
        // running the tests.
        sdk::NetworkReachability::SetReachable(true);
        NextRun(false);
        service->ManualStart(kit, entries, nullptr);
    }
    void TearDown() override {
        // The forced state is global and would otherwise reach later tests.
        sdk::NetworkReachability::Reset();
        ServiceTest::TearDown();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) scene->Step(DT);
    }
    // The expectation here does not stop the calling test, so callers that use the window assert
    // on the pointer themselves.
    NoConnectionWindow* Window(float tolerance) {
        service->InitNoConnectionWindow(tolerance);
        NoConnectionWindow* window = service->GetNoConnectionWindow();
        EXPECT_NE(window, nullptr);
        return window;
    }
    // Starts `routine` on the service; the flag turns true when it has ended.
    bool* Start(engine::Routine routine) {
        done = false;
        // The lambda object is gone at the end of this statement while the coroutine lives on, so
        // it captures nothing: the routine and the flag's address are parameters, which are kept
        // in the coroutine frame. The flag is a member for the same reason. There is only one, so
        // a second Start clears what the first reported.
        service->StartRoutine([](engine::Routine r, bool* d) -> engine::Routine {
            co_yield std::move(r);
            *d = true;
        }(std::move(routine), &done));
        return &done;
    }

    bool done = false;
};

TEST_F(NoConnectionTest, DisconnectionTime_GrowsByEachCheckWhileUnreachable_ClearedByAReachableCheck) {
    NoConnectionWindow* window = Window(3);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Visible());
    sdk::NetworkReachability::SetReachable(false);
    // Between checks nothing is counted.
    Frames(3);
    EXPECT_EQ(window->DisconnectionTime(), 0.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(window->DisconnectionTime(), 1.0f);
    // Eight frames are two more checks of one second each, taking the time from 1 to 3.
    Frames(8);
    EXPECT_FLOAT_EQ(window->DisconnectionTime(), 3.0f);
    // Reachable again: cleared at the next check, not before.
    sdk::NetworkReachability::SetReachable(true);
    Frames(3);
    // Three quarters of a second after the return the old total still stands, since only a check
    // changes it.
    EXPECT_FLOAT_EQ(window->DisconnectionTime(), 3.0f);
    Frames(1);
    EXPECT_EQ(window->DisconnectionTime(), 0.0f);
    // A new outage counts from nothing.
    sdk::NetworkReachability::SetReachable(false);
    Frames(4);
    EXPECT_FLOAT_EQ(window->DisconnectionTime(), 1.0f);
}

TEST_F(NoConnectionTest, CoTryShow_ShowsOnlyPastTheToleranceWhileUnreachable_LogsTheComparison) {
    struct Case {
        int unreachableChecks;
        bool reachableAtCall;
        bool shows;
        const char* line;
    } cases[] = {
        {2, false, false, "CheckConnection : 2.000000 <> 3.000000"},
        // Equal to the tolerance is not past it.
        {3, false, false, "CheckConnection : 3.000000 <> 3.000000"},
        {4, false, true, "CheckConnection : 4.000000 <> 3.000000"},
        // Back online since the last check: the count is stale, nothing shows.
        {4, true, false, "CheckConnection : 4.000000 <> 3.000000"},
    };
    NoConnectionWindow* window = Window(3);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A reachable check starts each case from nothing.
        sdk::NetworkReachability::SetReachable(true);
        // One full check while reachable: it clears the time and leaves the next frames at the
        // start of a period, so 4 * n frames below make exactly n checks.
        Frames(4);
        ASSERT_EQ(window->DisconnectionTime(), 0.0f);
        sdk::NetworkReachability::SetReachable(false);
        Frames(4 * c.unreachableChecks);
        // No frame runs between this and the call, so in the last case the time still reads 4 and
        // only a fresh look at the network can keep the window hidden.
        sdk::NetworkReachability::SetReachable(c.reachableAtCall);
        engine::LogCapture log;
        // No step follows before the expectations, so the comparison, the log line and the showing
        // must all happen within the start of the routine.
        const bool* ended = Start(window->CoTryShow());
        EXPECT_EQ(log.Count(LogType::Info, c.line), 1);
        EXPECT_EQ(window->Visible(), c.shows);
        EXPECT_EQ(*ended, !c.shows);
        if (!c.shows) continue;
        // Still out: it stays up and the routine keeps waiting.
        Frames(12);
        EXPECT_TRUE(window->Visible());
        EXPECT_FALSE(*ended);
        sdk::NetworkReachability::SetReachable(true);
        Frames(4);
        EXPECT_FALSE(window->Visible());
        // The window hides at the check; the waiting routine gets one more frame to notice and
        // end.
        Frames(1);
        EXPECT_TRUE(*ended);
        sdk::NetworkReachability::SetReachable(true);
    }
}

TEST_F(NoConnectionTest, Message_FollowsTheDeviceLanguage) {
    const char* japanese = "データを読み込めません\n接続を確認してください";
    const char* chinese = "读取数据失败\n请检查您的网络连接状态";
    const char* other = "Can't load data\nCheck your connection";
    struct Case {
        const char* locale;
        const char* message;
    } cases[] = {
        {"ja_JP.UTF-8", japanese}, {"ja", japanese},     {"zh", chinese},
        {"zh_CN.UTF-8", chinese},  {"zh-Hans", chinese}, {"zh_TW.UTF-8", other},
        {"en_US.UTF-8", other},    {"de_DE", other},     {"C", other},
    };
    // Both bare codes and full locale names are accepted. Chinese text is for the simplified
    // variants only: zh_TW falls back to English, as does "C".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_STREQ(NoConnectionWindow::MessageFor(NoConnectionWindow::LanguageOf(c.locale)), c.message);
    }

    // The window made from the template reads the device's own setting.
    const char* saved = std::getenv("LC_ALL");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    NoConnectionWindow* window = Window(3);
    // Restored before the assertions, since a failing ASSERT leaves the test at once and would
    // leave Japanese set for the tests after it.
    if (before)
        setenv("LC_ALL", before->c_str(), 1);
    else
        unsetenv("LC_ALL");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->text.Get(), nullptr);
    EXPECT_EQ(window->text->text, japanese);
}

TEST_F(NoConnectionTest, Interstitial_WaitsWhileTheWindowShows) {
    NoConnectionWindow* window = Window(3);
    ASSERT_NE(window, nullptr);
    sdk::NetworkReachability::SetReachable(false);
    // Sixteen frames are four checks, so the outage time is 4 and past the tolerance of 3.
    Frames(16);
    const bool* ended = Start(service->CoTryShowInterstitial(1e9f, "level_end"));
    EXPECT_TRUE(window->Visible());
    Frames(20);
    EXPECT_FALSE(*ended);
    sdk::NetworkReachability::SetReachable(true);
    // Four frames bring the check that hides the window, and a fifth lets the waiting routine end.
    Frames(5);
    EXPECT_TRUE(*ended);
    EXPECT_FALSE(service->LastInterstitialShown());
}

TEST_F(NoConnectionTest, Interstitial_WithoutAWindow_DoesNotWaitForTheConnection) {
    sdk::NetworkReachability::SetReachable(false);
    // Ten seconds of outage, but no window was initialised, so nothing counts it and the routine
    // ends within its start.
    Frames(40);
    engine::LogCapture log;
    const bool* ended = Start(service->CoTryShowInterstitial(1e9f, "level_end"));
    EXPECT_TRUE(*ended);
    EXPECT_EQ(service->GetNoConnectionWindow(), nullptr);
    EXPECT_FALSE(log.Has(LogType::Info, "CheckConnection"));
}

TEST_F(NoConnectionTest, OverlayCanvas_EnabledExactlyWhileTheWindowShows) {
    auto* canvasObject = engine::GameObject::Create("Canvas", service->transform());
    service->canvas = canvasObject->AddComponent<engine::Canvas>();
    // With a tolerance of 0 a single unreachable check is enough, as 1 > 0.
    NoConnectionWindow* window = Window(0);
    ASSERT_NE(window, nullptr);
    Frames(1);
    EXPECT_FALSE(service->canvas->Enabled());
    sdk::NetworkReachability::SetReachable(false);
    // The single frame before has shifted the count, but four frames in a row still contain
    // exactly one check.
    Frames(4);
    Start(window->CoTryShow());
    Frames(1);
    EXPECT_TRUE(window->Visible());
    EXPECT_TRUE(service->canvas->Enabled());
    sdk::NetworkReachability::SetReachable(true);
    Frames(4);
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(service->canvas->Enabled());
}

constexpr int W = 540;
constexpr int H = 960;

// The window drawn by the real renderer at phone size over a light game-coloured background.
class NoConnectionShot : public NoConnectionTest {
protected:
    void SetUp() override {
        // Calls the base fixture directly, because the steps of NoConnectionTest are needed in
        // another order: the window size is set before the scene is made, and the renderer exists
        // before the service starts.
        ServiceTest::SetUp();
        RegisterTypes();
        sdk::NetworkReachability::SetReachable(true);
        engine::Screen::SetWindowSize(W, H);
        NextRun(false);
        // The skip leaves SetUp here, but TearDown still runs, which is why the renderer is tested
        // for null there.
        if (!context.Create()) GTEST_SKIP() << "no EGL surfaceless context here";
        renderer = servicetest::StartOffscreen(*scene, context, W, H);
        ASSERT_NE(renderer, nullptr);
        service->ManualStart(kit, entries, nullptr);
    }
    void TearDown() override {
        // Done before the base TearDown, while the scene and the context still exist.
        if (renderer) renderer->DetachContext();
        engine::Screen::Reset();
        NoConnectionTest::TearDown();
    }
    std::vector<uint8_t> Shot(const char* name) { return servicetest::Shot(*scene, *renderer, name); }
    static engine::Color32 Pixel(const std::vector<uint8_t>& rgba, int x, int yFromBottom) {
        return servicetest::PixelAt(rgba, W, H, x, yFromBottom);
    }

    engine::OffscreenContext context;
    engine::RenderSystem* renderer = nullptr;
};

TEST_F(NoConnectionShot, Shown_DimsTheGameAndCarriesTheMessageOnADarkCard) {
    NoConnectionWindow* window = Window(0);
    ASSERT_NE(window, nullptr);
    const std::vector<uint8_t> hidden = Shot("no_connection_hidden");
    const engine::Color32 game = Pixel(hidden, 10, H / 2);
    // A light background is needed first, or the dimming below would have nothing to show.
    EXPECT_GT(game.r, 230);

    sdk::NetworkReachability::SetReachable(false);
    // 70 frames of 1/60 s are about 1.17 s, enough for one check to pass and the time to exceed
    // the tolerance of 0.
    for (int i = 0; i < 70; ++i) scene->Step(1.0f / 60.0f);
    Start(window->CoTryShow());
    ASSERT_TRUE(window->Visible());
    const std::vector<uint8_t> shown = Shot("no_connection_shown");
    // Outside the card the game shows through the dim layer, darker than before.
    const engine::Color32 dimmed = Pixel(shown, 10, H / 4);
    // The two limits belong together: from 240 the value must fall below 144, yet stay above 40,
    // so the game is darkened but not hidden.
    EXPECT_LT(dimmed.r, game.r * 0.6);
    EXPECT_GT(dimmed.r, 40);
    // The card is dark and holds white type.
    const engine::Rect card = window->text->gameObject()
                                  ->transform()
                                  ->Parent()
                                  ->gameObject()
                                  ->GetComponent<engine::RectTransform>()
                                  ->ScreenRect();
    // Eight pixels in from the corner, to sample the card's own colour instead of its message.
    const engine::Color32 edge = Pixel(shown, int(card.x) + 8, int(card.y) + 8);
    EXPECT_LT(edge.r, 40);
    int white = 0;
    for (int y = int(card.y); y < int(card.y + card.height); ++y)
        for (int x = int(card.x); x < int(card.x + card.width); ++x) {
            const engine::Color32 p = Pixel(shown, x, y);
            white += p.r > 200 && p.g > 200 && p.b > 200;
        }
    // Asks for several hundred bright pixels, so a few stray ones cannot pass for a drawn message.
    EXPECT_GT(white, 500);
}

} // namespace
