/*
 * Binds each presentation component class to the string that names it in the data layer. The
 * strings are spelled exactly like the classes, and each call needs the complete class, hence the
 * header of every registered type above.
 */
#include "presentation/PresentationTypes.h"
#include "presentation/TimelineSoundCue.h"

#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "presentation/CameraFraming.h"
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

// A new component needs a line here before level files can carry it. When a class is renamed, its
// string has to stay as it is, or data written with the old name no longer matches.
void RegisterPresentationTypes() {
    engine::RegisterType<CameraSafeArea>("CameraSafeArea");
    engine::RegisterType<CameraFraming>("CameraFraming");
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
