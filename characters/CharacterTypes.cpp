/*
 * Makes the character components, their value types and their enums known to the engine's type
 * registry by name, and gives debris a callback that topples ragdolls. RegisterCharacterTypes is
 * the single entry point. It registers the animation list first, then the types, and installs the
 * callback last.
 */
#include "characters/CharacterTypes.h"

#include "characters/ActiveRagdoll.h"
#include "characters/AnimationPlayer.h"
#include "characters/AnimationPlayerLite.h"
#include "characters/Eyes.h"
#include "characters/FragileRagdoll.h"
#include "characters/HeadActor.h"
#include "characters/JointBreakEvent.h"
#include "characters/JointRelationships.h"
#include "characters/NPC.h"
#include "characters/PidSphere.h"
#include "engine/data/Reflection.h"
#include "framework/ResourceNames.h"
#include "props/Debris.h"

#include <string>

namespace {
// Walks the numbers from 0 through AnimationsWalk, so it relies on that entry being the last and
// on the values having no gaps. An entry placed after it would stay unregistered.
void RegisterAnimationNames() {
    engine::EnumInfo info;
    info.name = "AnimationsList";
    for (int i = 0; i <= static_cast<int>(Corvane::AnimationsList::AnimationsWalk); ++i)
        info.members.emplace_back(std::string(Corvane::NameOf(static_cast<Corvane::AnimationsList>(i))), i);
    engine::TypeRegistry::AddEnum(typeid(Corvane::AnimationsList), std::move(info));
}
} // namespace

void RegisterCharacterTypes() {
    RegisterAnimationNames();
    engine::RegisterType<AnimationPlayer>("AnimationPlayer");
    engine::RegisterType<Eyes>("Eyes");
    engine::RegisterType<HeadActor>("HeadActor");
    engine::RegisterType<JointRelationships>("JointRelationships");
    engine::RegisterType<JointBreakEvent>("JointBreakEvent");
    engine::RegisterType<FragileRagdoll>("FragileRagdoll");
    engine::RegisterValueType<NPC::Area>("NPC.Area");
    engine::RegisterType<NPC>("NPC");
    // The members are listed by hand, so a new AnimationType value needs a line here before it has
    // a registered name.
    engine::RegisterEnum<AnimationPlayerLite::AnimationType>(
        "AnimationPlayerLite.AnimationType",
        {{"meshBody", AnimationPlayerLite::AnimationType::meshBody},
         {"virtualBody", AnimationPlayerLite::AnimationType::virtualBody}});
    engine::RegisterType<AnimationPlayerLite>("AnimationPlayerLite");
    engine::RegisterType<ConfigurableJointRotationFollower>("ConfigurableJointRotationFollower");
    engine::RegisterType<ActiveRagdoll>("ActiveRagdoll");
    engine::RegisterValueType<Gains>("Gains");
    engine::RegisterType<PidSphere>("PidSphere");
    // The cast gives null for a null target or for another kind of component, and the call then
    // does nothing. The lambda captures nothing, so it keeps no character alive.
    Debris::SetRagdollSwitch([](engine::Component* target, bool littleForce) {
        if (auto* ragdoll = dynamic_cast<FragileRagdoll*>(target)) ragdoll->ToRagdoll(littleForce);
    });
}
