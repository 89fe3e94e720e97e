// The level-table A/B test: chooses which level catalogue the main system plays. The scene data
// gives one catalogue per case; Assign picks the drawn one, or the default's when it is missing.
#pragma once

#include "abtests/IAbTestUnit.h"
#include "framework/LevelMasterData.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class LevelTableTest : public AbTestUnitComponent {
public:
    enum class Names {
        V1,
        V2_current,
        V2_rock,
        V2_flying,
        V3,
        V3_rock,
        V4,
        V4_hammer,
        V5,
        V5_intr,
        V6_chicken,
        V6_pipe,
        V7_01,
        V7_02,
        V7_03,
        V8,
        V8_05_old,
        V8_05_new,
        V8_existing_new,
        V9,
        V10,
        V11,
        V12,
        V13_1,
        V13_2,
        V14_1,
        V14_2,
    };
    friend std::span<const Pelkin::HyperCasual::EnumMember<Names>> EnumMembers(Names);

    struct Item {
        Names Name = Names::V1;
        std::shared_ptr<Corvane::LevelMasterData> Data;

        static void Reflect(engine::TypeBuilder<Item>& t);
    };

    static constexpr const char* DEFAULT_CASE = "V14_1";

    LocalAbTests::Names Name() const override { return LocalAbTests::Names::LevelTable; }
    const std::string& DefaultCase() const override { return defaultCase; }
    const std::string& AssignedCase() const override { return assignedCase; }
    const std::vector<std::string>& Cases() const override { return cases; }
    void Assign(const std::string& value) override;

    // The catalogue chosen by Assign; null when neither the case nor the default has one.
    const std::shared_ptr<Corvane::LevelMasterData>& Data() const { return data; }
    std::shared_ptr<Corvane::LevelMasterData> PickDataOrDefault(const std::string& value) const;

    // One catalogue per case.
    std::vector<Item> items;

    static void Reflect(engine::TypeBuilder<LevelTableTest>& t);

private:
    std::string defaultCase = DEFAULT_CASE;
    std::vector<std::string> cases{"V13_1", "V14_1", "V14_2"};
    std::string assignedCase = DEFAULT_CASE;
    std::shared_ptr<Corvane::LevelMasterData> data;
};
