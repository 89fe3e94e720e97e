/*
 * Checks Color and Color32 against known values: HSV in both directions, interpolation, byte
 * conversion and the gamma curve. Results of float arithmetic go through ExpectColorNear, which
 * compares all four channels within a tolerance, while bytes and untouched values are compared
 * exactly.
 */
#include "engine/core/Color.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

void ExpectColorNear(const Color& actual, const Color& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

} // namespace

TEST(ColorHSV, TableAndRoundTrip) {
    // Hue is a fraction of a full turn, so 30 degrees is 30/360. For (0.25, 0.5, 0.5) the value is
    // the largest channel, 0.5, and the saturation is (0.5 - 0.25) / 0.5 = 0.5. Greys have no hue
    // and report 0. The 330 degree row has red largest and blue above green, where the raw hue is
    // -30 degrees and must wrap.
    struct Case {
        Color rgb;
        float h, s, v;
    } cases[] = {
        {Color::Red, 0, 1, 1},
        {Color::Green, 1.0f / 3, 1, 1},
        {Color::Blue, 2.0f / 3, 1, 1},
        {Color::Magenta, 5.0f / 6, 1, 1},
        {Color(1, 0.5f, 0), 30.0f / 360, 1, 1},
        {Color(1, 0, 0.5f), 330.0f / 360, 1, 1},
        {Color(0.25f, 0.5f, 0.5f), 0.5f, 0.5f, 0.5f},
        {Color::Gray, 0, 0, 0.5f},
        {Color::Black, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b);
        float h, s, v;
        Color::RGBToHSV(c.rgb, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5f);
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
        ExpectColorNear(Color::HSVToRGB(h, s, v), c.rgb);
    }
}

TEST(ColorHSV, HueWrapsAndHdrControlsClamping) {
    ExpectColorNear(Color::HSVToRGB(1, 1, 1), Color::Red);
    // A hue of -1/3 wraps to 2/3, which is blue.
    ExpectColorNear(Color::HSVToRGB(-1.0f / 3, 1, 1), Color::Blue);
    // With no saturation each channel equals the value, so 2 survives with HDR on and is cut to 1
    // without it.
    ExpectColorNear(Color::HSVToRGB(0, 0, 2, true), Color(2, 2, 2));
    ExpectColorNear(Color::HSVToRGB(0, 0, 2, false), Color::White);
}

TEST(Color, LerpClampsAndByteConversionRounds) {
    ExpectColorNear(Color::Lerp(Color::Black, Color::White, 0.25f), Color(0.25f, 0.25f, 0.25f, 1));
    ExpectColorNear(Color::Lerp(Color::Black, Color::White, 2), Color::White);
    ExpectColorNear(Color::LerpUnclamped(Color::Black, Color::White, 2), Color(2, 2, 2, 1));
    // 0.5 * 255 = 127.5 rounds up to 128, where truncation would give 127; 1.5 and -1 clamp to 255
    // and 0.
    EXPECT_EQ(Color32(Color(0.5f, 1.5f, -1, 0.2f)), Color32(128, 255, 0, 51));
    ExpectColorNear(Color(Color32(255, 0, 51, 255)), Color(1, 0, 0.2f, 1));
    // Scaling covers alpha too, so white times 0.5 has alpha 0.5 and the added 0.5 brings it back
    // to 1.
    EXPECT_EQ(Color::White * 0.5f + Color(0, 0, 0, 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
}

TEST(Color, GammaAndLinearAreInverse) {
    EXPECT_NEAR(Color(0.5f, 0, 1).ToLinear().r, 0.214041f, 1e-5f);
    // 0.02 lies on the straight part of the sRGB curve near black and the other two channels on
    // the power part, so the round trip covers both.
    Color c(0.02f, 0.5f, 0.9f, 0.3f);
    ExpectColorNear(c.ToLinear().ToGamma(), c);
    EXPECT_EQ(c.ToLinear().a, 0.3f);
}
