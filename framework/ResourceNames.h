// The fixed names other parts ask the resource lists for: each value's name is the entry Name
// looked up in the matching list.
#pragma once

#include <string_view>

namespace Corvane {

enum class AnimationsList {
    AnimationsAngry,
    AnimationsBaseballCatcherIdle,
    AnimationsBaseballUmpireIdle,
    AnimationsBmxRider,
    AnimationsBoudachi,
    AnimationsBoxingIdle,
    AnimationsClapping,
    AnimationsDancingMaraschino,
    AnimationsFight,
    AnimationsFlair,
    AnimationsGangnamStyle,
    AnimationsGiveMoney,
    AnimationsGoalKeeperIdle,
    AnimationsGodFlying,
    AnimationsGoofyRunning,
    AnimationsGuitar,
    AnimationsHanging,
    AnimationsHeadShake,
    AnimationsHeadSpinning,
    AnimationsIdle1,
    AnimationsIdle2,
    AnimationsJumpingJacks,
    AnimationsKneeling,
    AnimationsMeleeAttackCombo,
    AnimationsNeutralIdle,
    AnimationsOverheadSquat,
    AnimationsPeek,
    AnimationsPraying,
    AnimationsPrayingDown,
    AnimationsPunching,
    AnimationsSittingIdle,
    AnimationsSittingPraying,
    AnimationsSitups,
    AnimationsSwingSword,
    AnimationsTalking1,
    AnimationsTalking2,
    AnimationsTalking3,
    AnimationsTalking4,
    AnimationsTreadingWater,
    AnimationsWalk,
};

enum class SoundsList {
    SoundsLabBreak,
    SoundsLabCannonShot,
    SoundsLabCollisionClay,
    SoundsLabCollisionCommon,
    SoundsLabCollisionMetal,
    SoundsLabCollisionSoft,
    SoundsLabCollisionToy,
    SoundsLabCompleted,
    SoundsLabExplosion,
    SoundsLabHit,
    SoundsLabLightning,
    SoundsLabWave,
};

enum class TemplateList {
    TemplatesBombLocal,
    TemplatesCannonLocal,
    TemplatesConductorBallLocal,
    TemplatesPuddleLocal,
    TemplatesSuperBallLocal,
};

// The value's own name; empty for a value outside the enumeration.
std::string_view NameOf(AnimationsList value);
std::string_view NameOf(SoundsList value);
std::string_view NameOf(TemplateList value);

} // namespace Corvane
