/*
 * Checks how QualityManager turns a dpi, a sample count and a cascade flag into a render size and
 * a pipeline asset, and how it moves that quality by one step from a measured frame time. The
 * fixture builds the manager over its own settings and save record, so a test can change either
 * and see the manager respond. Results are read back from the process-wide Screen and
 * GraphicsSettings, from the record and from the log. Tests that feed in frame times replace the
 * random draw with a fixed number, which makes the choice between down, keep and up repeatable.
 */
#include "engine/core/LogCapture.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Screen.h"
#include "services/QualityManager.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace Pelkin::HyperCasual;
using engine::LogType;

namespace {

// A display of a given size, dpi and refresh rate, presets of 1024, 2048 and 4096 shadow maps and
// a save record at the given quality.
class QualityTest : public ::testing::Test {
protected:
    // Screen and the active pipeline asset are process-wide, so without this the size and preset
    // of one test would still be in force in the next.
    void TearDown() override {
        engine::Screen::Reset();
        engine::GraphicsSettings::SetRenderPipelineAsset(nullptr);
    }
    // Each call replaces the manager, so a reference from an earlier call is dead. The settings
    // and the record are left as they are, which lets a test prepare them first.
    QualityManager& Make(int width, int height, float dpi, uint32_t refresh = 60) {
        engine::Screen::Reset();
        engine::Screen::SetWindowSize(width, height);
        manager = std::make_unique<QualityManager>(settings, record, [this] { ++saves; });
        manager->SetDisplay(width, height, dpi, refresh);
        return *manager;
    }

    // The manager works on this object and on the record below, not on copies: tests clear the
    // presets or read the record after a call. Both are declared before the manager and so outlive
    // it.
    SystemService::ResolutionSettings settings;
    SaveData record{250, false};
    std::unique_ptr<QualityManager> manager;
    int saves = 0;
};

TEST_F(QualityTest, ApplyResolution_RenderSizeScaleAndPresetFromTheDpi) {
    struct Case {
        int width, height;
        float dpi;
        int renderWidth, renderHeight;
        float effectiveDpi;
        int shadow;
    };
    // The display has 400 dpi, so 250 scales by 0.625: 1080 becomes 675, rounded up to 676, and
    // 2400 becomes 1500. Raising 405 to 480 makes the scale 480/1080, so 2400 becomes 1066.7,
    // rounded up to 1068, and the dpi returned is about 177.8 instead of 150. The preset is the
    // smallest one above the long side, hence 2048 for both 1500 and 1068.
    const Case cases[] = {
        {1080, 2400, 250, 676, 1500, 250, 2048},
        // The short side would be 405 < 480: raised to 480.
        {1080, 2400, 150, 480, 1068, 400 * 480.0f / 1080, 2048},
        // Landscape: clamped on its height the same way.
        {2400, 1080, 150, 1068, 480, 400 * 480.0f / 1080, 2048},
        // At the display's own dpi: full size, so the long side of 2400 takes the 4096 preset.
        {1080, 2400, 400, 1080, 2400, 400, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.dpi));
        QualityManager& q = Make(c.width, c.height, 400);
        EXPECT_NEAR(q.ApplyResolution(c.dpi, 2, false), c.effectiveDpi, 0.01f);
        EXPECT_EQ(engine::Screen::width(), c.renderWidth);
        EXPECT_EQ(engine::Screen::height(), c.renderHeight);
        const auto& active = engine::GraphicsSettings::renderPipelineAsset();
        EXPECT_EQ(active->mainLightShadowmapResolution(), c.shadow);
        EXPECT_EQ(active->msaaSampleCount(), 2);
        // The reduction is already in the Screen size; a pipeline scale below 1 would shrink the
        // picture a second time.
        EXPECT_EQ(active->renderScale(), 1.0f);
    }
}

TEST_F(QualityTest, ApplyResolution_PresetChoiceCascadesDistanceAndFallback) {
    QualityManager& q = Make(1080, 5000, 400);
    engine::LogCapture log;
    // Long side 5000: no preset above it, so the largest, logged as index -1.
    q.ApplyResolution(400, 3, true);
    const auto& active = engine::GraphicsSettings::renderPipelineAsset();
    EXPECT_EQ(active->mainLightShadowmapResolution(), 4096);
    EXPECT_EQ(q.LastPresetIndex(), -1);
    EXPECT_TRUE(log.Has(LogType::Info, "index=-1"));
    // An invalid sample count is applied as 1; cascades give two and the long distance.
    EXPECT_EQ(active->msaaSampleCount(), 1);
    EXPECT_EQ(active->shadowCascadeCount(), 2);
    EXPECT_EQ(active->shadowDistance(), 256);
    q.SetShadowDistanceOverride(30);
    EXPECT_EQ(engine::GraphicsSettings::renderPipelineAsset()->shadowDistance(), 30);
    // Setting or clearing the override reaches the active asset without another ApplyResolution.
    // Clearing goes by the flag in the record, not by the true passed to ApplyResolution above, so
    // the distance is 64 and not 256.
    q.ClearShadowDistanceOverride();
    EXPECT_EQ(engine::GraphicsSettings::renderPipelineAsset()->shadowDistance(), 64) << "the saved flag: off";

    // With no presets there is not even a largest one to fall back on, so the call must throw.
    settings.urpAssets.clear();
    EXPECT_THROW(q.ApplyResolution(250, 1, false), std::runtime_error);
}

