// Plays the impact sound of its body's material at the contact point and announces it on the
// event bus, where the ragdolls listen for sounds to look at.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "props/ObjectMaterial.h"

#include <functional>
#include <string>

namespace engine {
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class ObjectSoundSource : public engine::Component {
public:
    // Posted on the event bus after an impact sound played.
    struct SoundEventData {
        // The sound source's own transform.
        engine::Handle<engine::Transform> Target;
        // The contact point.
        engine::Vector3 Position{0.0f};
        // Impact strength, 0.0375 to 1.
        float Strength = 0;
        int Priority = 0;
    };

    // Below this relative speed a bump is silent.
    static constexpr float MIN_SPEED = 1.5f;
    // Relative speed of the loudest impact.
    static constexpr float FULL_STRENGTH_SPEED = 40.0f;

    // The positional sound entry: returns the channel, or -1 when nothing played.
    using SoundOutput =
        std::function<int(const engine::Vector3& position, const std::string& name, float volume, float pitch,
                          bool useRandomPitch, bool useNativeAudio)>;
    // Replaces the main system as the sound entry (tools, tests); an empty one restores it.
    static void SetSoundOutput(SoundOutput output);

    void HandleCollisionEnter(const engine::Collision& collision);
    // False when the two bodies share a group and stay silent; `type` is the own material's.
    bool GetTryType(const engine::Collision& collision, ::ObjectMaterial::Type& type) const;
    static const std::string& GetSoundName(::ObjectMaterial::Type type);
    static float GetVolumeScale(::ObjectMaterial::Type type);

    ::ObjectMaterial* ObjectMaterial() const { return objectMaterial.Get(); }
    void SetObjectMaterial(::ObjectMaterial* material) { objectMaterial.Reset(material); }

    // None: sounds as Common, in no group.
    engine::Handle<::ObjectMaterial> objectMaterial;

    static void Reflect(engine::TypeBuilder<ObjectSoundSource>& t);
};
