/*
 * Tests how A/B test draws travel from a stored list of strings to the test units. The manager
 * tests build units by hand, call Init to get the entries, then feed Assign a list shaped like the
 * stored one and read each unit's case. Further tests check the level table's fallback and the
 * table of case tests without a manager, and the last ones read the same setup from prefab text.
 * Init must come before Assign, as it builds the entries through which the stored strings are
 * matched.
 */
#include "abtests/AbTestManager.h"

#include "abtests/AbTestTypes.h"
#include "abtests/CaseAbTest.h"
#include "abtests/LevelTableTest.h"
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "framework/MainSystem.h"
#include "framework/Singleton.h"

#include <gtest/gtest.h>

#include <functional>

using Pelkin::HyperCasual::AbTestEntries;
using Pelkin::HyperCasual::AbTestEntry;
using Pelkin::HyperCasual::AbTestValueList;

namespace {

// Tests compare catalogues by pointer; the level name just makes them differ in content too.
std::shared_ptr<Corvane::LevelMasterData> Catalogue(const std::string& firstLevel) {
    auto data = std::make_shared<Corvane::LevelMasterData>();
    data->leveList = {firstLevel};
    return data;
}

// What the system service does on a first launch: pad up to each entry's index, then store its draw.
std::shared_ptr<std::vector<std::string>>
StoreDraws(const AbTestEntries& entries, const std::function<std::string(const AbTestEntry&)>& draw) {
    // Null entries and entries without values are skipped, and the next real one pads over their
    // slots. With entry 0 null and Vibration at index 1 the result is "" followed by
    // "Vibration_UI_off".
    auto stored = std::make_shared<std::vector<std::string>>();
    for (const auto& entry : entries) {
        if (!entry || entry->Values().empty()) continue;
        while (static_cast<int>(stored->size()) < entry->Index()) stored->push_back("");
        stored->push_back(entry->Prefix() + "_" + draw(*entry));
    }
    return stored;
}

// Gives each test a fresh manager without units, so a test lists exactly the units it needs and in
// the order it needs.
class AbTestManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        managerObject = engine::GameObject::Create("AbTestManager");
        manager = managerObject->AddComponent<AbTestManager>();
    }

    template <class T>
    T* AddUnit(const std::string& label) {
        // The unit sits on a child object of the manager and is listed by hand, as scene data
        // would do it. The label is free text: the entry's prefix comes from the test itself.
        T* unit = engine::GameObject::Create(label, managerObject->transform())->AddComponent<T>();
        manager->units.push_back({label, unit});
        return unit;
    }

    // Three cases with three different catalogues, so the catalogue a unit ends up with tells
    // which case was applied.
    LevelTableTest* AddLevelTable() {
        LevelTableTest* levelTable = AddUnit<LevelTableTest>("LevelTable");
        levelTable->items = {{LevelTableTest::Names::V13_1, v13},
                             {LevelTableTest::Names::V14_1, v14_1},
                             {LevelTableTest::Names::V14_2, v14_2}};
        return levelTable;
    }

    engine::Scene scene;
    engine::GameObject* managerObject = nullptr;
    AbTestManager* manager = nullptr;
    std::shared_ptr<Corvane::LevelMasterData> v13 = Catalogue("V13_1/L1");
    std::shared_ptr<Corvane::LevelMasterData> v14_1 = Catalogue("V14_1/L1");
    std::shared_ptr<Corvane::LevelMasterData> v14_2 = Catalogue("V14_2/L1");
};

