/*
 * Turns a collision into an impact sound and then an event. The handler rejects slow hits, bodies
 * of one group and collisions without contacts, derives the volume from the speed, plays the
 * sound, and posts the event only if a channel came back. Sounds go to the replaceable output when
 * one is set, otherwise to the main system; that output is shared by all sources.
 */
#include "props/ObjectSoundSource.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/PhysicsTypes.h"
#include "framework/EventEmitter.h"
#include "framework/MainSystem.h"

#include <algorithm>
#include <iterator>

namespace {
// A static inside a function is built on first use, so SetSoundOutput does not depend on the order
// in which files initialise their globals.
ObjectSoundSource::SoundOutput& Output() {
    static ObjectSoundSource::SoundOutput instance;
    return instance;
}

// The main system's positional sound, or none when there is no main system.
bool Play(const engine::Vector3& position, const std::string& name, float volume, int& result) {
    // A set output replaces the main system entirely: even if it returns -1, there is no second
    // try.
    if (const auto& output = Output()) {
        result = output(position, name, volume, 1.0f, true, false);
        return true;
    }
    Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton();
    if (!mainSystem) return false;
    result = mainSystem->PlayAttenuationSE2(position, name, volume, 1.0f, true, false);
    return true;
}
} // namespace

void ObjectSoundSource::SetSoundOutput(SoundOutput output) {
    Output() = std::move(output);
}

void ObjectSoundSource::HandleCollisionEnter(const engine::Collision& collision) {
    // 1. Soft bumps are silent.
    const float speed = glm::length(collision.relativeVelocity);
    if (speed < MIN_SPEED) return;

    // 2. Material, and silence within a group.
    ::ObjectMaterial::Type type;
    if (!GetTryType(collision, type)) return;

    // 3. Where and what.
    if (collision.contactCount <= 0) return;
    const engine::Vector3 point = collision.GetContact(0).point;
    const std::string& name = GetSoundName(type);

    // 4-6. Volume from the impact strength, then play.
    const float strength = std::min(speed / FULL_STRENGTH_SPEED, 1.0f);
    // Speed 20 gives strength 0.5 and so -12 before scaling. Clay's factor makes that -9, the
    // others leave -12; at full strength the values are -4.5 and -6.
    const float volume = (strength * 12.0f - 18.0f) * GetVolumeScale(type) * 0.5f;
    int result = -1;
    if (!Play(point, name, volume, result)) return;
    // No channel means no sound, so listeners are not told of one.
    if (result == -1) return;

    // 7. Announce.
    SoundEventData data;
    data.Target.Reset(transform());
    data.Position = point;
    data.Strength = strength;
    data.Priority = 0;
    Corvane::EventEmitter::Singleton().Emit(data);
}

// Fills in the type even when it returns false. Groups 3 and 3 are silent, 3 and 4 sound; two
// bodies without a group also sound, although their numbers are equal.
bool ObjectSoundSource::GetTryType(const engine::Collision& collision, ::ObjectMaterial::Type& type) const {
    const ::ObjectMaterial* own = objectMaterial.Get();
    type = own ? own->MaterialType() : ::ObjectMaterial::Type::Common;
    const int ownGroup = own ? own->GroupId() : ::ObjectMaterial::NO_GROUP;
    const ::ObjectMaterial* other =
        collision.gameObject ? collision.gameObject->GetComponent<::ObjectMaterial>() : nullptr;
    const int otherGroup = other ? other->GroupId() : ::ObjectMaterial::NO_GROUP;
    return ownGroup != otherGroup || ownGroup == ::ObjectMaterial::NO_GROUP;
}

const std::string& ObjectSoundSource::GetSoundName(::ObjectMaterial::Type type) {
    // Indexed by type number; kept as strings so that a collision allocates nothing.
    static const std::string NAMES[] = {
        "Lab/collision-common", "Lab/collision-metal", "Lab/collision-toy", "Lab/collision-clay",
        "Lab/collision-soft",   "Lab/lightning",       "Lab/Break",         "Lab/chicken_crying",
    };
    // A new material needs its name at the matching place in the table; until then its number
    // falls back to the Common sound here.
    const int index = static_cast<int>(type);
    if (index < 0 || index >= static_cast<int>(std::size(NAMES))) return NAMES[0];
    return NAMES[index];
}

// Scales a negative volume, so the smaller factor for Clay gives the higher value.
float ObjectSoundSource::GetVolumeScale(::ObjectMaterial::Type type) {
    return type == ::ObjectMaterial::Type::Clay ? 1.5f : 2.0f;
}

void ObjectSoundSource::Reflect(engine::TypeBuilder<ObjectSoundSource>& t) {
    t.Field("objectMaterial", &ObjectSoundSource::objectMaterial)
        .Method("HandleCollisionEnter", &ObjectSoundSource::HandleCollisionEnter);
}
