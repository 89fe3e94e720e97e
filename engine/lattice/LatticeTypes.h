/*
 * Declares the call that registers the lattice component for reflection.
 */
#pragma once

namespace engine {
void RegisterLatticeTypes();
}