// Follows a first launch through: the entries Init offers, the list stored from them, and the
// cases Assign hands out.
TEST_F(AbTestManagerTest, FirstLaunch_DrawsLandAtTheirIndicesAndReachTheUnits) {
    LevelTableTest* levelTable = AddLevelTable();
    VibrationTest* vibration = AddUnit<VibrationTest>("Vibration");

    manager->Init();
    const AbTestEntries& entries = manager->Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Stops the test here if an entry is null, because the lines below dereference both.
    ASSERT_TRUE(entries[0] && entries[1]);
    EXPECT_EQ(entries[0]->Prefix(), "LevelTable");
    EXPECT_EQ(entries[0]->Values(), (std::vector<std::string>{"V13_1", "V14_1", "V14_2"}));
    EXPECT_EQ(entries[1]->Prefix(), "Vibration");
    EXPECT_EQ(entries[1]->Values(), (std::vector<std::string>{"UI_off", "UI_on"}));

    // Takes the first value of each entry. V13_1 and UI_off are both not the defaults, so finding
    // them in the units proves the draw arrived.
    auto stored = StoreDraws(entries, [](const AbTestEntry& e) { return e.Values().front(); });
    EXPECT_EQ(*stored, (std::vector<std::string>{"LevelTable_V13_1", "Vibration_UI_off"}));

    // Capture starts after Init, so the single expected message is the one from Assign.
    engine::LogCapture log;
    manager->Assign(AbTestValueList(stored));
    EXPECT_EQ(levelTable->AssignedCase(), "V13_1");
    EXPECT_EQ(levelTable->Data(), v13);
    EXPECT_EQ(vibration->AssignedCase(), "UI_off");
    EXPECT_FALSE(vibration->IsNew());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].type, engine::LogType::Info);
    EXPECT_EQ(log.messages[0].text,
              "[<color=cyan>LocalAbTests</color>] AB Test Assigned:\nLevelTable: V13_1\nVibration: UI_off");
}

// Runs one manager through several stored lists. A draw counts only when it stands in its test's
// slot and carries that test's prefix; otherwise the unit gets its default, V14_1 or UI_on.
TEST_F(AbTestManagerTest, Assign_StoredListDecidesEachUnitsCase) {
    struct Case {
        const char* label;
        // Null for no stored list at all.
        std::shared_ptr<std::vector<std::string>> stored;
        const char* levelCase;
        const char* vibrationCase;
    };
    using List = std::vector<std::string>;
    // In the swapped case both strings are valid draws but stand in each other's slot, so neither
    // is used. In the reused slot only the level table falls back, and Vibration keeps its own
    // draw.
    const std::vector<Case> cases = {
        {"both drawn", std::make_shared<List>(List{"LevelTable_V14_2", "Vibration_UI_off"}), "V14_2",
         "UI_off"},
        {"no list", nullptr, "V14_1", "UI_on"},
        {"empty list", std::make_shared<List>(), "V14_1", "UI_on"},
        {"slot reused by another test", std::make_shared<List>(List{"OldTest_A", "Vibration_UI_off"}),
         "V14_1", "UI_off"},
        {"empty stored strings", std::make_shared<List>(List{"", ""}), "V14_1", "UI_on"},
        {"draws swapped between slots", std::make_shared<List>(List{"Vibration_UI_off", "LevelTable_V13_1"}),
         "V14_1", "UI_on"},
    };
    LevelTableTest* levelTable = AddLevelTable();
    VibrationTest* vibration = AddUnit<VibrationTest>("Vibration");
    manager->Init();
    // The units are not rebuilt between cases. "no list" follows "both drawn", so it also shows
    // that Assign puts the default back instead of leaving V14_2 in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        manager->Assign(AbTestValueList(c.stored));
        EXPECT_EQ(levelTable->AssignedCase(), c.levelCase);
        EXPECT_EQ(vibration->AssignedCase(), c.vibrationCase);
        // Wrapped in a string to compare the text; two char pointers would compare addresses.
        EXPECT_EQ(vibration->IsNew(), std::string(c.vibrationCase) == "UI_on");
    }
}

// Level table and vibration register normally in the first-launch test, so it is the added sound
// test that trips the limit. The effect is not confined to it: no entry is left for the other two
// either.
TEST_F(AbTestManagerTest, TestAtIndexOver100_NoTestIsActiveAndAllKeepDefaults) {
    LevelTableTest* levelTable = AddLevelTable();
    VibrationTest* vibration = AddUnit<VibrationTest>("Vibration");
    SoundTest* sound = AddUnit<SoundTest>("Sound");

    engine::LogCapture log;
    manager->Init();
    EXPECT_TRUE(manager->Entries().empty());
    EXPECT_TRUE(log.Has(engine::LogType::Exception, "AB Test index over 100. BUG!"));

    // No entries means nothing to store, and Assign with that empty list gives each unit its
    // default.
    auto stored = StoreDraws(manager->Entries(), [](const AbTestEntry& e) { return e.Values().front(); });
    EXPECT_TRUE(stored->empty());
    manager->Assign(AbTestValueList(stored));
    EXPECT_EQ(levelTable->AssignedCase(), "V14_1");
    EXPECT_EQ(levelTable->Data(), v14_1);
    EXPECT_EQ(vibration->AssignedCase(), "UI_on");
    EXPECT_EQ(sound->AssignedCase(), "SmallVibration");
    // The sound test's default is also its new case, so it reports new without having been drawn.
    EXPECT_TRUE(sound->IsNew());
}

