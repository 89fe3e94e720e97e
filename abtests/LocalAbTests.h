// The game's A/B test registry: registers the configured test units under their test names and
// hands each unit its case from the stored draws.
#pragma once

#include "abtests/AbTestsBase.h"
#include "engine/core/Object.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace engine {
template <class T>
class TypeBuilder;
} // namespace engine

class AbTestUnitComponent;

class LocalAbTests : public Pelkin::HyperCasual::AbTestsBase {
public:
    // Test names; the number is the test's slot in the registry.
    enum class Names {
        LevelTable = 0,
        Vibration = 1,
        UnlockInterstitial = 1001,
        AutoQuality = 1002,
        BreakAddForce = 1004,
        BreakEffect = 1005,
        CrashObject = 1006,
        CrackEffect = 1007,
        SeasonObject = 1008,
        DragAffect = 1009,
        GroundAffect = 1011,
        GroundColor = 1012,
        Lattice = 1013,
        SplashCoolDown = 1014,
        Interstitial = 1015,
        RagdollHp = 1016,
        DownSlashLine = 1017,
        SlashWaitExitTime = 1018,
        Sound = 1019,
        VoxelMaterial = 1020,
    };
    friend std::span<const Pelkin::HyperCasual::EnumMember<Names>> EnumMembers(Names);

    // One configured test, as the scene data gives it.
    struct TestUnit {
        // Label in the scene data; not read.
        std::string Name;
        engine::Handle<AbTestUnitComponent> Unit;

        static void Reflect(engine::TypeBuilder<TestUnit>& t);
    };

    void OnCreateEntries() override;
    void FetchAssigned(const Pelkin::HyperCasual::AbTestValueList& list) override;
    void Set(Names key, std::vector<std::string> values);

    std::vector<TestUnit> Units;
};
