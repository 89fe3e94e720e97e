/*
 * Hands the scene's units to the registry and answers the main system by finding a unit by its
 * type. Init must run before Assign, because Assign walks the units that Init gives to abTests.
 */
#include "abtests/AbTestManager.h"

#include "abtests/CaseAbTest.h"
#include "abtests/LevelTableTest.h"
#include "engine/data/Reflection.h"

void LocalAbTests::TestUnit::Reflect(engine::TypeBuilder<TestUnit>& t) {
    t.Field("Name", &TestUnit::Name).Field("Unit", &TestUnit::Unit);
}

void AbTestManager::Reflect(engine::TypeBuilder<AbTestManager>& t) {
    t.Field("units", &AbTestManager::units);
}

void AbTestManager::Init() {
    abTests.Units = units;
    entries = abTests.CreateEntries();
}

void AbTestManager::Assign(const Pelkin::HyperCasual::AbTestValueList& list) {
    abTests.FetchAssigned(list);
}

bool AbTestManager::TryGetLevelTable(std::shared_ptr<Corvane::LevelMasterData>& data) {
    data.reset();
    LevelTableTest* levelTable = nullptr;
    if (!TryGetTestUnit(levelTable)) return false;
    // May still be null: true only says that the unit exists, not that it has a catalogue.
    data = levelTable->Data();
    return true;
}

bool AbTestManager::TryGetVibrationCase(std::string& assignedCase) {
    assignedCase.clear();
    VibrationTest* vibration = nullptr;
    if (!TryGetTestUnit(vibration)) return false;
    assignedCase = vibration->AssignedCase();
    return true;
}
