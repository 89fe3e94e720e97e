/*
 * Registers Lattice under the name that type lookups use.
 */
#include "engine/lattice/LatticeTypes.h"

#include "engine/data/Reflection.h"
#include "engine/lattice/Lattice.h"

namespace engine {

void RegisterLatticeTypes() {
    RegisterType<Lattice>("Lattice");
}

} // namespace engine
