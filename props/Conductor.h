// An electric node. A powered conductor (a source, or supplied by a powered neighbour) passes power
// to every conductor touching its trigger, draws a bolt to each, and lights its body up.
#pragma once

#include "engine/core/Component.h"
#include "framework/PoPool.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Collider;
class Material;
class MeshRenderer;
class Prefab;
class Transform;
template <class T>
class TypeBuilder;
} // namespace engine

class Lightning;

class Conductor : public engine::Component {
public:
    static constexpr int MAX_LINKS = 64;
    static const std::string POWER_ON_PROPERTY_NAME;

    // Connected to the conductor's trigger relay by the level data.
    void HandleTriggerEnter(engine::Collider* other);
    void HandleTriggerExit(engine::Collider* other);
    void StartPowerGeneration() { isSelfPowerGeneration = true; }
    void StopPowerGeneration() { isSelfPowerGeneration = false; }
    void PowerOn(Conductor* conductor);
    void PowerOff(Conductor* conductor);
    // A bolt of ours reaches it.
    bool CheckConnected(const Conductor* conductor) const;
    // It powers us; power never flows back along a link.
    bool CheckSupplied(const Conductor* conductor) const;
    void HandleConnected(Conductor* supplier);
    void HandleDisconnected(Conductor* supplier);

    bool IsConnected() const { return !lightnings.empty(); }
    bool IsSupplied() const { return !suppliers.empty(); }
    bool IsPowerGeneration() const { return isSelfPowerGeneration; }
    bool IsPowerOn() const { return isSelfPowerGeneration || IsSupplied(); }
    bool IsMaxSuppliers() const { return suppliers.size() >= MAX_LINKS; }
    bool IsAcceptable() const { return !IsMaxSuppliers(); }
    bool IsMaxStayers() const { return stayConductors.size() >= MAX_LINKS; }
    bool IsMaxLightnings() const { return lightnings.size() >= MAX_LINKS; }
    engine::Transform* EntryPoint() const;
    // The bolt this conductor drives to `conductor`, if any.
    Lightning* LightningTo(const Conductor* conductor) const;
    int StayerCount() const { return static_cast<int>(stayConductors.size()); }
    int SupplierCount() const { return static_cast<int>(suppliers.size()); }
    int LightningCount() const { return static_cast<int>(lightnings.size()); }

    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::GameObject> lightningContainer;
    // Its root carries the Lightning.
    std::shared_ptr<engine::Prefab> lightningTemplate;
    bool isSelfPowerGeneration = false;
    // Where bolts attach; the own transform when not set.
    engine::Handle<engine::Transform> entryPoint;

    static void Reflect(engine::TypeBuilder<Conductor>& t);

    Conductor();
    // A copy takes the settings; links and bolts stay with the original.
    Conductor(const Conductor& other);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Handle<Lightning> CreateLightning();
    // Drops every link and stay entry of a neighbour that is going away.
    void Forget(const Conductor* gone);

    // The body's instances, whose power property shows the state.
    std::vector<std::shared_ptr<engine::Material>> materials;
    std::unique_ptr<Corvane::PoPool<engine::Handle<Lightning>>> lightningPool;
    // One entry per entering collider of a conductor inside the trigger.
    std::vector<engine::Handle<Conductor>> stayConductors;
    // Bolts driven by this conductor, by the neighbour they power; a flat map, at most MAX_LINKS.
    std::vector<std::pair<engine::Handle<Conductor>, engine::Handle<Lightning>>> lightnings;
    std::vector<engine::Handle<Conductor>> suppliers;
};
