// What the main system reads from the A/B test manager at start-up: the level-table test's
// catalogue and the vibration test's case. The A/B test manager implements it, so the framework
// does not depend on the experiments.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace engine {
class Component;
}

namespace Corvane {

class LevelMasterData;

class IAbTestChoices {
public:
    virtual ~IAbTestChoices() = default;
    // False when no level-table unit is configured; `data` may still be null when it has no catalogue.
    virtual bool TryGetLevelTable(std::shared_ptr<LevelMasterData>& data) = 0;
    // False when no vibration unit is configured.
    virtual bool TryGetVibrationCase(std::string& assignedCase) = 0;
    // The configured test units in list order, for MainSystem::TryGetTestUnit.
    virtual size_t TestUnitCount() const = 0;
    virtual engine::Component* TestUnitAt(size_t index) const = 0;
};

} // namespace Corvane