// Two units share the test name Vibration although their labels differ. One exception is logged,
// one entry remains, and both units take their case from it.
TEST_F(AbTestManagerTest, TestNamedTwice_ReportedAndBothUnitsReadTheOneDraw) {
    VibrationTest* first = AddUnit<VibrationTest>("Vibration");
    VibrationTest* second = AddUnit<VibrationTest>("Vibration again");
    engine::LogCapture log;
    manager->Init();
    EXPECT_EQ(log.Count(engine::LogType::Exception, "Vibration"), 1);
    ASSERT_EQ(manager->Entries().size(), 2u);
    // Slot 0 belongs to the level table, which is not listed here, so it stays null and Vibration
    // keeps index 1.
    EXPECT_FALSE(manager->Entries()[0]);

    // The leading empty string fills slot 0; without it the draw would stand in the wrong slot and
    // be ignored.
    manager->Assign(AbTestValueList(
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"", "Vibration_UI_off"})));
    EXPECT_EQ(first->AssignedCase(), "UI_off");
    EXPECT_EQ(second->AssignedCase(), "UI_off");
}

// A null unit must not stop the units after it from being registered, assigned and found.
TEST_F(AbTestManagerTest, UnitWithoutTest_IsReportedAndSkipped) {
    manager->units.push_back({"Missing", nullptr});
    VibrationTest* vibration = AddUnit<VibrationTest>("Vibration");
    engine::LogCapture log;
    manager->Init();
    EXPECT_TRUE(log.Has(engine::LogType::Error, "unit 0 has no test."));
    // The size comes from Vibration's index 1, not from counting the units.
    ASSERT_EQ(manager->Entries().size(), 2u);
    EXPECT_EQ(manager->Entries()[1]->Prefix(), "Vibration");
    manager->Assign(AbTestValueList());
    EXPECT_EQ(vibration->AssignedCase(), "UI_on");
    // Asking for the base interface would match the first unit of any kind, so this shows that the
    // null one is passed over.
    IAbTestUnit* unit = nullptr;
    EXPECT_TRUE(manager->TryGetTestUnit(unit));
    EXPECT_EQ(unit, vibration);
}

// Covers the lookup order: the first item with the drawn name, then the default V14_1, then no
// catalogue at all.
TEST(LevelTableTestTest, Assign_PicksTheCasesCatalogueOrTheDefaults) {
    auto a = Catalogue("a");
    auto b = Catalogue("b");
    auto c = Catalogue("c");
    using N = LevelTableTest::Names;
    struct Case {
        const char* label;
        std::vector<LevelTableTest::Item> items;
        const char* value;
        std::shared_ptr<Corvane::LevelMasterData> expected;
        // Whether the drawn case had no usable catalogue, which is warned about even when the
        // default fills in.
        bool warns;
    };
    // Once a name matches, later items with the same name are not tried: a first V13_1 without a
    // catalogue leads to the default, b, not to a. With just V13_2 listed and V14_2 drawn, neither
    // the drawn case nor the default is there, so the result is null.
    const std::vector<Case> cases = {
        {"drawn case present", {{N::V13_1, a}, {N::V14_1, b}}, "V13_1", a, false},
        {"drawn case missing", {{N::V14_1, b}}, "V13_1", b, true},
        {"drawn case without catalogue", {{N::V13_1, nullptr}, {N::V14_1, b}}, "V13_1", b, true},
        {"only the first matching item counts",
         {{N::V13_1, nullptr}, {N::V13_1, a}, {N::V14_1, b}},
         "V13_1",
         b,
         true},
        {"default missing too", {{N::V13_2, c}}, "V14_2", nullptr, true},
        {"first matching item wins", {{N::V14_2, c}, {N::V14_2, a}}, "V14_2", c, false},
        {"value outside the cases", {{N::V14_1, b}}, "Bogus", b, true},
        {"no items", {}, "V14_1", nullptr, true},
    };
    // Inside the loop c is the case and hides the catalogue c above.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LevelTableTest test;
        test.items = c.items;
        engine::LogCapture log;
        test.Assign(c.value);
        // The assigned case stays the drawn value even when the data came from the default.
        EXPECT_EQ(test.AssignedCase(), c.value);
        EXPECT_EQ(test.Data(), c.expected);
        // The message names the drawn value, not the default that replaced it.
        EXPECT_EQ(log.Count(engine::LogType::Warning,
                            std::string("[LevelTableTest] Not found data for ") + c.value),
                  c.warns ? 1 : 0);
    }
}

