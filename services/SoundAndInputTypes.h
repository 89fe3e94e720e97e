// Registers the sound manager, sound player and full-screen input types with the data layer, so
// scenes can carry them and set their fields.
#pragma once

namespace Pelkin {

void RegisterSoundAndInputTypes();

} // namespace Pelkin
