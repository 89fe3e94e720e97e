/*
 * These tests follow UI elements from anchors, pivots and canvas scale to screen pixels, then to
 * the vertices the canvas emits, and also cover text measuring and clip playback. Elements are
 * given as anchor minimum and maximum, pivot, size, position and an optional parent, in canvas
 * units; the expected rectangles are in pixels with y growing upwards. The fixture supplies the
 * canvas, its scaler and the scene. Animation advances only through scene steps, while layout and
 * drawing are queried directly.
 */
#include "UIFixture.h"

#include "engine/render/DynamicDraw.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIAnimation.h"

using namespace engine;
using uitest::UIFixture;

namespace {

struct LayoutCase {
    int screenWidth;
    int screenHeight;
    // 0 scales by screen width and 1 by screen height, both against the 1080 x 1920 reference.
    float match;
    // Expected pixel rectangles (x, y, width, height) of: a top-centre bar, a child in its
    // bottom-left corner, a stretched panel with offsets.
    Rect bar;
    Rect corner;
    Rect panel;
};

// The expected values are rounded to three decimals, such as 284.444 for 284.4444, so the
// tolerance has to be wider than that rounding.
void ExpectRect(const Rect& actual, const Rect& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
    EXPECT_NEAR(actual.width, expected.width, 0.01f) << what;
    EXPECT_NEAR(actual.height, expected.height, 0.01f) << what;
}

class LayoutTest : public UIFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, ReferenceLayout_OnScreenSize_LandsOnExpectedPixels) {
    const LayoutCase c = GetParam();
    SetScreen(c.screenWidth, c.screenHeight);
    scaler->matchWidthOrHeight = c.match;
    // The pivot is the bar's top centre, 50 units below the screen's top. On 1080 x 2400 at scale
    // 1 the top is at 2350 and the bottom at 2250; at scale 1.25 the bar is 500 x 125 and its
    // bottom is 2400 - 62.5 - 125 = 2212.5.
    RectTransform* bar = Element("bar", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {400, 100}, {0, -50});
    // Parented to the bar, so its offset of 10 units starts at the bar's lower left: 340 + 10 =
    // 350 at scale 1, 290 + 12.5 = 302.5 at scale 1.25.
    RectTransform* corner = Element("corner", {0, 0}, {0, 0}, {0, 0}, {50, 20}, {10, 10}, bar->transform());
    RectTransform* panel = Element("panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // With anchors at opposite corners the offsets are insets from the screen's edges. At scale 1
    // that leaves 1080 - 40 = 1040 by 2400 - 70 = 2330.
    panel->SetOffsetMin({20, 30});
    panel->SetOffsetMax({-20, -40});

    ExpectRect(bar->ScreenRect(), c.bar, "bar");
    ExpectRect(corner->ScreenRect(), c.corner, "corner");
    ExpectRect(panel->ScreenRect(), c.panel, "panel");
}

// s = scale: 1080 x 2400 matching width s = 1, matching height s = 1.25; 1536 x 2048 matching
// width s = 1.4222, matching height s = 1.0667.
INSTANTIATE_TEST_SUITE_P(
    Screens, LayoutTest,
    ::testing::Values(
        LayoutCase{1080, 2400, 0.0f, {340, 2250, 400, 100}, {350, 2260, 50, 20}, {20, 30, 1040, 2330}},
        LayoutCase{1080,
                   2400,
                   1.0f,
                   {290, 2212.5f, 500, 125},
                   {302.5f, 2225, 62.5f, 25},
                   {25, 37.5f, 1030, 2312.5f}},
        LayoutCase{1536,
                   2048,
                   0.0f,
                   {768 - 284.444f, 2048 - 71.111f - 142.222f, 568.889f, 142.222f},
                   {768 - 284.444f + 14.222f, 2048 - 71.111f - 142.222f + 14.222f, 71.111f, 28.444f},
                   {28.444f, 42.667f, 1536 - 56.889f, 2048 - 99.556f}},
        LayoutCase{1536,
                   2048,
                   1.0f,
                   {768 - 213.333f, 2048 - 53.333f - 106.667f, 426.667f, 106.667f},
                   {768 - 213.333f + 10.667f, 2048 - 53.333f - 106.667f + 10.667f, 53.333f, 21.333f},
                   {21.333f, 32.0f, 1536 - 42.667f, 2048 - 74.667f}}));

TEST_F(UIFixture, CanvasScaler_MatchBlend_IsGeometricBetweenWidthAndHeight) {
    scaler->matchWidthOrHeight = 0.5f;
    // The ratios are 1.4222 and 1.0667. Their geometric mean is about 1.2317 and their arithmetic
    // mean 1.2444, so the tight tolerance tells the two blends apart.
    EXPECT_NEAR(scaler->ScaleFor({1536, 2048}), std::sqrt((1536.0f / 1080.0f) * (2048.0f / 1920.0f)), 1e-5f);
    // In this mode the scale factor is returned as it stands; the screen size and the match value,
    // still 0.5, play no part.
    scaler->uiScaleMode = CanvasScaleMode::ConstantPixelSize;
    scaler->scaleFactor = 2.0f;
    EXPECT_FLOAT_EQ(scaler->ScaleFor({1536, 2048}), 2.0f);
}

TEST_F(UIFixture, LocalScale_ScalesElementAndChildrenAboutThePivot) {
    RectTransform* box = Element("box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0});
    RectTransform* child = Element("child", {1, 1}, {1, 1}, {1, 1}, {20, 20}, {0, 0}, box->transform());
    // The box doubles about its centre to x 340..740, y 860..1060. The child hangs by its top
    // right corner from the box's, so it becomes 40 x 40 and still ends at (740, 1060).
    box->transform()->SetLocalScale({2, 2, 1});
    ExpectRect(box->ScreenRect(), {540 - 200, 960 - 100, 400, 200}, "box");
    ExpectRect(child->ScreenRect(), {740 - 40, 1060 - 40, 40, 40}, "child");
}

TEST_F(UIFixture, DrawScreen_ImageAndText_GiveBatchesInDrawOrderWithGroupAlpha) {
    RectTransform* button = Element("button", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 120}, {0, 0});
    auto* image = button->gameObject()->AddComponent<Image>();
    image->color = Color(0.2f, 0.4f, 0.8f, 1.0f);
    auto* group = button->gameObject()->AddComponent<CanvasGroup>();
    // The group sits on the button's object and also fades the label below it, so both batches
    // must come out at half alpha.
    group->alpha = 0.5f;
    RectTransform* label =
        Element("label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, button->transform());
    auto* text = label->gameObject()->AddComponent<Text>();
    text->text = "Play";
    text->fontSize = 60;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = Color::White;
    ASSERT_NE(text->ActiveFont(), nullptr);

    DynamicDrawContext context(nullptr);
    canvas->DrawScreen(context);
    ASSERT_EQ(context.UIBatches().size(), 2u);
    const DynamicBatch& imageBatch = context.UIBatches()[0];
    EXPECT_EQ(imageBatch.vertexCount, 4u);
    const UIVertex& v0 = context.UIVertices()[imageBatch.firstVertex];
    // The quad's first vertex is its lower left corner: 540 - 200 = 340 and 960 - 60 = 900.
    EXPECT_NEAR(v0.position.x, 340, 1e-3f);
    EXPECT_NEAR(v0.position.y, 900, 1e-3f);
    EXPECT_EQ(v0.color, Color32(Color(0.2f, 0.4f, 0.8f, 0.5f)));

    const DynamicBatch& textBatch = context.UIBatches()[1];
    EXPECT_EQ(textBatch.texture, text->ActiveFont()->texture());
    // Four glyphs of four vertices each.
    EXPECT_EQ(textBatch.vertexCount, 16u);
    // Centred: the glyphs' box sits around the button's centre.
    Vector2 lo(1e9f), hi(-1e9f);
    // Grows a bounding box over all glyph vertices. The start values are inverted, so the first
    // vertex replaces both corners.
    for (uint32_t i = 0; i < textBatch.vertexCount; ++i) {
        lo = glm::min(lo, context.UIVertices()[textBatch.firstVertex + i].position);
        hi = glm::max(hi, context.UIVertices()[textBatch.firstVertex + i].position);
    }
    // The margins allow for glyph shapes that do not fill their line evenly, such as the tail of
    // the y.
    EXPECT_NEAR((lo.x + hi.x) * 0.5f, 540, 8);
    EXPECT_NEAR((lo.y + hi.y) * 0.5f, 960, 12);
    EXPECT_GT(hi.y - lo.y, 30);
    EXPECT_LT(hi.x - lo.x, 400);
    // White at half alpha: 0.5 x 255 = 127.5, rounded up to 128.
    EXPECT_EQ(context.UIVertices()[textBatch.firstVertex].color.a, 128);
}

TEST_F(UIFixture, Text_LongerThanItsRect_WrapsBetweenWords) {
    RectTransform* box = Element("box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 400}, {0, 0});
    auto* text = box->gameObject()->AddComponent<Text>();
    text->fontSize = 40;
    text->text = "one two three four five";
    const Vector2 wrapped = text->Measure(300);
    // A width of 0 means no wrapping, which gives the height of a single line to compare with.
    const Vector2 single = text->Measure(0);
    EXPECT_LE(wrapped.x, 300);
    EXPECT_GT(single.x, 300);
    // More than one and a half line heights can only be reached with a second line.
    EXPECT_GT(wrapped.y, single.y * 1.5f);
    // Both letters would fit in 300 units, so the extra height here comes from the newline alone.
    text->text = "a\nb";
    EXPECT_GT(text->Measure(300).y, single.y * 1.5f);
}

TEST_F(UIFixture, UIAnimation_LoopingClip_DrivesScaleAlphaAndPosition) {
    RectTransform* hint = Element("hint", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0});
    auto* group = hint->gameObject()->AddComponent<CanvasGroup>();
    auto* anim = hint->gameObject()->AddComponent<UIAnimation>();
    anim->clip.length = 1.0f;
    anim->clip.loop = true;
    anim->clip.scaleX = AnimationCurve::Linear(0, 1, 1, 2);
    anim->clip.scaleY = AnimationCurve::Linear(0, 1, 1, 2);
    anim->clip.alpha = AnimationCurve::Linear(0, 1, 1, 0);
    anim->clip.positionY = AnimationCurve::Linear(0, 0, 1, 100);
    anim->Play();
    // Thirty steps make half a second, the middle of every curve. The tolerances cover one frame
    // of drift: 1/60 is about 0.017 in scale and alpha, and 1.7 units in position.
    for (int i = 0; i < 30; ++i) scene.Step(1.0f / 60.0f);
    EXPECT_NEAR(hint->transform()->LocalScale().x, 1.5f, 0.02f);
    EXPECT_NEAR(group->alpha, 0.5f, 0.02f);
    EXPECT_NEAR(hint->anchoredPosition.y, 50.0f, 2.0f);
    // Now 75 steps, or 1.25 seconds, have passed. The loop wraps the time to 0.25, where alpha is
    // 0.75.
    for (int i = 0; i < 45; ++i) scene.Step(1.0f / 60.0f);
    EXPECT_TRUE(anim->isPlaying());
    EXPECT_NEAR(anim->time(), 0.25f, 0.02f);
    EXPECT_NEAR(group->alpha, 0.75f, 0.02f);
}

} // namespace