// Pins down the strings that stored draws are matched against. Renaming a test or a case would
// make draws already stored on a device fall back to the default, so a change to this table needs
// care.
TEST(CaseAbTestTest, EachTestHasItsNameCasesDefaultAndNewCase) {
    struct Case {
        std::function<std::unique_ptr<CaseAbTest>()> make;
        const char* name;
        std::vector<std::string> cases;
        const char* defaultCase;
        const char* newCase;
    };
    // The tag carries a type as a value, without creating a test. Each row gets a factory rather
    // than an object, so the loop starts from a test nobody has assigned yet.
    auto make = [](auto tag) {
        return [] { return std::unique_ptr<CaseAbTest>(new typename decltype(tag)::type()); };
    };
    // Default and new case differ in two rows, GroundColor and Interstitial; there a test left at
    // its default does not count as new.
    const std::vector<Case> cases = {
        {make(std::type_identity<VibrationTest>{}), "Vibration", {"UI_off", "UI_on"}, "UI_on", "UI_on"},
        {make(std::type_identity<BreakAddForceTest>{}), "BreakAddForce", {"Off", "On"}, "On", "On"},
        {make(std::type_identity<BreakEffectTest>{}), "BreakEffect", {"Off", "On"}, "On", "On"},
        {make(std::type_identity<CrashObjectTest>{}), "CrashObject", {"Off", "On"}, "On", "On"},
        {make(std::type_identity<CrackEffectTest>{}), "CrackEffect", {"Off", "On", "DebrisOnly"}, "On", "On"},
        {make(std::type_identity<SeasonObjectTest>{}),
         "SeasonObject",
         {"SetA", "SetB", "SetC"},
         "SetC",
         "SetC"},
        {make(std::type_identity<DragAffectTest>{}), "DragAffect", {"Off", "On"}, "On", "On"},
        {make(std::type_identity<GroundAffectTest>{}), "GroundAffect", {"Off", "On"}, "On", "On"},
        {make(std::type_identity<GroundColorTest>{}), "GroundColor", {"Current", "New"}, "Current", "New"},
        {make(std::type_identity<LatticeTest>{}), "Lattice", {"Old", "New"}, "New", "New"},
        {make(std::type_identity<SplashCoolDownTest>{}),
         "SplashCoolDown",
         {"Enable", "Disable"},
         "Enable",
         "Enable"},
        {make(std::type_identity<InterstitialTest>{}),
         "Interstitial",
         {"Unlock_0", "Unlock_3"},
         "Unlock_0",
         "Unlock_3"},
        {make(std::type_identity<RagdollHpTest>{}), "RagdollHp", {"Current", "New"}, "New", "New"},
        {make(std::type_identity<DownSlashLineTest>{}), "DownSlashLine", {"Current", "New"}, "New", "New"},
        {make(std::type_identity<SlashWaitExitTimeTest>{}),
         "SlashWaitExitTime",
         {"Current", "New"},
         "New",
         "New"},
        {make(std::type_identity<SoundTest>{}),
         "Sound",
         {"Current", "SmallVibration"},
         "SmallVibration",
         "SmallVibration"},
        {make(std::type_identity<VoxelMaterialTest>{}), "VoxelMaterial", {"Normal", "Grid"}, "Grid", "Grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CaseAbTest> test = c.make();
        EXPECT_EQ(Pelkin::HyperCasual::EnumName(test->Name()), c.name);
        EXPECT_EQ(test->Cases(), c.cases);
        EXPECT_EQ(test->DefaultCase(), c.defaultCase);
        EXPECT_EQ(test->AssignedCase(), c.defaultCase);
        // Before the first Assign a test is not new, even where its default is the new case.
        EXPECT_FALSE(test->IsNew());
        for (const std::string& value : c.cases) {
            test->Assign(value);
            EXPECT_EQ(test->AssignedCase(), value);
            EXPECT_EQ(test->IsNew(), value == c.newCase) << value;
        }
        // An unknown value is kept as it stands instead of being replaced by the default, and it
        // is not new.
        test->Assign("NotACase");
        EXPECT_EQ(test->AssignedCase(), "NotACase");
        EXPECT_FALSE(test->IsNew());
    }
}

// Lookup goes by type and takes the first unit in list order that fits.
TEST_F(AbTestManagerTest, TryGetTestUnit_FirstUnitOfTheTypeOrNone) {
    VibrationTest* vibration = AddUnit<VibrationTest>("Vibration");
    LevelTableTest* levelTable = AddLevelTable();

    LevelTableTest* foundTable = nullptr;
    EXPECT_TRUE(manager->TryGetTestUnit(foundTable));
    EXPECT_EQ(foundTable, levelTable);
    // Every unit fits the base interface, so the answer is the first one listed, here Vibration.
    IAbTestUnit* first = nullptr;
    EXPECT_TRUE(manager->TryGetTestUnit(first));
    EXPECT_EQ(first, static_cast<IAbTestUnit*>(vibration));
    // The pointer starts non-null, so the check below proves that a failed lookup clears it.
    SoundTest unlisted;
    SoundTest* sound = &unlisted;
    EXPECT_FALSE(manager->TryGetTestUnit(sound));
    EXPECT_EQ(sound, nullptr);

    // The main system reaches the same answer through its single instance.
    auto* main = engine::GameObject::Create("Main")->AddComponent<Corvane::MainSystem>();
    main->abTestManager = manager;
    Corvane::Singleton<Corvane::MainSystem>::Set(main);
    // Emptied so that the lookup through the main system has to fill it again.
    foundTable = nullptr;
    EXPECT_TRUE(Corvane::MainSystem::TryGetTestUnit(foundTable));
    EXPECT_EQ(foundTable, levelTable);
    EXPECT_FALSE(Corvane::MainSystem::TryGetTestUnit(sound));
    // The instance is shared by the whole process and this one ends with the test, so it must not
    // stay registered.
    Corvane::Singleton<Corvane::MainSystem>::Clear(main);
}

// Uses the manager through the narrow interface that answers with plain values instead of units.
TEST_F(AbTestManagerTest, AbTestChoices_ReportTheAssignedTableAndVibrationCase) {
    Corvane::IAbTestChoices& choices = *manager;
    // Both outputs start with stale values, so the failed calls below must overwrite them to pass.
    std::shared_ptr<Corvane::LevelMasterData> table = v13;
    std::string vibrationCase = "stale";
    EXPECT_FALSE(choices.TryGetLevelTable(table));
    EXPECT_EQ(table, nullptr);
    EXPECT_FALSE(choices.TryGetVibrationCase(vibrationCase));
    EXPECT_EQ(vibrationCase, "");

    LevelTableTest* levelTable = AddLevelTable();
    AddUnit<VibrationTest>("Vibration");
    manager->Init();
    manager->Assign(AbTestValueList(std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"LevelTable_V14_2", "Vibration_UI_off"})));
    EXPECT_TRUE(choices.TryGetLevelTable(table));
    EXPECT_EQ(table, v14_2);
    EXPECT_TRUE(choices.TryGetVibrationCase(vibrationCase));
    EXPECT_EQ(vibrationCase, "UI_off");

    // A unit without any catalogue still answers, with none.
    levelTable->items.clear();
    levelTable->Assign("V14_2");
    // True means that a level table unit exists, not that it has a catalogue, so callers must
    // still check the table for null.
    EXPECT_TRUE(choices.TryGetLevelTable(table));
    EXPECT_EQ(table, nullptr);
}

