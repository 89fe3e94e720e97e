/*
 * Describes a group of prop components to the reflection layer and registers them. Each Reflect
 * function pairs data names with member pointers on the builder it is given, and
 * RegisterPropsTypes then ties the classes and enums to their own data names. The strings are a
 * contract with the level data: a C++ member can be renamed freely as long as its string stays,
 * but a changed string no longer matches existing data.
 */
#include "props/PropsTypes.h"

#include "engine/anim/Animation.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "props/CrushObject.h"
#include "props/Debris.h"
#include "props/EffectByCollision.h"
#include "props/HPModule.h"
#include "props/LevelBounds.h"
#include "props/ObjectMaterial.h"
#include "props/ObjectSoundSource.h"
#include "props/Puddle.h"
#include "props/Rock.h"
#include "props/ScaleByCollision.h"
#include "props/ScatteringObject.h"
#include "props/ToyChicken.h"
#include "props/WaterPipe.h"

// The record has its own Reflect because DamageSource exposes it as one field, attribute, with
// IsBurn inside it.
void DamageSource::Attribute::Reflect(engine::TypeBuilder<Attribute>& t) {
    t.Field("IsBurn", &Attribute::IsBurn);
}

// The two handlers are listed beside the fields so that level data can connect them to events by
// name. A handler that is missing from such a list can still be called from C++ but cannot be
// wired by data.
void DamageSource::Reflect(engine::TypeBuilder<DamageSource>& t) {
    t.Field("selfBody", &DamageSource::selfBody)
        .Field("angularBody", &DamageSource::angularBody)
        .Field("formulaType", &DamageSource::formulaType)
        .Field("damage", &DamageSource::damage)
        .Field("attack", &DamageSource::attack)
        .Field("isIgnoreVelocity", &DamageSource::isIgnoreVelocity)
        .Field("isSelfCollisionEvent", &DamageSource::isSelfCollisionEvent)
        .Field("attribute", &DamageSource::attribute)
        .Method("HandleCollisionEnter", &DamageSource::HandleCollisionEnter)
        .Method("HandleTriggerEnter", &DamageSource::HandleTriggerEnter);
}

// Both counters are private; a static member function may still take their addresses. The two
// values are independent here, so data can describe a module that starts damaged, such as 3 of 10,
// and has to keep the current value within the maximum itself.
void HPModule::Reflect(engine::TypeBuilder<HPModule>& t) {
    t.Field("_maxHP", &HPModule::_maxHP).Field("_currentHP", &HPModule::_currentHP);
}

// The data name OnComplete differs in its first letter from the member onComplete. Keep the string
// as it is when touching the member.
void CrushObject::Reflect(engine::TypeBuilder<CrushObject>& t) {
    t.Field("damageHP", &CrushObject::damageHP)
        .Field("hitCountHP", &CrushObject::hitCountHP)
        .Field("calcDamage", &CrushObject::calcDamage)
        .Field("calcHitCount", &CrushObject::calcHitCount)
        .Field("breakEffect", &CrushObject::breakEffect)
        .Field("damageSmoke", &CrushObject::damageSmoke)
        .Field("OnComplete", &CrushObject::onComplete)
        .Field("cooldownTime", &CrushObject::cooldownTime);
}

// Only fields are exposed, so data can set up a Debris but has no method of it to connect an event
// to.
void Debris::Reflect(engine::TypeBuilder<Debris>& t) {
    t.Field("breakEffect", &Debris::breakEffect).Field("landingRagdoll", &Debris::landingRagdoll);
}

// The list bodies_ is left out because it is scratch space, filled and emptied within one step.
// minimumY is normally negative, but maximumDistance has to be zero or more: it is compared with
// absolute values, so a negative limit would put every body outside.
void LevelBounds::Reflect(engine::TypeBuilder<LevelBounds>& t) {
    t.Field("minimumY", &LevelBounds::minimumY).Field("maximumDistance", &LevelBounds::maximumDistance);
}

// OnComplete follows the same spelling rule as in CrushObject, so data names the completion event
// alike for both.
void Rock::Reflect(engine::TypeBuilder<Rock>& t) {
    t.Field("breakEffect", &Rock::breakEffect).Field("OnComplete", &Rock::onComplete);
}

// The name is plural here, unlike the breakEffect of CrushObject, Debris and Rock, so data entries
// cannot be copied between them unchanged.
void WaterPipe::Reflect(engine::TypeBuilder<WaterPipe>& t) {
    t.Field("breakEffects", &WaterPipe::breakEffects);
}

void Puddle::Reflect(engine::TypeBuilder<Puddle>& t) {
    t.Field("splashEffectTemplate", &Puddle::splashEffectTemplate);
}

// The leading underscores are part of the data names, and breakEffect has none. Tidying the
// strings would cut existing data off from these fields.
void ScatteringObject::Reflect(engine::TypeBuilder<ScatteringObject>& t) {
    t.Field("_core", &ScatteringObject::_core)
        .Field("breakEffect", &ScatteringObject::breakEffect)
        .Field("_rigidbodies", &ScatteringObject::_rigidbodies)
        .Field("_radius", &ScatteringObject::_radius)
        .Field("_force", &ScatteringObject::_force)
        .Method("HandleCollisionEnter", &ScatteringObject::HandleCollisionEnter);
}

