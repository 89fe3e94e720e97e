/*
 * Keeps one process-wide set of physics settings and forwards scene queries to the active scene's
 * world. Queries report no hit when there is no such world. The layer masks hold each pair twice,
 * once per layer, so every change must touch both. LoadSettings() builds a complete replacement
 * first and puts it in place only after the whole file has been read.
 */
#include "engine/physics/Physics.h"

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>

namespace engine {
namespace {

// Bit j of masks[i] is set when layers i and j collide. The constructor fills the masks because
// the array has no initial values of its own.
struct Settings {
    std::array<uint32_t, 32> masks;
    Vector3 gravity{0, -9.81f, 0};
    bool queriesHitTriggers = true;
    bool loaded = false;
    Settings() { masks.fill(Physics::ALL_LAYERS); }
};

// Built on the first call, so it is ready even for code that runs during static initialization.
Settings& Current() {
    static Settings settings;
    return settings;
}

PhysicsWorld* ActiveWorld() {
    return PhysicsWorld::Get(Scene::Active());
}

bool ValidLayer(int layer) {
    return layer >= 0 && layer < 32;
}

} // namespace

Vector3 Physics::Gravity() {
    return Current().gravity;
}

// Stored first, so it holds without an active scene too; then the active scene's world, if it has
// one, is told. Worlds of other scenes are not told here.
void Physics::SetGravity(const Vector3& gravity) {
    Current().gravity = gravity;
    if (Scene::Active())
        if (auto* w = Scene::Active()->GetSystem<PhysicsWorld>()) w->SetGravity(gravity);
}

bool Physics::QueriesHitTriggers() {
    return Current().queriesHitTriggers;
}

void Physics::SetQueriesHitTriggers(bool value) {
    Current().queriesHitTriggers = value;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* w = ActiveWorld();
    return w && w->Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* w = ActiveWorld();
    return w && w->SphereCast(origin, radius, direction, hit, maxDistance, layerMask, triggers);
}

int Physics::OverlapSphereNonAlloc(const Vector3& position, float radius, std::span<Collider*> results,
                                   uint32_t layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* w = ActiveWorld();
    return w ? w->OverlapSphere(position, radius, results, layerMask, triggers) : 0;
}

// Returns at most 256 colliders, the size of the buffer. For more, call OverlapSphereNonAlloc with
// a larger span.
std::vector<Collider*> Physics::OverlapSphere(const Vector3& position, float radius, uint32_t layerMask,
                                              QueryTriggerInteraction triggers) {
    std::vector<Collider*> out(256);
    int n = OverlapSphereNonAlloc(position, radius, out, layerMask, triggers);
    out.resize(static_cast<size_t>(n));
    return out;
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    // Checked before any indexing or shifting: the array has 32 entries and a 32-bit shift by 32
    // or more is undefined.
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) {
        Log::Error("IgnoreLayerCollision: layers must be 0 to 31, got " + std::to_string(layer1) + " and " +
                   std::to_string(layer2));
        return;
    }
    auto& masks = Current().masks;
    if (ignore) {
        // Ignoring 6 and 8 clears bit 8 of masks[6] and bit 6 of masks[8], keeping the matrix
        // symmetric.
        masks[layer1] &= ~(1u << layer2);
        masks[layer2] &= ~(1u << layer1);
    } else {
        masks[layer1] |= 1u << layer2;
        masks[layer2] |= 1u << layer1;
    }
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    // A bad layer reads as not ignored, without a log entry.
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) return false;
    return !((Current().masks[layer1] >> layer2) & 1u);
}

uint32_t Physics::GetLayerCollisionMask(int layer) {
    return ValidLayer(layer) ? Current().masks[layer] : 0;
}

bool Physics::SettingsLoaded() {
    return Current().loaded;
}

// Also sets `loaded` back to false, so SettingsLoaded() reports that nothing has been loaded.
void Physics::ResetSettings() {
    Current() = Settings();
    Layers::ResetToDefaults();
}

// {"layers": {"6": "Ground", ...}, "ignoreCollisions": [["A", "B"], ...], "gravity": [x, y, z],
//  "queriesHitTriggers": true}
bool Physics::LoadSettings(const std::string& path) {
    std::string file = path;
    if (file.empty()) {
        std::string dir = Paths::AssetsDir();
        if (dir.empty()) {
            Current().loaded = true;
            return false;
        }
        file = dir + "Settings/Physics.json";
    }
    // Set before the file is opened, so a failed attempt counts as loaded too and is not repeated
    // for every new world.
    Current().loaded = true;
    std::ifstream in(file);
    if (!in) {
        Log::Error("Physics settings: cannot open " + file);
        return false;
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        Log::Error("Physics settings: " + file + ": " + e.what());
        return false;
    }
    // Starts from defaults, not from the current settings: a key absent from the file gets its
    // default value.
    Settings next;
    next.loaded = true;
    // Names, by contrast, start from the current ones, so the file need only list those it
    // changes.
    std::array<std::string, 32> names;
    for (int i = 0; i < 32; ++i) names[i] = Layers::LayerToName(i);
    try {
        if (json.contains("layers")) {
            for (auto& [key, value] : json.at("layers").items()) {
                // Keys are layer numbers as text. One that is not a number makes stoi throw, which
                // the catch below logs like any other error.
                int layer = std::stoi(key);
                if (!ValidLayer(layer)) throw std::runtime_error("layer index out of range: " + key);
                names[layer] = value.get<std::string>();
            }
        }
        // Searches the names just read, so "layers" must be handled first. If two layers share a
        // name, the lower index wins.
        auto find = [&](const std::string& name) {
            for (int i = 0; i < 32; ++i)
                if (names[i] == name) return i;
            throw std::runtime_error("unknown layer \"" + name + "\"");
        };
        if (json.contains("ignoreCollisions")) {
            for (const auto& pair : json.at("ignoreCollisions")) {
                int a = find(pair.at(0).get<std::string>()), b = find(pair.at(1).get<std::string>());
                next.masks[a] &= ~(1u << b);
                next.masks[b] &= ~(1u << a);
            }
        }
        if (json.contains("gravity")) {
            const auto& g = json.at("gravity");
            next.gravity = Vector3(g.at(0).get<float>(), g.at(1).get<float>(), g.at(2).get<float>());
        }
        next.queriesHitTriggers = json.value("queriesHitTriggers", true);
    } catch (const std::exception& e) {
        Log::Error("Physics settings: " + file + ": " + e.what());
        return false;
    }
    // Nothing has been changed up to here apart from `loaded`, so an error above leaves names and
    // settings as they were.
    for (int i = 0; i < 32; ++i) Layers::SetName(i, names[i]);
    Current() = next;
    return true;
}

} // namespace engine