// Shows both ways to refer to a unit: an object with path and component, and a bare path string.
// Both data tests read this text, and one of them edits it first.
const char* MANAGER_PREFAB = R"({
  "kind": "prefab",
  "root": {
    "name": "AbTests",
    "components": [{"type": "AbTestManager", "fields": {"units": [
      {"Name": "level table", "Unit": {"path": "LevelTable", "component": "LevelTableTest"}},
      {"Name": "vibration", "Unit": "Vibration"}
    ]}}],
    "children": [
      {"name": "LevelTable", "components": [{"type": "LevelTableTest", "fields": {"items": [
        {"Name": "V13_1", "Data": "Levels/Catalogues/V13_1"},
        {"Name": "V14_1", "Data": "Levels/Catalogues/V14_1"},
        {"Name": "V14_2", "Data": "Levels/Catalogues/V14_2"}
      ]}}]},
      {"name": "Vibration", "components": [{"type": "VibrationTest"}]}
    ]
  }
})";

// Reading prefab text needs the types registered and the assets folder set, as the catalogues are
// loaded from real asset files.
class AbTestDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAbTestTypes();
        engine::Time::Reset();
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    }
    // Loaded resources and the assets folder are held outside the fixture, so they are undone here
    // for the tests that follow.
    void TearDown() override {
        engine::Resources::UnloadAll();
        engine::Paths::SetAssetsDir("");
    }
    engine::Scene scene;
};

