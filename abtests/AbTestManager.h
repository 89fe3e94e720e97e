// Holds the A/B test units configured in the scene: builds the registry's active entries for the
// system service, hands the stored draws to the units, and answers the main system's questions.
#pragma once

#include "abtests/IAbTestUnit.h"
#include "abtests/LocalAbTests.h"
#include "engine/core/Component.h"
#include "framework/AbTestChoices.h"

#include <memory>
#include <string>
#include <vector>

class AbTestManager : public engine::Component, public Corvane::IAbTestChoices {
public:
    using TestUnit = LocalAbTests::TestUnit;

    // Registers the units and builds Entries.
    void Init();
    // Gives every unit its stored case, or its default.
    void Assign(const Pelkin::HyperCasual::AbTestValueList& list);
    // The first unit in list order that is a T.
    template <class T>
    bool TryGetTestUnit(T*& unit) const {
        unit = nullptr;
        for (const TestUnit& testUnit : units)
            if ((unit = dynamic_cast<T*>(testUnit.Unit.Get()))) return true;
        return false;
    }
    // The active entries built by Init, one position per slot.
    const Pelkin::HyperCasual::AbTestEntries& Entries() const { return entries; }

    bool TryGetLevelTable(std::shared_ptr<Corvane::LevelMasterData>& data) override;
    bool TryGetVibrationCase(std::string& assignedCase) override;
    size_t TestUnitCount() const override { return units.size(); }
    engine::Component* TestUnitAt(size_t index) const override { return units[index].Unit.Get(); }

    std::vector<TestUnit> units;

    static void Reflect(engine::TypeBuilder<AbTestManager>& t);

private:
    LocalAbTests abTests;
    Pelkin::HyperCasual::AbTestEntries entries;
};
