/*
 * Scenes are drawn by the real renderer into an offscreen framebuffer, and the pixels are read
 * back and judged by colour. The fixture creates the context first, then attaches the renderer and
 * sets its output; each test builds its objects, steps the scene and only then reads pixels. Where
 * to look comes from the layout rectangles and the camera's projection. The checks use colour
 * thresholds and minimum counts, not exact images, so antialiasing and blending have room.
 */
#include "UIFixture.h"

#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/OffscreenContext.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Half the 1080 x 1920 reference in both directions, which makes the canvas scale 0.5 whatever the
// match setting.
constexpr int W = 540;
constexpr int H = 960;

// A particle burst, a drag line and a button with a label, drawn by the real renderer.
class OffscreenUI : public uitest::UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        SetScreen(W, H);
        // Skipping returns from SetUp at once, so renderer and camera stay null and the test body
        // does not run.
        if (!context.Create()) GTEST_SKIP() << "no EGL surfaceless context here";
        // The scene takes ownership of the renderer; the fixture keeps only a plain pointer to it.
        renderer = static_cast<RenderSystem*>(scene.AddSystem(std::make_unique<RenderSystem>()));
        ASSERT_TRUE(renderer->AttachContext());
        renderer->SetOutput(context.EnsureFramebuffer(W, H), W, H);
        GameObject* camObject = GameObject::Create("Main Camera");
        camObject->SetTag("MainCamera");
        camObject->transform()->SetPosition({0, 0, -10});
        camera = camObject->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = Color(0.08f, 0.08f, 0.1f);
    }
    // This also runs after a skipped SetUp, hence the null check. The context is a member and so
    // still exists while the renderer detaches from it.
    void TearDown() override {
        if (renderer) renderer->DetachContext();
        UIFixture::TearDown();
    }
    // The rows are stored top first, so y 0 is read from row 959. There is no range check: x must
    // lie in 0..539 and yFromBottom in 0..959.
    Color32 Pixel(const std::vector<uint8_t>& rgba, int x, int yFromBottom) const {
        const int row = H - 1 - yFromBottom;
        const uint8_t* p = &rgba[(size_t(row) * W + x) * 4];
        return Color32(p[0], p[1], p[2], p[3]);
    }

    OffscreenContext context;
    RenderSystem* renderer = nullptr;
    Camera* camera = nullptr;
};

