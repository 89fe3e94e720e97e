/*
 * Turns enumeration values into their names by using the value as an index into a table. The
 * tables repeat the enumerators of the header in the same order, so both must be edited together.
 * The returned views point at string literals and stay valid for the whole run.
 */
#include "framework/ResourceNames.h"

#include <array>
#include <cstddef>

namespace Corvane {
namespace {
// Position is the only link to the enumeration: a name inserted out of order shifts those after
// it. Too many names fail to compile, while too few leave empty views at the end.
constexpr std::array<std::string_view, 40> ANIMATIONS_LIST_NAMES = {
    "AnimationsAngry",
    "AnimationsBaseballCatcherIdle",
    "AnimationsBaseballUmpireIdle",
    "AnimationsBmxRider",
    "AnimationsBoudachi",
    "AnimationsBoxingIdle",
    "AnimationsClapping",
    "AnimationsDancingMaraschino",
    "AnimationsFight",
    "AnimationsFlair",
    "AnimationsGangnamStyle",
    "AnimationsGiveMoney",
    "AnimationsGoalKeeperIdle",
    "AnimationsGodFlying",
    "AnimationsGoofyRunning",
    "AnimationsGuitar",
    "AnimationsHanging",
    "AnimationsHeadShake",
    "AnimationsHeadSpinning",
    "AnimationsIdle1",
    "AnimationsIdle2",
    "AnimationsJumpingJacks",
    "AnimationsKneeling",
    "AnimationsMeleeAttackCombo",
    "AnimationsNeutralIdle",
    "AnimationsOverheadSquat",
    "AnimationsPeek",
    "AnimationsPraying",
    "AnimationsPrayingDown",
    "AnimationsPunching",
    "AnimationsSittingIdle",
    "AnimationsSittingPraying",
    "AnimationsSitups",
    "AnimationsSwingSword",
    "AnimationsTalking1",
    "AnimationsTalking2",
    "AnimationsTalking3",
    "AnimationsTalking4",
    "AnimationsTreadingWater",
    "AnimationsWalk",
};

// SoundsLabHit has value 9 and so reads the tenth name here.
constexpr std::array<std::string_view, 12> SOUNDS_LIST_NAMES = {
    "SoundsLabBreak",          "SoundsLabCannonShot",    "SoundsLabCollisionClay", "SoundsLabCollisionCommon",
    "SoundsLabCollisionMetal", "SoundsLabCollisionSoft", "SoundsLabCollisionToy",  "SoundsLabCompleted",
    "SoundsLabExplosion",      "SoundsLabHit",           "SoundsLabLightning",     "SoundsLabWave",
};

constexpr std::array<std::string_view, 5> TEMPLATE_LIST_NAMES = {
    "TemplatesBombLocal",   "TemplatesCannonLocal",    "TemplatesConductorBallLocal",
    "TemplatesPuddleLocal", "TemplatesSuperBallLocal",
};

} // namespace

// A negative value becomes a huge size_t, so the single upper-bound test rejects it too; 40 is the
// first value past the end and gives an empty view.
std::string_view NameOf(AnimationsList value) {
    const auto i = static_cast<size_t>(value);
    return i < ANIMATIONS_LIST_NAMES.size() ? ANIMATIONS_LIST_NAMES[i] : std::string_view();
}

std::string_view NameOf(SoundsList value) {
    const auto i = static_cast<size_t>(value);
    return i < SOUNDS_LIST_NAMES.size() ? SOUNDS_LIST_NAMES[i] : std::string_view();
}

std::string_view NameOf(TemplateList value) {
    const auto i = static_cast<size_t>(value);
    return i < TEMPLATE_LIST_NAMES.size() ? TEMPLATE_LIST_NAMES[i] : std::string_view();
}

} // namespace Corvane
