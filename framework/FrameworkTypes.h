// Registers the framework's components and data assets with the data layer, so that scenes,
// level templates and catalogues can name them. Idempotent; call once at start-up.
#pragma once

namespace Corvane {

void RegisterFrameworkTypes();

} // namespace Corvane
