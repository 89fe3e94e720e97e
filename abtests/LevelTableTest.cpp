/*
 * Chooses a level catalogue by matching the drawn case, a string, against the enumerator names of
 * the configured items. Assign does the search once and keeps the result, which Data then returns.
 */
#include "abtests/LevelTableTest.h"

#include "engine/core/Log.h"
#include "engine/data/Reflection.h"

#include <array>

using Pelkin::HyperCasual::EnumMember;
using Pelkin::HyperCasual::EnumName;

namespace {

using N = LevelTableTest::Names;
// A new enumerator needs a row here and a higher count. Without a row EnumName returns empty text,
// and an item with that name can't be matched to its case.
constexpr std::array<EnumMember<N>, 27> NAMES{{
    {"V1", N::V1},
    {"V2_current", N::V2_current},
    {"V2_rock", N::V2_rock},
    {"V2_flying", N::V2_flying},
    {"V3", N::V3},
    {"V3_rock", N::V3_rock},
    {"V4", N::V4},
    {"V4_hammer", N::V4_hammer},
    {"V5", N::V5},
    {"V5_intr", N::V5_intr},
    {"V6_chicken", N::V6_chicken},
    {"V6_pipe", N::V6_pipe},
    {"V7_01", N::V7_01},
    {"V7_02", N::V7_02},
    {"V7_03", N::V7_03},
    {"V8", N::V8},
    {"V8_05_old", N::V8_05_old},
    {"V8_05_new", N::V8_05_new},
    {"V8_existing_new", N::V8_existing_new},
    {"V9", N::V9},
    {"V10", N::V10},
    {"V11", N::V11},
    {"V12", N::V12},
    {"V13_1", N::V13_1},
    {"V13_2", N::V13_2},
    {"V14_1", N::V14_1},
    {"V14_2", N::V14_2},
}};

} // namespace

std::span<const EnumMember<LevelTableTest::Names>> EnumMembers(LevelTableTest::Names) {
    return NAMES;
}

void LevelTableTest::Item::Reflect(engine::TypeBuilder<Item>& t) {
    t.Field("Name", &Item::Name).Field("Data", &Item::Data);
}

void LevelTableTest::Reflect(engine::TypeBuilder<LevelTableTest>& t) {
    t.Field("items", &LevelTableTest::items);
}

void LevelTableTest::Assign(const std::string& value) {
    // Keeps the drawn name even when the catalogue comes from the default, so AssignedCase and
    // Data can belong to different cases.
    assignedCase = value;
    data = PickDataOrDefault(value);
}

std::shared_ptr<Corvane::LevelMasterData> LevelTableTest::PickDataOrDefault(const std::string& value) const {
    // 1. The drawn case's catalogue.
    for (const Item& item : items) {
        if (EnumName(item.Name) != value) continue;
        if (item.Data) return item.Data;
        // The first item of that name decides: if it has no catalogue, the default is used and
        // later items of the same name are not tried.
        break;
    }
    // 2. The default's.
    engine::Log::Warning("[LevelTableTest] Not found data for " + value);
    for (const Item& item : items)
        if (EnumName(item.Name) == DEFAULT_CASE) return item.Data;
    return nullptr;
}
