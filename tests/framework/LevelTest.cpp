/*
 * Checks how a level counts the reports of its conditions until it finishes, and how level paths,
 * resource lists and the resource manager are looked up. The fixture puts fake conditions and a
 * watcher below a level, and each level test calls Init before it fires the conditions' events by
 * hand. The lookup tests share one rule: what cannot be found gives an empty path, not an error.
 */
#include "Fakes.h"

#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "framework/LevelMasterData.h"
#include "framework/ResourceList.h"
#include "framework/ResourceManager.h"

#include <gtest/gtest.h>

using namespace Corvane;

namespace {

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        level = engine::GameObject::Create("Level")->AddComponent<fakes::FakeLevel>();
        for (int i = 0; i < 3; ++i)
            conditions.push_back(engine::GameObject::Create("Target", level->transform())
                                     ->AddComponent<fakes::FakeCondition>());
        // A fourth condition that is switched off before Init, so the expected count of 3 shows
        // that inactive ones are left out.
        auto* inactive = engine::GameObject::Create("Inactive", level->transform());
        inactive->AddComponent<fakes::FakeCondition>();
        inactive->SetActive(false);
        watcher = engine::GameObject::Create("Deco", level->transform())->AddComponent<fakes::LevelWatcher>();
    }
    engine::Scene scene;
    fakes::FakeLevel* level = nullptr;
    std::vector<fakes::FakeCondition*> conditions;
    fakes::LevelWatcher* watcher = nullptr;
};

TEST_F(LevelTest, Init_CountsActiveConditionsAndHandsItselfToNeeders) {
    level->Init(nullptr);
    EXPECT_EQ(level->CompleteConditionCount(), 3);
    EXPECT_EQ(watcher->received, level);
}

TEST_F(LevelTest, ThreeConditions_SecondReportLogsCounts_ThirdFinishes_LaterReportsIgnored) {
    level->Init(nullptr);
    // Created after Init, so it covers the reports below.
    engine::LogCapture log;
    conditions[0]->onComplete.Invoke();
    conditions[1]->onComplete.Invoke();
    EXPECT_TRUE(log.Has(engine::LogType::Info, "CompletedCount: 2"));
    // This figure is the number of conditions needed, not the number done: it reads 3 while only
    // two have reported.
    EXPECT_TRUE(log.Has(engine::LogType::Info, "CompletedConditionCount: 3"));
    EXPECT_FALSE(level->IsFinished());
    conditions[2]->onComplete.Invoke();
    EXPECT_TRUE(level->IsFinished());
    EXPECT_TRUE(level->IsCompleted());
    // The level has already finished, so this repeat is not added and the count stays at 3.
    conditions[2]->onComplete.Invoke();
    EXPECT_EQ(level->CompletedCount(), 3);
    conditions[0]->onFail.Invoke();
    EXPECT_FALSE(level->IsFailed()) << "a failure after completion is ignored";
}

// The level counts reports, not distinct conditions: one target firing three times finishes a
// level with three targets.
TEST_F(LevelTest, ConditionFiringTwiceCountsTwice) {
    level->Init(nullptr);
    conditions[0]->onComplete.Invoke();
    conditions[0]->onComplete.Invoke();
    conditions[0]->onComplete.Invoke();
    EXPECT_TRUE(level->IsFinished());
}

TEST_F(LevelTest, Failure_FinishesWithoutCompleting) {
    level->Init(nullptr);
    conditions[1]->onFail.Invoke();
    EXPECT_TRUE(level->IsFailed());
    EXPECT_TRUE(level->IsFinished());
    // A failure closes the count, so a completion that arrives later leaves it at 0.
    conditions[0]->onComplete.Invoke();
    EXPECT_EQ(level->CompletedCount(), 0);
}

TEST(LevelMasterDataTest, GetPath_OutOfRangeIsEmpty) {
    LevelMasterData data;
    data.leveList = {"Levels/A", "Levels/B"};
    EXPECT_EQ(data.GetPath(-1), "");
    // Count() is one past the last index, the nearest value that is out of range.
    EXPECT_EQ(data.GetPath(data.Count()), "");
    EXPECT_EQ(data.GetPath(1), "Levels/B");
}

TEST(ResourceListTest, GetPath_ByIndexAndName_FirstWinsAndStaysCached) {
    ResourceList list;
    list.list = {{"Hit", "Sounds/hit_a"}, {"Hit", "Sounds/hit_b"}, {"Wave", "Sounds/wave"}};
    EXPECT_EQ(list.GetPath(-1), "");
    EXPECT_EQ(list.GetPath(list.Count()), "");
    EXPECT_EQ(list.GetPath(2), "Sounds/wave");
    // Two entries share this name and the first wins. This call also fills the cache that the next
    // check by name relies on.
    EXPECT_EQ(list.GetPath("Hit"), "Sounds/hit_a");
    list.list[0].Path = "Sounds/changed";
    EXPECT_EQ(list.GetPath("Hit"), "Sounds/hit_a") << "served from the cache";
    EXPECT_EQ(list.GetPath("hit"), "") << "names match exactly";
    // Added after earlier lookups by name, to show that these do not freeze the list for names not
    // yet found.
    list.list.push_back({"Late", "Sounds/late"});
    EXPECT_EQ(list.GetPath("Late"), "Sounds/late") << "misses were not cached";
}

TEST(ResourceManagerTest, LooksUpByTheEnumeratedName) {
    engine::Scene scene;
    auto* manager = engine::GameObject::Create("Resources")->AddComponent<ResourceManager>();
    manager->soundsList = std::make_shared<ResourceList>();
    // There is no entry for SoundsLabHit, so that lookup below must come back empty.
    manager->soundsList->list = {{"SoundsLabWave", "Sounds/wave"}, {"SoundsLabBreak", "Sounds/break"}};
    EXPECT_EQ(manager->GetSoundPath(SoundsList::SoundsLabBreak), "Sounds/break");
    EXPECT_EQ(manager->GetSoundPath(SoundsList::SoundsLabHit), "");
    EXPECT_EQ(manager->GetAnimationPath(AnimationsList::AnimationsWalk), "") << "no list configured";
    // The lookups above depend on this text: an entry's name must be spelled exactly like its
    // enumerator.
    EXPECT_EQ(NameOf(AnimationsList::AnimationsWalk), "AnimationsWalk");
    EXPECT_EQ(NameOf(TemplateList::TemplatesSuperBallLocal), "TemplatesSuperBallLocal");
}

} // namespace
