// Starts the A/B test manager at set-up until the system service stores and assigns draws:
// builds the registry and assigns no stored values, so every test plays its default case.
#pragma once

#include "engine/core/Component.h"
#include "framework/SystemInterfaces.h"

namespace engine {
template <class T>
class TypeBuilder;
}

class AbTestManager;

class LocalAbTestSetup : public engine::Component, public Corvane::ISystemSetup {
public:
    static void Reflect(engine::TypeBuilder<LocalAbTestSetup>& t);

    void HandleSetup() override;

    engine::Handle<AbTestManager> manager;

    void RemapReferences(const engine::ObjectRemap& remap) override;
};
