/*
 * Spreads electric power between touching conductors, one link at a time. Trigger events keep a
 * list of neighbours, and Update turns it into links: with power, neighbours that can take it are
 * given a bolt; without, the bolts are withdrawn. A link is held on both sides, as a bolt entry
 * here and a supplier entry at the neighbour, and the two must change together. Bolts come from a
 * pool that exists from Start until OnDestroy.
 */
#include "props/Conductor.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "props/Lightning.h"

#include <algorithm>

const std::string Conductor::POWER_ON_PROPERTY_NAME = "_FresnelAlpha";

namespace {

// Erases the first match only, so a conductor listed several times keeps its other entries;
// without a match the list stays as it is.
template <class List>
void RemoveOne(List& list, const Conductor* conductor) {
    auto it =
        std::find_if(list.begin(), list.end(), [conductor](const auto& c) { return c.Get() == conductor; });
    if (it != list.end()) list.erase(it);
}

} // namespace

// PowerOn and HandleTriggerEnter stop adding at MAX_LINKS, so with this room reserved a new link
// does not make the three link lists reallocate.
Conductor::Conductor() {
    materials.reserve(4);
    stayConductors.reserve(MAX_LINKS);
    lightnings.reserve(MAX_LINKS);
    suppliers.reserve(MAX_LINKS);
}

// The link lists and the pool are not in the initializer list and so start empty; the copy builds
// its own pool in Start.
Conductor::Conductor(const Conductor& other)
    : engine::Component(other), meshRenderer(other.meshRenderer),
      lightningContainer(other.lightningContainer), lightningTemplate(other.lightningTemplate),
      isSelfPowerGeneration(other.isSelfPowerGeneration), entryPoint(other.entryPoint) {
    materials.reserve(4);
    stayConductors.reserve(MAX_LINKS);
    lightnings.reserve(MAX_LINKS);
    suppliers.reserve(MAX_LINKS);
}

engine::Transform* Conductor::EntryPoint() const {
    engine::Transform* point = entryPoint.Get();
    return point ? point : transform();
}

// Until this has run there is no pool and PowerOn returns without linking. If the search finds
// five conductors, four bolts are prewarmed, as this one is among the five.
void Conductor::Start() {
    if (engine::MeshRenderer* body = meshRenderer.Get()) materials = body->materials();
    lightningPool = std::make_unique<Corvane::PoPool<engine::Handle<Lightning>>>(MAX_LINKS);
    lightningPool->CreateFunction = [this] { return CreateLightning(); };
    lightningPool->OnGet().Add([](engine::Handle<Lightning> bolt) {
        if (bolt) bolt->gameObject()->SetActive(true);
    });
    // Clearing both ends keeps an idle bolt from following a conductor it no longer serves;
    // PowerOn sets them again each time it takes a bolt.
    lightningPool->OnRelease().Add([](engine::Handle<Lightning> bolt) {
        if (!bolt) return;
        bolt->gameObject()->SetActive(false);
        bolt->SetStartPoint(nullptr);
        bolt->SetEndPoint(nullptr);
    });
    // The whole bolt goes, not only its component; a bare line and capsule would stay behind.
    lightningPool->OnDestroy().Add([](engine::Handle<Lightning> bolt) {
        if (bolt) engine::Destroy(bolt->gameObject());
    });
    // One bolt links it to each other conductor at most: those bolts are made now, so powering a
    // link in the running level instantiates nothing.
    if (engine::Scene* scene = gameObject()->GetScene())
        lightningPool->Prewarm(static_cast<int>(scene->FindObjectsOfType<Conductor>(true).size()) - 1);
}

// Returns an empty handle when there is no template, no instance or no Lightning on the instance;
// PowerOn then gives up before it has changed a list.
engine::Handle<Lightning> Conductor::CreateLightning() {
    if (!lightningTemplate || !lightningTemplate->Root()) return {};
    engine::GameObject* container = lightningContainer.Get();
    // Made inactive: a bolt wakes when it is first taken, and one made ahead sits idle meanwhile.
    engine::GameObject* made = engine::InstantiateInactive(lightningTemplate->Root(),
                                                           container ? container->transform() : transform());
    if (!made) return {};
    Lightning* bolt = made->GetComponent<Lightning>();
    if (bolt) bolt->Reserve();
    return engine::Handle<Lightning>(bolt);
}

void Conductor::HandleTriggerEnter(engine::Collider* other) {
    if (!other || IsMaxStayers()) return;
    Conductor* conductor = other->GetComponentInParent<Conductor>();
    // The own body's colliders sit inside the own trigger; a conductor never links to itself.
    if (!conductor || conductor == this) return;
    stayConductors.emplace_back(conductor);
}

void Conductor::HandleTriggerExit(engine::Collider* other) {
    if (!other) return;
    Conductor* conductor = other->GetComponentInParent<Conductor>();
    if (!conductor || conductor == this) return;
    // The link goes before the entry, because Update visits listed neighbours only and would not
    // withdraw the bolt of one that is gone. If a second collider of the neighbour is still
    // inside, its entry lets the next Update link again while there is power.
    PowerOff(conductor);
    RemoveOne(stayConductors, conductor);
}

