/*
 * Links the scene's units to the registry by test name. OnCreateEntries registers each unit's
 * cases, with the enumerator's number as the slot; FetchAssigned finds the entry again by name and
 * gives the unit its stored case. Entries must be created first: without one, a unit gets its
 * default.
 */
#include "abtests/LocalAbTests.h"

#include "abtests/IAbTestUnit.h"
#include "engine/core/Log.h"
#include "framework/Utils.h"

using Pelkin::HyperCasual::EnumMember;
using Pelkin::HyperCasual::EnumName;

namespace {

constexpr const char* TAG = "LocalAbTests";

using N = LocalAbTests::Names;
// These texts are also the prefixes of stored draws, so after renaming a row, draws stored under
// the old name no longer match.
constexpr std::array<EnumMember<N>, 20> NAMES{{
    {"LevelTable", N::LevelTable},
    {"Vibration", N::Vibration},
    {"UnlockInterstitial", N::UnlockInterstitial},
    {"AutoQuality", N::AutoQuality},
    {"BreakAddForce", N::BreakAddForce},
    {"BreakEffect", N::BreakEffect},
    {"CrashObject", N::CrashObject},
    {"CrackEffect", N::CrackEffect},
    {"SeasonObject", N::SeasonObject},
    {"DragAffect", N::DragAffect},
    {"GroundAffect", N::GroundAffect},
    {"GroundColor", N::GroundColor},
    {"Lattice", N::Lattice},
    {"SplashCoolDown", N::SplashCoolDown},
    {"Interstitial", N::Interstitial},
    {"RagdollHp", N::RagdollHp},
    {"DownSlashLine", N::DownSlashLine},
    {"SlashWaitExitTime", N::SlashWaitExitTime},
    {"Sound", N::Sound},
    {"VoxelMaterial", N::VoxelMaterial},
}};

} // namespace

std::span<const EnumMember<LocalAbTests::Names>> EnumMembers(LocalAbTests::Names) {
    return NAMES;
}

void LocalAbTests::OnCreateEntries() {
    for (size_t i = 0; i < Units.size(); ++i) {
        const IAbTestUnit* unit = Units[i].Unit.Get();
        if (!unit) {
            engine::Log::Error(Corvane::Utils::LogText(TAG, "unit " + std::to_string(i) + " has no test."));
            // Skipping shifts no other test, since slots come from the enumerator and not from the
            // list position.
            continue;
        }
        Set(unit->Name(), unit->Cases());
    }
}

void LocalAbTests::FetchAssigned(const Pelkin::HyperCasual::AbTestValueList& list) {
    std::string message = "AB Test Assigned:";
    for (const TestUnit& testUnit : Units) {
        IAbTestUnit* unit = testUnit.Unit.Get();
        if (!unit) continue;
        const std::string_view name = EnumName(unit->Name());
        const Pelkin::HyperCasual::AbTestEntry* entry = FindEntry(name);
        // A null entry gives the unit's own default. Two units with the same name share the one
        // registered entry, and so the same draw.
        unit->Assign(list.GetTestGroupStringValue(entry, unit->DefaultCase()));
        message += "\n";
        message += name;
        message += ": " + unit->AssignedCase();
    }
    engine::Log::Info(Corvane::Utils::LogText(TAG, message));
}

void LocalAbTests::Set(Names key, std::vector<std::string> values) {
    // The qualifier is needed because this Set hides the base's template. The base parses the name
    // back into the number; a key without a row in NAMES arrives as empty text, which is logged
    // and registers nothing.
    AbTestsBase::Set<Names>(std::string(EnumName(key)), std::move(values));
}
