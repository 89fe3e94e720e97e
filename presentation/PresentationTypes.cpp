#include "presentation/PresentationTypes.h"
#include "presentation/TimelineSoundCue.h"

#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "presentation/CameraSafeArea.h"
#include "presentation/CollisionEvent.h"
#include "presentation/GravityModifier.h"
#include "presentation/InstantGizmo.h"
#include "presentation/InstantInstantiator.h"
#include "presentation/LookAtMainCamera.h"
#include "presentation/ParticleEvent.h"
#include "presentation/RotationAutomator.h"
#include "presentation/Shaker.h"
#include "presentation/TransformDebugger.h"
#include "presentation/TriggerEvent.h"

void CameraSafeArea::Reflect(engine::TypeBuilder<CameraSafeArea>& t) {
    t.Field("targetCamera", &CameraSafeArea::targetCamera)
        .Field("resolution", &CameraSafeArea::resolution)
        .Field("depth", &CameraSafeArea::depth);
}

void Shaker::Reflect(engine::TypeBuilder<Shaker>& t) {
    t.Field("targetTransform", &Shaker::targetTransform)
        .Field("defaultShakeDuration", &Shaker::defaultShakeDuration)
        .Field("defaultShakeAmount", &Shaker::defaultShakeAmount)
        .Field("defaultShakeVibrato", &Shaker::defaultShakeVibrato)
        .Field("defaultShakeCurve", &Shaker::defaultShakeCurve)
        .Field("maxShakeAmount", &Shaker::maxShakeAmount)
        .Field("maxShakeDuration", &Shaker::maxShakeDuration)
        .Method("Shake", static_cast<void (Shaker::*)()>(&Shaker::Shake));
}

void TriggerEvent::Reflect(engine::TypeBuilder<TriggerEvent>& t) {
    t.Field("enterEvent", &TriggerEvent::enterEvent).Field("exitEvent", &TriggerEvent::exitEvent);
}

void CollisionEvent::Reflect(engine::TypeBuilder<CollisionEvent>& t) {
    t.Field("enterEvent", &CollisionEvent::enterEvent).Field("exitEvent", &CollisionEvent::exitEvent);
}

void ParticleEvent::Reflect(engine::TypeBuilder<ParticleEvent>& t) {
    t.Field("hitEvent", &ParticleEvent::hitEvent);
}

void GravityModifier::Reflect(engine::TypeBuilder<GravityModifier>& t) {
    t.Field("gravityModifier", &GravityModifier::gravityModifier);
}

void RotationAutomator::Reflect(engine::TypeBuilder<RotationAutomator>& t) {
    t.Field("rotationSpeed", &RotationAutomator::rotationSpeed)
        .Field("isLocal", &RotationAutomator::isLocal)
        .Field("isUsePhysicsStep", &RotationAutomator::isUsePhysicsStep);
}

void InstantInstantiator::Reflect(engine::TypeBuilder<InstantInstantiator>& t) {
    t.Field("template", &InstantInstantiator::template_)
        .Field("containers", &InstantInstantiator::containers)
        .Method("InstantiateAll", &InstantInstantiator::InstantiateAll);
}

void RegisterPresentationTypes() {
    engine::RegisterType<CameraSafeArea>("CameraSafeArea");
    engine::RegisterType<Shaker>("Shaker");
    engine::RegisterType<LookAtMainCamera>("LookAtMainCamera");
    engine::RegisterType<TriggerEvent>("TriggerEvent");
    engine::RegisterType<CollisionEvent>("CollisionEvent");
    engine::RegisterType<ParticleEvent>("ParticleEvent");
    engine::RegisterType<GravityModifier>("GravityModifier");
    engine::RegisterType<RotationAutomator>("RotationAutomator");
    engine::RegisterType<InstantInstantiator>("InstantInstantiator");
    engine::RegisterType<InstantGizmo>("InstantGizmo");
    engine::RegisterType<TransformDebugger>("TransformDebugger");
    engine::RegisterType<TimelineSoundCue>("TimelineSoundCue");
}