// Asks for every link again on each frame, which works because PowerOn and PowerOff do nothing
// when the link is already in the wanted state. A neighbour gets its supplier entry at once and
// can pass the power on in its own next Update.
void Conductor::Update() {
    for (size_t i = 0; i < stayConductors.size(); ++i) {
        Conductor* c = stayConductors[i].Get();
        if (!c) continue;
        if (IsPowerOn())
            PowerOn(c);
        else
            PowerOff(c);
    }
    const float power = IsPowerOn() ? 1.0f : 0.0f;
    for (const auto& material : materials)
        if (material && material->HasFloat(POWER_ON_PROPERTY_NAME))
            material->SetFloat(POWER_ON_PROPERTY_NAME, power);
}

bool Conductor::CheckConnected(const Conductor* conductor) const {
    return std::any_of(lightnings.begin(), lightnings.end(),
                       [conductor](const auto& l) { return l.first.Get() == conductor; });
}

bool Conductor::CheckSupplied(const Conductor* conductor) const {
    return std::any_of(suppliers.begin(), suppliers.end(),
                       [conductor](const auto& s) { return s.Get() == conductor; });
}

Lightning* Conductor::LightningTo(const Conductor* conductor) const {
    for (const auto& [target, bolt] : lightnings)
        if (target.Get() == conductor) return bolt.Get();
    return nullptr;
}

// Makes both halves of a link or neither: the limits, the existing links and the bolt are checked
// before either list is touched.
void Conductor::PowerOn(Conductor* conductor) {
    if (!conductor || !IsPowerOn() || IsMaxLightnings() || conductor->IsMaxSuppliers()) return;
    // CheckSupplied keeps two touching conductors from holding each other on. If the first
    // supplies the second, the second does not link back, so the first can still go dark when its
    // own power stops.
    if (CheckConnected(conductor) || CheckSupplied(conductor)) return;
    if (!lightningPool) return;
    engine::Handle<Lightning> bolt = lightningPool->Get();
    if (!bolt) return;
    bolt->SetStartPoint(EntryPoint());
    bolt->SetEndPoint(conductor->EntryPoint());
    lightnings.emplace_back(conductor, bolt);
    conductor->HandleConnected(this);
}

void Conductor::PowerOff(Conductor* conductor) {
    auto it = std::find_if(lightnings.begin(), lightnings.end(),
                           [conductor](const auto& l) { return l.first.Get() == conductor; });
    if (it == lightnings.end()) return;
    engine::Handle<Lightning> bolt = it->second;
    lightnings.erase(it);
    if (lightningPool) lightningPool->Release(bolt);
    if (conductor) conductor->HandleDisconnected(this);
}

void Conductor::HandleConnected(Conductor* supplier) {
    suppliers.emplace_back(supplier);
}

void Conductor::HandleDisconnected(Conductor* supplier) {
    RemoveOne(suppliers, supplier);
}

// Does not call back into the departing conductor: its OnDestroy is looping over its own lists
// while it calls this, and removing an entry there would break that loop.
void Conductor::Forget(const Conductor* gone) {
    for (auto it = lightnings.begin(); it != lightnings.end();) {
        if (it->first.Get() != gone) {
            ++it;
            continue;
        }
        if (lightningPool) lightningPool->Release(it->second);
        it = lightnings.erase(it);
    }
    std::erase_if(stayConductors, [gone](const auto& c) { return c.Get() == gone; });
    std::erase_if(suppliers, [gone](const auto& c) { return c.Get() == gone; });
}

// The order matters: own links are undone while the pool can still take the bolts back, then the
// neighbours are told, and the lists are cleared last because both loops read them.
void Conductor::OnDestroy() {
    // Power off: the neighbours this one drives lose it as a supplier.
    while (!lightnings.empty()) {
        Conductor* target = lightnings.back().first.Get();
        if (target)
            PowerOff(target);
        else
            lightnings.pop_back();
    }
    // Leave the neighbours: no supplier keeps a bolt to it, no one keeps it as a stayer.
    for (const auto& handle : suppliers)
        if (Conductor* supplier = handle.Get()) supplier->Forget(this);
    for (const auto& handle : stayConductors)
        if (Conductor* neighbour = handle.Get()) neighbour->Forget(this);
    materials.clear();
    if (lightningPool) lightningPool->Dispose();
    lightningPool.reset();
    stayConductors.clear();
    lightnings.clear();
    suppliers.clear();
}

void Conductor::Reflect(engine::TypeBuilder<Conductor>& t) {
    t.Field("meshRenderer", &Conductor::meshRenderer)
        .Field("lightningContainer", &Conductor::lightningContainer)
        .Field("lightningTemplate", &Conductor::lightningTemplate)
        .Field("isSelfPowerGeneration", &Conductor::isSelfPowerGeneration)
        .Field("entryPoint", &Conductor::entryPoint)
        .Method("HandleTriggerEnter", &Conductor::HandleTriggerEnter)
        .Method("HandleTriggerExit", &Conductor::HandleTriggerExit)
        .Method("StartPowerGeneration", &Conductor::StartPowerGeneration)
        .Method("StopPowerGeneration", &Conductor::StopPowerGeneration);
}
