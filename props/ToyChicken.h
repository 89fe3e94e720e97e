// A toy chicken that cries, with its impact sound, when the chain strikes it.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class Animation;
struct Collision;
template <class T>
class TypeBuilder;
} // namespace engine

class ObjectSoundSource;

class ToyChicken : public engine::Component {
public:
    // Connected to the object's collision relay by the level data.
    void HandleCollisionEnter(const engine::Collision& collision);

    // One default clip: the crying.
    engine::Handle<engine::Animation> _cryingAnimation;
    engine::Handle<ObjectSoundSource> _soundSource;

    static void Reflect(engine::TypeBuilder<ToyChicken>& t);
};
