/*
 * Calls each module's registration in turn, from data to animation, then installs the particle
 * physics hook, so that a caller need not know which modules have types to register.
 */
#include "engine/app/EngineTypes.h"

#include "engine/anim/AnimTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/data/DataTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/ParticlePhysics.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UITypes.h"

namespace engine {

void RegisterEngineTypes() {
    RegisterDataTypes();
    RegisterPhysicsTypes();
    RegisterRenderTypes();
    RegisterUITypes();
    RegisterAudioTypes();
    RegisterAnimTypes();
    InstallParticlePhysics();
}

} // namespace engine
