/*
 * Starts the configured manager, or one found through GetComponentInChildren when none is set,
 * with an empty set of draws; with no manager at all it logs an error and does nothing.
 */
#include "abtests/LocalAbTestSetup.h"

#include "abtests/AbTestManager.h"
#include "abtests/AbTestValueList.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Reflection.h"

void LocalAbTestSetup::Reflect(engine::TypeBuilder<LocalAbTestSetup>& t) {
    t.Field("manager", &LocalAbTestSetup::manager);
}

void LocalAbTestSetup::RemapReferences(const engine::ObjectRemap& remap) {
    remap.Remap(manager);
}

void LocalAbTestSetup::HandleSetup() {
    AbTestManager* target = manager ? manager.Get() : GetComponentInChildren<AbTestManager>(true);
    if (!target) {
        engine::Log::Error("LocalAbTestSetup on " + Name() + ": no AbTestManager to start");
        return;
    }
    // Comes before Assign, which needs the units and entries that Init sets up.
    target->Init();
    // No stored draws yet: every test keeps its default case.
    target->Assign(Pelkin::HyperCasual::AbTestValueList(nullptr));
}
