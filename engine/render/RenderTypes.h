// Names the camera, light, mesh filter and mesh renderer types and their enums for data files,
// and registers the resource loaders for material files and mesh files (docs/data-format.md).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Material;
class Mesh;
struct LoadError;

// Idempotent; call once at start-up, before level data is read. Particle systems and line
// renderers register themselves with their own RegisterTypes.
void RegisterRenderTypes();

// Build an asset from a parsed material or mesh file; null with the problems in `errors` (each
// naming `displayName` and a JSON pointer). The resource loaders use these.
std::shared_ptr<Material> ReadMaterial(const nlohmann::json& document, const std::string& displayName,
                                       std::vector<LoadError>& errors);
std::shared_ptr<Mesh> ReadMesh(const nlohmann::json& document, const std::string& displayName,
                               std::vector<LoadError>& errors);

} // namespace engine