// The same path as the hand-built tests, but with the units and their catalogues wired by data.
TEST_F(AbTestDataTest, SceneDataConfiguresTheUnitsAndTheirCatalogues) {
    std::vector<engine::LoadError> errors;
    engine::Prefab prefab(engine::ReadPrefabText(MANAGER_PREFAB, "abtests.json", errors));
    // errors[0] is read only if the assertion fails, so an empty list does no harm on success.
    ASSERT_NE(prefab.Root(), nullptr) << errors[0].Text();
    engine::GameObject* copy = prefab.Instantiate();
    auto* manager = copy->GetComponent<AbTestManager>();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->units.size(), 2u);
    EXPECT_EQ(manager->units[0].Name, "level table");

    manager->Init();
    manager->Assign(AbTestValueList(std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"LevelTable_V14_2", "Vibration_UI_off"})));
    LevelTableTest* levelTable = nullptr;
    ASSERT_TRUE(manager->TryGetTestUnit(levelTable));
    // The copy's manager must point at the copy's own child; a reference left on the prefab's
    // original would fail here.
    EXPECT_EQ(levelTable->gameObject(), copy->transform()->Find("LevelTable")->gameObject());
    ASSERT_NE(levelTable->Data(), nullptr);
    // The path shows that the drawn case's catalogue came from the file named in the data.
    EXPECT_EQ(levelTable->Data()->Path(), "Levels/Catalogues/V14_2");
    std::string vibrationCase;
    EXPECT_TRUE(manager->TryGetVibrationCase(vibrationCase));
    EXPECT_EQ(vibrationCase, "UI_off");
}

// A reference to a component that is not a test must make the whole read fail, rather than leave a
// null unit behind.
TEST_F(AbTestDataTest, UnitThatIsNoTest_RefusesTheFile) {
    std::string text = MANAGER_PREFAB;
    const std::string unit = R"({"path": "LevelTable", "component": "LevelTableTest"})";
    // Swaps just the first unit's reference for one that names the manager's own type; the rest of
    // the text stays valid, so the error can come from nowhere else.
    text.replace(text.find(unit), unit.size(), R"({"path": "", "component": "AbTestManager"})");
    std::vector<engine::LoadError> errors;
    EXPECT_EQ(engine::ReadPrefabText(text, "abtests.json", errors), nullptr);
    ASSERT_FALSE(errors.empty());
    // The error has to point at the exact field, here the Unit of the first list element.
    EXPECT_NE(errors[0].pointer.find("units/0/Unit"), std::string::npos) << errors[0].Text();
}

} // namespace