TEST_F(OffscreenUI, BurstLineAndButton_AppearWhereTheyAreLaidOut) {
    GameObject* burstGo = GameObject::Create("burst");
    burstGo->transform()->SetPosition({0, 2.5f, 0});
    auto* burst = burstGo->AddComponent<ParticleSystem>();
    burst->main.playOnAwake = false;
    burst->main.startLifetime = 5.0f;
    burst->main.startSpeed = MinMaxFloat(2.5f, 4.5f);
    burst->main.startSize = MinMaxFloat(0.25f, 0.45f);
    burst->main.startColor = MinMaxColor(Color(1.0f, 0.55f, 0.1f), Color(1.0f, 0.9f, 0.2f));
    burst->shape.shapeType = ParticleSystemShapeType::Sphere;
    burst->shape.radius = 0.2f;
    // With no continuous rate, the single burst at time 0 supplies every particle.
    burst->emission.rateOverTime = 0.0f;
    burst->emission.bursts.push_back(ParticleBurst{0.0f, 40.0f});
    burst->colorOverLifetime.enabled = true;
    // The fade runs over a lifetime of 5 seconds, so after a third of a second the particles are
    // still about 93% opaque.
    burst->colorOverLifetime.color.keys = {{0.0f, Color::White}, {1.0f, Color(1, 1, 1, 0)}};
    // The settings above were made after the component was added, so the system is stopped and
    // started again with them in place.
    burst->Stop();
    burst->Play();

    auto* line = GameObject::Create("drag line")->AddComponent<LineRenderer>();
    // The end points mirror each other, so the line passes through the world origin, which is
    // where its colour is sampled below.
    line->SetPositions(std::vector<Vector3>{{-2.5f, -0.5f, 0}, {2.5f, 0.5f, 0}});
    line->startWidth = 0.08f;
    line->endWidth = 0.3f;
    line->startColor = Color(0.3f, 0.9f, 1.0f);
    line->endColor = Color(0.3f, 0.9f, 1.0f, 0.6f);

    RectTransform* buttonRt = Element("button", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {600, 180}, {0, 220});
    auto* image = buttonRt->gameObject()->AddComponent<Image>();
    image->color = Color(0.15f, 0.55f, 0.25f);
    RectTransform* labelRt =
        Element("label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, buttonRt->transform());
    auto* label = labelRt->gameObject()->AddComponent<Text>();
    label->text = "NEXT LEVEL";
    label->fontStyle = FontStyle::Bold;
    label->fontSize = 72;
    label->alignment = TextAnchor::MiddleCenter;

    // A third of a second in, the burst has spread out.
    for (int i = 0; i < 20; ++i) scene.Step(1.0f / 60.0f);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer->ReadPixels(rgba, w, h));
    ASSERT_EQ(w, W);
    // Saving the picture is optional and has no influence on the result.
    if (const char* dir = std::getenv("RENDER_TEST_SHOTS"))
        renderer->SaveScreenshot(std::string(dir) + "/ui_burst_line_button.png");

    // The button: canvas scale is 0.5, so 300 x 90 pixels centred at x 270, its bottom at y 110.
    const Rect button = buttonRt->ScreenRect();
    EXPECT_NEAR(button.width, 300, 0.5f);
    // Six pixels in from the lower left corner lies on the plain fill, away from the centred
    // label. The fill's green exceeds its red by 0.4, about 102 of 255, well above the margin of
    // 60.
    const Color32 edge = Pixel(rgba, int(button.x) + 6, int(button.y) + 6);
    EXPECT_GT(edge.g, edge.r + 60);
    // White glyph pixels inside the button, none outside it.
    int white = 0;
    for (int y = int(button.y); y < int(button.y + button.height); ++y)
        for (int x = int(button.x); x < int(button.x + button.width); ++x) {
            const Color32 p = Pixel(rgba, x, y);
            // The button's fill has a red of about 38, so only label pixels can pass.
            white += p.r > 200 && p.g > 200 && p.b > 200;
        }
    EXPECT_GT(white, 300);

    // Orange particles around the emitter's projection.
    const Vector3 centre = camera->WorldToScreenPoint(burstGo->transform()->Position());
    int orange = 0;
    // The window is not clamped, so the projected centre must lie at least 150 pixels from each
    // screen edge.
    for (int y = int(centre.y) - 150; y < int(centre.y) + 150; ++y)
        for (int x = int(centre.x) - 150; x < int(centre.x) + 150; ++x) {
            const Color32 p = Pixel(rgba, x, y);
            // The dark background fails on red, and the cyan line on blue.
            orange += p.r > 150 && p.b < 110 && p.r > p.b + 80;
        }
    EXPECT_GT(orange, 400);

    // The line's middle, cyan.
    const Vector3 mid = camera->WorldToScreenPoint({0, 0, 0});
    const Color32 lineMid = Pixel(rgba, int(mid.x), int(mid.y));
    EXPECT_GT(lineMid.b, 150);
    EXPECT_GT(lineMid.g, 150);
    EXPECT_LT(lineMid.r, 150);
}

} // namespace

// A headline's outline rings the glyphs in its own colour and leaves the glyph body on top; width
// 0 draws none.
TEST_F(OffscreenUI, TextOutline_RingsTheGlyphs_BodyStaysOnTop) {
    // The anchors span the full width and the band from 40% to 60% of the height, which is pixels
    // 384 to 576.
    RectTransform* rt = Element("headline", {0, 0.4f}, {1, 0.6f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* label = rt->gameObject()->AddComponent<Text>();
    label->text = "COMPLETE!";
    label->fontStyle = FontStyle::Bold;
    label->fontSize = 150;
    label->alignment = TextAnchor::MiddleCenter;
    label->color = Color(1.0f, 0.77f, 0.18f);
    label->outlineColor = Color(0.9f, 0.1f, 0.9f);
    struct Counts {
        int yellow = 0, ring = 0;
    };
    // Steps one frame so that the label's current outline width is drawn, then counts over the
    // whole screen. The two colour tests cannot both match a pixel, as one needs blue below 90 and
    // the other above 180.
    auto count = [&] {
        scene.Step(1.0f / 60.0f);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        // An ASSERT cannot be used here, because it returns no value and this lambda returns
        // Counts.
        EXPECT_TRUE(renderer->ReadPixels(rgba, w, h));
        Counts c;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Color32 p = Pixel(rgba, x, y);
                c.yellow += p.r > 200 && p.g > 150 && p.b < 90;
                c.ring += p.r > 180 && p.b > 180 && p.g < 60;
            }
        return c;
    };
    label->outlineWidth = 0;
    const Counts plain = count();
    label->outlineWidth = 8;
    const Counts outlined = count();
    // A solid number of glyph pixels is required first, since the checks below are relative to it.
    EXPECT_GT(plain.yellow, 2000);
    EXPECT_EQ(plain.ring, 0);
    EXPECT_GT(outlined.ring, plain.yellow / 3) << "a ring 8 units (4 pixels) wide around every glyph";
    EXPECT_GT(outlined.yellow, plain.yellow * 9 / 10) << "the outline stays behind the glyph body";
}
