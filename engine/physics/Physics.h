// Scene queries and world settings on the active scene's physics world, and the layer
// collision matrix loaded from assets/Settings/Physics.json.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/physics/PhysicsTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Physics {
public:
    static constexpr uint32_t ALL_LAYERS = 0xffffffffu;
    static constexpr int IGNORE_RAYCAST_LAYER = 2;
    static constexpr uint32_t DEFAULT_RAYCAST_LAYERS = ~(1u << IGNORE_RAYCAST_LAYER);

    // Also the gravity of worlds created later.
    static Vector3 Gravity();
    static void SetGravity(const Vector3& gravity);
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool value);

    // The first collider along the ray within maxDistance.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = HUGE_VALF, uint32_t layerMask = DEFAULT_RAYCAST_LAYERS,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = HUGE_VALF,
                        uint32_t layerMask = DEFAULT_RAYCAST_LAYERS,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The first collider the moving sphere touches; colliders it starts inside are not hit.
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = HUGE_VALF, uint32_t layerMask = DEFAULT_RAYCAST_LAYERS,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Writes at most results.size() colliders touching the sphere; returns how many it wrote.
    static int OverlapSphereNonAlloc(const Vector3& position, float radius, std::span<Collider*> results,
                                     uint32_t layerMask = ALL_LAYERS,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*>
    OverlapSphere(const Vector3& position, float radius, uint32_t layerMask = ALL_LAYERS,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // The layer collision matrix (symmetric).
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Bit mask of the layers that `layer` collides with.
    static uint32_t GetLayerCollisionMask(int layer);

    // Reads layer names (into Layers) and the matrix; the first world loads
    // Paths::AssetsDir() + "Settings/Physics.json" when nothing was loaded yet. An empty path
    // means that file. On error logs, keeps the current settings and returns false.
    static bool LoadSettings(const std::string& path = "");
    static bool SettingsLoaded();
    // Back to built-in names, every layer colliding with every other, default gravity.
    static void ResetSettings();
};

} // namespace engine
