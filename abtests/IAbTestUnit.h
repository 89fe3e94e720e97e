// The contract of one game A/B test: its test name, its cases and default, and the case it was
// given. AbTestUnitComponent is the component form the scene data configures.
#pragma once

#include "abtests/LocalAbTests.h"
#include "engine/core/Component.h"

#include <string>
#include <vector>

class IAbTestUnit {
public:
    virtual ~IAbTestUnit() = default;
    virtual LocalAbTests::Names Name() const = 0;
    virtual const std::string& DefaultCase() const = 0;
    virtual const std::string& AssignedCase() const = 0;
    virtual const std::vector<std::string>& Cases() const = 0;
    // Takes any value, also one that is not among the cases.
    virtual void Assign(const std::string& value) = 0;
};

class AbTestUnitComponent : public engine::Component, public IAbTestUnit {};