TEST_F(QualityTest, Steps_DownAndUpOneNotchInTheirOrder) {
    QualityManager& q = Make(1080, 2400, 400);
    struct Case {
        QualityManager::Quality from, down, up;
    };
    // Going down gives up cascades first, then halves the samples, and lowers the dpi only at one
    // sample. Going up raises the dpi first, by a factor of 1.1 capped at the display's 400 (390
    // would give 429), and doubles the samples only once the dpi is at that cap.
    const Case cases[] = {
        {{250, 1, false}, {250 / 1.1f, 1, false}, {275, 1, false}},
        {{390, 2, false}, {390, 1, false}, {400, 2, false}},
        {{400, 2, true}, {400, 2, false}, {400, 4, true}},
        {{400, 4, false}, {400, 2, false}, {400, 4, false}}, // cascades not allowed
    };
    for (const Case& c : cases) {
        // Both steps change their arguments in place, so each needs its own copy of the start.
        QualityManager::Quality down = c.from, up = c.from;
        q.DownResolution(down.dpi, down.msaa, down.shadowCascadeEnabled);
        q.UpResolution(up.dpi, up.msaa, up.shadowCascadeEnabled);
        EXPECT_EQ(down, c.down);
        EXPECT_EQ(up, c.up);
    }
    EXPECT_EQ(QualityManager::RoundUp4(675), 676);
    EXPECT_EQ(QualityManager::RoundUp4(676), 676);
}

// The record is already at full dpi, four samples and cascades, so the step up leads nowhere new.
// Draws from both ends and the middle of the range must then land on keep or down.
TEST_F(QualityTest, TryChange_UpCandidateEqualToCurrent_NeverStepsUpEvenAtTheTopOfTheDraw) {
    settings.shadowCascadeEnabled = false;
    for (double r : {0.0, 0.5, 0.999999}) {
        SCOPED_TRACE(r);
        record = SaveData(400, true);
        record.msaa = 4;
        QualityManager& q = Make(1080, 2400, 400);
        q.draw = [r] { return r; };
        q.TryChangeResolution(1000.0f / 60, false);
        // Keep, or the one step down (cascades off); never anything above.
        const bool kept = record.urpDpi == 400 && record.msaa == 4 && record.shadowCascadeEnabled;
        const bool down = record.urpDpi == 400 && record.msaa == 4 && !record.shadowCascadeEnabled;
        EXPECT_TRUE(kept || down);
    }
}

TEST_F(QualityTest, TryChange_UnderflowingWeights_GiveEvenOdds) {
    // A frame rate far below the display's makes every weight underflow to 0.
    settings.resoScorePower = 4096;
    struct Case {
        double r;
        bool downOnly;
        const char* expected;
    };
    // Three equal choices split the draw at 1/3 and 2/3 in the order down, keep, up; with
    // down-only, two choices split it at 1/2. A draw of exactly 1.0 must still pick the last
    // choice and not run past the end.
    const Case cases[] = {{0.30, false, "down"}, {0.40, false, "keep"}, {0.70, false, "up"},
                          {0.45, true, "down"},  {0.55, true, "keep"},  {1.0, true, "keep"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + (c.downOnly ? " down-only" : ""));
        record = SaveData(250, false);
        QualityManager& q = Make(1080, 2400, 400);
        q.draw = [&c] { return c.r; };
        q.TryChangeResolution(1000.0f / 5, c.downOnly);
        // From 250 dpi with one sample both steps move the dpi, so comparing it tells which was
        // taken.
        const char* got = record.urpDpi < 250 ? "down" : record.urpDpi > 250 ? "up" : "keep";
        EXPECT_STREQ(got, c.expected);
    }
}

TEST_F(QualityTest, TryChange_LearnsTheSlopeStoresTheMeasurementAndSavesOnlyOnAChange) {
    record = SaveData(250, false);
    QualityManager& q = Make(1080, 2400, 400);
    q.draw = [] { return 0.5; };
    engine::LogCapture log;
    // The argument is a frame time in milliseconds: 1000/60 is stored as 60 fps. The measurement
    // belongs to the quality in use before the step, so prevUrpDpi stays 250 while urpDpi moves on
    // to 275.
    q.TryChangeResolution(1000.0f / 60, false);
    EXPECT_NEAR(record.prevFps, 60.0, 1e-4);
    EXPECT_EQ(record.prevUrpDpi, 250);
    // At the display's full rate a sharper render scores best: it steps up.
    EXPECT_NEAR(record.urpDpi, 275, 0.01f);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(log.Has(LogType::Info, "TryApplyResolution: fps=60.00 dpi: 250 -> 275"));
    // Slower at the higher quality: the slope turns negative.
    q.TryChangeResolution(1000.0f / 40, true);
    // The rate fell from 60 to 40 fps while the dpi rose from 250 to 275, so more resolution now
    // counts as costing frames.
    EXPECT_LT(record.dFpsPerReso, 0);
    EXPECT_NEAR(record.prevFps, 40.0, 1e-4);
}

// A dpi or refresh rate of zero used as a divisor would put infinities or NaN into the record, so
// the results are checked for being finite as well as for the fallback values.
TEST_F(QualityTest, DisplayReportingZero_FallsBackToSaneDpiAndRefreshRate) {
    QualityManager& q = Make(1080, 2400, 0, 0);
    EXPECT_EQ(q.PhysicalDpi(), QualityManager::FALLBACK_DPI);
    EXPECT_EQ(q.RefreshRate(), QualityManager::FALLBACK_REFRESH_RATE);
    const float dpi = q.ApplyResolution(250, 1, false);
    EXPECT_TRUE(std::isfinite(dpi));
    EXPECT_LE(dpi, QualityManager::FALLBACK_DPI);
    q.draw = [] { return 0.5; };
    q.TryChangeResolution(1000.0f / 30, false);
    EXPECT_TRUE(std::isfinite(record.urpDpi));
    EXPECT_TRUE(std::isfinite(record.dFpsPerReso));
    EXPECT_NEAR(record.prevFps, 30.0, 1e-4);
}

} // namespace
