/*
 * Starts the crying animation and passes the collision to the sound source when the chain hits.
 * While the animation plays, further hits are dropped, which also holds back the sound; with no
 * animation assigned, each chain hit reaches the sound source.
 */
#include "props/ToyChicken.h"

#include "engine/anim/Animation.h"
#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/PhysicsTypes.h"
#include "props/ChainLayer.h"
#include "props/ObjectSoundSource.h"

void ToyChicken::HandleCollisionEnter(const engine::Collision& collision) {
    if (!IsChainCollision(collision)) return;
    engine::Animation* crying = _cryingAnimation.Get();
    if (crying && crying->IsPlaying()) return;
    if (crying) crying->Play();
    if (ObjectSoundSource* sound = _soundSource.Get()) sound->HandleCollisionEnter(collision);
}

void ToyChicken::Reflect(engine::TypeBuilder<ToyChicken>& t) {
    t.Field("_cryingAnimation", &ToyChicken::_cryingAnimation)
        .Field("_soundSource", &ToyChicken::_soundSource)
        .Method("HandleCollisionEnter", &ToyChicken::HandleCollisionEnter);
}
