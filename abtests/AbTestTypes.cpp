/*
 * Makes the A/B test enumerations, records and components known to the data layer under fixed
 * names. Two enumerations get name tables, built from the same EnumMembers lists that the tests
 * use at run time, so both sides agree on the spelling. The CaseAbTest classes need no such table
 * here, since they give their cases as strings.
 */
#include "abtests/AbTestTypes.h"

#include "abtests/AbTestManager.h"
#include "abtests/CaseAbTest.h"
#include "abtests/LevelTableTest.h"
#include "engine/data/Reflection.h"

namespace {

// Copies the list that EnumMembers returns for E; the E{} argument only selects the overload, and
// its value is not used. For LevelTableTest::Names the first pairs are V1 with 0 and V2_current
// with 1. An enumerator without a row in that list stays unknown to the data layer.
template <class E>
void RegisterNames(std::string name) {
    engine::EnumInfo info;
    info.name = std::move(name);
    for (const Pelkin::HyperCasual::EnumMember<E>& member : EnumMembers(E{}))
        info.members.emplace_back(std::string(member.name), static_cast<int64_t>(member.value));
    engine::TypeRegistry::AddEnum(typeid(E), std::move(info));
}

} // namespace

void RegisterAbTestTypes() {
    engine::RegisterType<Corvane::LevelMasterData>("LevelMasterData");
    RegisterNames<LocalAbTests::Names>("LocalAbTests.Names");
    RegisterNames<LevelTableTest::Names>("LevelTableTest.Names");
    // The two records sit by value inside their component's list, unlike the components registered
    // below.
    engine::RegisterValueType<LocalAbTests::TestUnit>("AbTestManager.TestUnit");
    engine::RegisterValueType<LevelTableTest::Item>("LevelTableTest.Item");
    engine::RegisterType<AbTestManager>("AbTestManager");
    engine::RegisterType<LevelTableTest>("LevelTableTest");
    engine::RegisterType<VibrationTest>("VibrationTest");
    engine::RegisterType<BreakAddForceTest>("BreakAddForceTest");
    engine::RegisterType<BreakEffectTest>("BreakEffectTest");
    engine::RegisterType<CrashObjectTest>("CrashObjectTest");
    engine::RegisterType<CrackEffectTest>("CrackEffectTest");
    engine::RegisterType<SeasonObjectTest>("SeasonObjectTest");
    engine::RegisterType<DragAffectTest>("DragAffectTest");
    engine::RegisterType<GroundAffectTest>("GroundAffectTest");
    engine::RegisterType<GroundColorTest>("GroundColorTest");
    engine::RegisterType<LatticeTest>("LatticeTest");
    engine::RegisterType<SplashCoolDownTest>("SplashCoolDownTest");
    engine::RegisterType<InterstitialTest>("InterstitialTest");
    engine::RegisterType<RagdollHpTest>("RagdollHpTest");
    engine::RegisterType<DownSlashLineTest>("DownSlashLineTest");
    engine::RegisterType<SlashWaitExitTimeTest>("SlashWaitExitTimeTest");
    engine::RegisterType<SoundTest>("SoundTest");
    engine::RegisterType<VoxelMaterialTest>("VoxelMaterialTest");
}
