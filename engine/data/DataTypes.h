// Registration for the data layer: the built-in asset loaders (prefabs, text, bytes, data assets)
// and the Component hooks for reference remapping and type names. Idempotent.
#pragma once

namespace engine {

void RegisterDataTypes();

} // namespace engine
