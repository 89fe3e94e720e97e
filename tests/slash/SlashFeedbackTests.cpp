/*
 * Checks that the swing sound gets a random pitch and volume within fixed bounds and that the
 * chain's hit sounds are left out of this.
 */
#include "engine/render/ParticleSystem.h"
#include "slash/ChainSystem.h"
#include "slash/SlashFeedback.h"
#include "slash/SlashMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

TEST(SlashFeedback, SwingSound_RepeatsVaryInPitchAndLevelWithinBounds) {
    // A semitone is a factor of 2^(1/12), so the bounds multiply the base pitch of 0.5; the volume
    // bounds are in decibels and are added.
    const float lowest = 0.5f * std::exp2(-SlashFeedback::SWING_SEMITONES / 12.0f);
    const float highest = 0.5f * std::exp2(SlashFeedback::SWING_SEMITONES / 12.0f);
    std::set<float> pitches, volumes;
    bool higher = false, lower = false, quieter = false, louder = false;
    // With 64 draws both sides of the base values should turn up, and asking for 60 different ones
    // leaves room for a few equal floats.
    for (int i = 0; i < 64; ++i) {
        const SlashFeedback::Variation v = SlashFeedback::VarySwing(-10.0f, 0.5f);
        ASSERT_GE(v.pitch, lowest);
        ASSERT_LE(v.pitch, highest);
        ASSERT_GE(v.volume, -10.0f - SlashFeedback::SWING_QUIETER_DB);
        ASSERT_LE(v.volume, -10.0f + SlashFeedback::SWING_LOUDER_DB);
        pitches.insert(v.pitch);
        volumes.insert(v.volume);
        higher = higher || v.pitch > 0.51f;
        lower = lower || v.pitch < 0.49f;
        quieter = quieter || v.volume < -11.0f;
        louder = louder || v.volume > -10.0f;
    }
    EXPECT_GE(pitches.size(), 60u) << "no two repeats sound alike";
    EXPECT_GE(volumes.size(), 60u);
    EXPECT_TRUE(higher && lower && quieter && louder);
}

TEST(SlashFeedback, OnlyTheRigsSwingVaries) {
    EXPECT_TRUE(SlashFeedback::IsSwingSound(SlashMan::DRAG_SOUND));
    EXPECT_FALSE(SlashFeedback::IsSwingSound(ChainSystem::HIT_SOUND));
    EXPECT_FALSE(SlashFeedback::IsSwingSound(ChainSystem::IMPACT_SOUND));
}
