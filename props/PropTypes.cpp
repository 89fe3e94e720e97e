/*
 * Registers the props with the reflection layer: first the enums, then the damage attribute
 * record, the components and finally the lattice types. The strings are the names that level data
 * uses, and they stand apart from the C++ names. A new prop needs its header included here and a
 * registration call below.
 */
#include "props/PropTypes.h"

#include "engine/anim/Animation.h"
#include "engine/data/Reflection.h"
#include "engine/lattice/LatticeTypes.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "props/Bomb.h"
#include "props/Cannon.h"
#include "props/Conductor.h"
#include "props/CrushObject.h"
#include "props/Debris.h"
#include "props/EffectByCollision.h"
#include "props/HPModule.h"
#include "props/LatticeModule.h"
#include "props/LevelBounds.h"
#include "props/Lightning.h"
#include "props/ObjectMaterial.h"
#include "props/ObjectSoundSource.h"
#include "props/Puddle.h"
#include "props/Rock.h"
#include "props/ScaleByCollision.h"
#include "props/ScatteringObject.h"
#include "props/SeasonObject.h"
#include "props/ToyChicken.h"
#include "props/WaterPipe.h"

// Level data can name these types only once this has run, so it belongs before the loading of any
// level that uses them.
void RegisterPropTypes() {
    engine::RegisterEnum<DamageSource::FormulaType>(
        "DamageSource.FormulaType",
        {{"A", DamageSource::FormulaType::A}, {"B", DamageSource::FormulaType::B}});
    // Lists every name of the enum. A material added there needs an entry here too before data can
    // refer to it by name.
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
    // The owner's name is part of the enum's data name, which keeps a general word such as Mode
    // apart from the modes of other types.
    engine::RegisterEnum<SeasonObject::Mode>("SeasonObject.Mode",
                                             {{"Loop", SeasonObject::Mode::Loop},
                                              {"Sequential", SeasonObject::Mode::Sequential},
                                              {"Random", SeasonObject::Mode::Random}});
    // The data name differs from the C++ one: Corvane::TemplateList is known to data under
    // ResourceManager. Renaming the C++ enum leaves the data valid, while changing this string
    // does not.
    engine::RegisterEnum<Corvane::TemplateList>(
        "ResourceManager.TemplateList",
        {{"TemplatesBombLocal", Corvane::TemplateList::TemplatesBombLocal},
         {"TemplatesCannonLocal", Corvane::TemplateList::TemplatesCannonLocal},
         {"TemplatesConductorBallLocal", Corvane::TemplateList::TemplatesConductorBallLocal},
         {"TemplatesPuddleLocal", Corvane::TemplateList::TemplatesPuddleLocal},
         {"TemplatesSuperBallLocal", Corvane::TemplateList::TemplatesSuperBallLocal}});
    // A record nested in DamageSource and not a component of its own, hence the value
    // registration.
    engine::RegisterValueType<DamageSource::Attribute>("DamageSource.Attribute");
    // From here on each call ties a component class to its data name. The fields and methods
    // behind that name are listed in the class's own Reflect function.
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
    engine::RegisterType<Bomb>("Bomb");
    engine::RegisterType<Cannon>("Cannon");
    engine::RegisterType<Conductor>("Conductor");
    // This is the bolt component; the Lightning entry in ObjectMaterial.Type above is an impact
    // material.
    engine::RegisterType<Lightning>("Lightning");
    engine::RegisterType<SeasonObject>("SeasonObject");
    engine::RegisterType<LatticeModule>("LatticeModule");
    // The dented props' lattices are read with the props that bend them.
    engine::RegisterLatticeTypes();
}
