// Object templates (prefabs and level templates) read from JSON. A template lives in the dormant
// template scene and is copied into the running scene with engine::Instantiate.
#pragma once

#include "engine/core/Object.h"
#include "engine/data/Asset.h"
#include "engine/data/TypeInfo.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class GameObject;
class Scene;
class Transform;

class Prefab : public Asset {
public:
    explicit Prefab(GameObject* root);
    ~Prefab() override;
    Prefab(const Prefab&) = delete;
    Prefab& operator=(const Prefab&) = delete;

    // The template's root object; never active. Copy it with engine::Instantiate.
    GameObject* Root() const { return root_.Get(); }
    // Copies the template into the active scene (under `parent` if given).
    GameObject* Instantiate(Transform* parent = nullptr) const;
    // Objects in the template, the root included, and its levels (1 for a lone root): what an
    // instance adds to a load.
    size_t ObjectCount() const { return objectCount_; }
    int Height() const { return height_; }

private:
    Handle<GameObject> root_;
    size_t objectCount_ = 0;
    int height_ = 0;
};

// Reads a prefab document into `scene` (the template scene when null). Returns the root, or null
// with every problem in `context.errors` and nothing left behind in the scene. Objects nest at most
// 64 levels and one read creates at most 50000 objects, the prefab files it instances included.
GameObject* ReadPrefab(const Json& document, ReadContext& context, Scene* scene = nullptr);
// Parses and reads a prefab from text; `displayName` names it in messages.
GameObject* ReadPrefabText(std::string_view text, const std::string& displayName,
                           std::vector<LoadError>& errors, Scene* scene = nullptr);
// The document for an object tree: flattened (nested instances are written out in full), references
// as paths from `root`.
Json WritePrefab(const GameObject& root);

// Reads a data asset document: {"kind": "data", "type": "Name", "fields": {...}}.
std::shared_ptr<DataAsset> ReadDataAsset(const Json& document, ReadContext& context);
std::shared_ptr<DataAsset> ReadDataAssetText(std::string_view text, const std::string& displayName,
                                             std::vector<LoadError>& errors);
Json WriteDataAsset(const DataAsset& asset);

// Parses JSON text, reporting a syntax error with its position; null on failure.
bool ParseJson(std::string_view text, Json& out, ReadContext& context);

} // namespace engine