void ToyChicken::Reflect(engine::TypeBuilder<ToyChicken>& t) {
    t.Field("_cryingAnimation", &ToyChicken::_cryingAnimation)
        .Field("_soundSource", &ToyChicken::_soundSource)
        .Method("HandleCollisionEnter", &ToyChicken::HandleCollisionEnter);
}

// The type field uses the enum registered below as ObjectMaterial.Type. The group is a plain
// number that stays at -1, no group, unless data sets it.
void ObjectMaterial::Reflect(engine::TypeBuilder<ObjectMaterial>& t) {
    t.Field("type", &ObjectMaterial::type).Field("groupId", &ObjectMaterial::groupId);
}

// The speed limits are compile-time constants and the sound output is set from code, so data
// chooses only the material and the event connection.
void ObjectSoundSource::Reflect(engine::TypeBuilder<ObjectSoundSource>& t) {
    t.Field("objectMaterial", &ObjectSoundSource::objectMaterial)
        .Method("HandleCollisionEnter", &ObjectSoundSource::HandleCollisionEnter);
}

// The strings repeat the member names letter for letter, dleay included, and data has to use the
// same spelling.
void EffectByCollision::Reflect(engine::TypeBuilder<EffectByCollision>& t) {
    t.Field("ps", &EffectByCollision::ps)
        .Field("count", &EffectByCollision::count)
        .Field("dleay", &EffectByCollision::dleay)
        .Field("minVelocity", &EffectByCollision::minVelocity)
        .Field("isUseCollisionPoint", &EffectByCollision::isUseCollisionPoint)
        .Method("HandleCollisionEnter", &EffectByCollision::HandleCollisionEnter);
}

// Shares the names dleay, minVelocity and HandleCollisionEnter with EffectByCollision, but they
// are separate members: setting them on one component leaves the other alone.
void ScaleByCollision::Reflect(engine::TypeBuilder<ScaleByCollision>& t) {
    t.Field("scaleLayer", &ScaleByCollision::scaleLayer)
        .Field("dleay", &ScaleByCollision::dleay)
        .Field("minVelocity", &ScaleByCollision::minVelocity)
        .Field("minScale", &ScaleByCollision::minScale)
        .Field("maxScale", &ScaleByCollision::maxScale)
        .Field("scaleDuration", &ScaleByCollision::scaleDuration)
        .Field("scaleCurve", &ScaleByCollision::scaleCurve)
        .Method("HandleCollisionEnter", &ScaleByCollision::HandleCollisionEnter);
}

// Covers a narrower set than RegisterPropTypes: Bomb, Cannon, Conductor, Lightning, SeasonObject,
// LatticeModule and the lattice types are not registered by this function.
void RegisterPropsTypes() {
    engine::RegisterEnum<DamageSource::FormulaType>(
        "DamageSource.FormulaType",
        {{"A", DamageSource::FormulaType::A}, {"B", DamageSource::FormulaType::B}});
    // Data may still hold a number without a name here; the sound code then treats it as Common.
    engine::RegisterEnum<ObjectMaterial::Type>("ObjectMaterial.Type",
                                               {
                                                   {"Common", ObjectMaterial::Type::Common},
                                                   {"Metal", ObjectMaterial::Type::Metal},
                                                   {"Toy", ObjectMaterial::Type::Toy},
                                                   {"Clay", ObjectMaterial::Type::Clay},
                                                   {"Soft", ObjectMaterial::Type::Soft},
                                                   {"Lightning", ObjectMaterial::Type::Lightning},
                                                   {"Glass", ObjectMaterial::Type::Glass},
                                                   {"Chicken", ObjectMaterial::Type::Chicken},
                                               });
    // Registered as a value because it lives inside a DamageSource and is not placed on an object
    // by itself.
    engine::RegisterValueType<DamageSource::Attribute>("DamageSource.Attribute");
    engine::RegisterType<DamageSource>("DamageSource");
    engine::RegisterType<HPModule>("HPModule");
    engine::RegisterType<CrushObject>("CrushObject");
    engine::RegisterType<Debris>("Debris");
    engine::RegisterType<LevelBounds>("LevelBounds");
    engine::RegisterType<Rock>("Rock");
    engine::RegisterType<WaterPipe>("WaterPipe");
    engine::RegisterType<Puddle>("Puddle");
    engine::RegisterType<ScatteringObject>("ScatteringObject");
    engine::RegisterType<ToyChicken>("ToyChicken");
    engine::RegisterType<ObjectMaterial>("ObjectMaterial");
    engine::RegisterType<ObjectSoundSource>("ObjectSoundSource");
    engine::RegisterType<EffectByCollision>("EffectByCollision");
    engine::RegisterType<ScaleByCollision>("ScaleByCollision");
}
