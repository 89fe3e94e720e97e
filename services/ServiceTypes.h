// Registers the sound manager, sound player, vibration and full-screen input types with the data
// layer, so scenes can carry them and set their fields.
#pragma once

namespace Pelkin {

void RegisterServiceTypes();

} // namespace Pelkin
