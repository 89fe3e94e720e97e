/*
 * Runs the playable build's root through whole sessions at a fixed frame rate: it loads levels
 * from a list, turns drags into slashes, moves on after a completion and later turns releases into
 * store calls. The fixture builds rig and level templates in code, and the root instantiates the
 * levels from them. Tests act only from outside, by setting input, stepping the scene and firing a
 * level's completion event, then look at the current level, its active rigs and the runtime's
 * counters. Loading takes frames, so they wait on conditions.
 */
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Event.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/Input.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UIAnimation.h"
#include "framework/LevelContracts.h"
#include "sdk/PlayableRuntime.h"
#include "slash/playable/LunaUtils.h"
#include "slash/playable/PlayableChainSystem.h"
#include "slash/playable/PlayableLevel.h"
#include "slash/playable/PlayableMainSystem.h"
#include "slash/playable/PlayableSlashMan.h"
#include "slash/playable/PlayableSlashManager.h"
#include "slash/playable/PlayableSlashSystem.h"
#include "slash/playable/PlayableTypes.h"
#include "slash/playable/TutorialUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One step of simulated time; waits in these tests count such steps and not real time.
constexpr float FRAME = 1.0f / 60.0f;

// A completion target the test achieves by hand.
struct HandTarget : engine::Component, Corvane::ILevelCompleteCondition {
    // Public so that CompleteCurrentLevel can fire it directly, with no gameplay behind it.
    engine::Event<> onComplete;
    engine::Event<>& OnComplete() override { return onComplete; }
};

} // namespace

// A playable root over two code-built level templates ("LevelA", "LevelB"), each a level with its
// slash system, a slash manager whose rigs carry an empty chain, and one hand-achieved target; a
// camera looks down the ground as in the game.
class PlayableFlow : public ::testing::Test {
protected:
    // Static state is reset first, since the runtime's counters outlive a test. The templates
    // follow, and the root comes last, once its level list can be filled.
    void SetUp() override {
        engine::Time::Reset();
        engine::Input::Reset();
        sdk::PlayableRuntime::Reset();
        LunaUtils::Reset();
        RegisterPlayableTypes();
        // The rig has to exist before the levels: BuildLevel stores this pointer in each slash
        // manager, and an earlier call would store null.
        rigTemplate = std::make_shared<engine::Prefab>(BuildRig());
        levelA = std::make_shared<engine::Prefab>(BuildLevel("LevelA"));
        levelB = std::make_shared<engine::Prefab>(BuildLevel("LevelB"));

        auto* cameraObject = engine::GameObject::Create("Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->transform()->SetPosition({0, 12, -14});
        cameraObject->transform()->SetRotation(engine::Quat::Euler(36.87f, 0, 0));
        cameraObject->AddComponent<engine::Camera>()->SetPixelSize(1080, 1920);

        auto* rootObject = engine::GameObject::Create("Playable");
        auto* hint = engine::GameObject::Create("Tutorial", rootObject->transform());
        tutorial = hint->AddComponent<TutorialUI>();
        tutorial->canvasGroup = hint->AddComponent<engine::CanvasGroup>();
        tutorial->animator = hint->AddComponent<engine::UIAnimation>();
        // A looping, playing animation gives the hint something that must visibly stop when it
        // hides.
        tutorial->animator->clip.loop = true;
        tutorial->animator->Play();
        root = rootObject->AddComponent<PlayableMainSystem>();
        root->tutorialUI = tutorial;
        root->playableLevels = {levelA, levelB};
        // The root has no level right after it is created; every test starts from the first loaded
        // one.
        RunUntil([&] { return root->CurrentLevel() != nullptr; });
    }
    // The template roots live in the shared template scene and not in the fixture's own, so they
    // are destroyed by hand. The null check covers a SetUp that stopped early.
    void TearDown() override {
        for (auto* prefab : {&rigTemplate, &levelA, &levelB})
            if (*prefab) engine::DestroyImmediate((*prefab)->Root());
        sdk::PlayableRuntime::Reset();
        LunaUtils::Reset();
    }

    // Nests the layers as Position > Rotation > Slash > Root and hands each to the slash man. The
    // chain system sits on the innermost one and gets no links.
    static engine::GameObject* BuildRig() {
        engine::Scene& templates = engine::Resources::TemplateScene();
        auto* rig = templates.CreateObject("Rig");
        auto* position = engine::GameObject::Create("Position", rig->transform());
        auto* rotation = engine::GameObject::Create("Rotation", position->transform());
        auto* slashLayer = engine::GameObject::Create("Slash", rotation->transform());
        auto* rootLayer = engine::GameObject::Create("Root", slashLayer->transform());
        auto* man = rig->AddComponent<PlayableSlashMan>();
        man->positionLayer = position;
        man->rotationLayer = rotation;
        man->slashLayer = slashLayer;
        man->rootObject = rootLayer;
        man->chainSystem = rootLayer->AddComponent<PlayableChainSystem>();
        return rig;
    }
    engine::GameObject* BuildLevel(const std::string& name) const {
        engine::Scene& templates = engine::Resources::TemplateScene();
        auto* level = templates.CreateObject(name);
        auto* playable = level->AddComponent<PlayableLevel>();
        auto* slash = level->AddComponent<PlayableSlashSystem>();
        auto* manager = level->AddComponent<PlayableSlashManager>();
        auto* slashes = engine::GameObject::Create("Slashes", level->transform());
        // The references are wired by hand: level to slash system, slash system to manager,
        // manager to its container and rig template. The container must be called "Slashes",
        // because ActiveRigs looks it up by that name.
        playable->slashSystem = slash;
        slash->downSlashBaseLine = {0, 2.5f, -4.5f};
        slash->upSlashBaseLine = {0, 0.5f, -6};
        slash->sweepBaseLine = {0, 0.3f, 1};
        slash->slashManager = manager;
        manager->container = slashes;
        manager->slashTemplate = rigTemplate;
        // "Target" is likewise looked up by name, in CompleteCurrentLevel.
        engine::GameObject::Create("Target", level->transform())->AddComponent<HandTarget>();
        return level;
    }

    // Steps with the input left as it is. Code that moves the pointer or changes the button writes
    // out both calls, because the change belongs between them.
    void Frame() {
        engine::Input::BeginFrame();
        scene.Step(FRAME);
    }
    // Gives up silently after limit frames, by default 7200 or 120 seconds of game time, so
    // callers must check afterwards that the condition came true.
    template <class Done>
    void RunUntil(Done done, int limit = 60 * 120) {
        for (int i = 0; i < limit && !done(); ++i) Frame();
    }
    // Adds up frame times until the span is covered, so it can run up to a frame over; waits near
    // a deadline need more margin than that.
    void RunFor(float seconds) {
        for (float t = 0; t < seconds; t += FRAME) Frame();
    }
    // A long drag from the front of the screen to the back and a release.
    void Drag() {
        engine::Input::BeginFrame();
        engine::Input::SetMousePosition({540, 500});
        engine::Input::SetMouseButton(0, true);
        scene.Step(FRAME);
        // Ten moves of 90 pixels bring the pointer from row 500 to 1400. With the press and
        // release frames a drag takes 12 frames, or 0.2 seconds.
        for (int i = 1; i <= 10; ++i) {
            engine::Input::BeginFrame();
            engine::Input::SetMousePosition({540, 500.0f + 90.0f * static_cast<float>(i)});
            scene.Step(FRAME);
        }
        // The release gets a frame of its own, with the pointer left at row 1400.
        engine::Input::BeginFrame();
        engine::Input::SetMouseButton(0, false);
        scene.Step(FRAME);
    }
    // Rigs swinging in the current level.
    int ActiveRigs() const {
        // A missing level or container counts as no rigs, so this can be called between levels.
        PlayableLevel* level = root->CurrentLevel();
        engine::Transform* slashes = level ? level->transform()->Find("Slashes") : nullptr;
        int n = 0;
        if (slashes)
            for (engine::Transform* child : slashes->Children()) n += child->gameObject()->ActiveSelf();
        return n;
    }
    // Levels are told apart by instance id: a new level may reuse the old one's memory.
    uint32_t LevelId() const { return root->CurrentLevel() ? root->CurrentLevel()->InstanceId() : 0; }
    // Empty when there is no level. Tests compare only the start of the name, with rfind(name, 0)
    // == 0, so a suffix on the instance's name does no harm.
    std::string LevelName() const {
        return root->CurrentLevel() ? root->CurrentLevel()->gameObject()->Name() : std::string();
    }
    // A failed ASSERT here leaves only this helper and the test goes on. The level stays current
    // after the call, until the root replaces it.
    void CompleteCurrentLevel() {
        ASSERT_NE(root->CurrentLevel(), nullptr);
        root->CurrentLevel()->transform()->Find("Target")->GetComponent<HandTarget>()->onComplete.Invoke();
    }

    engine::Scene scene;
    std::shared_ptr<engine::Prefab> rigTemplate, levelA, levelB;
    PlayableMainSystem* root = nullptr;
    TutorialUI* tutorial = nullptr;
};

TEST_F(PlayableFlow, LevelMadeAt59s_KeepsSlashingPast60s_NextLevelTurnsReleasesIntoStoreCalls) {
    // Completing one level delay before 59 seconds makes the next level appear just after 59. With
    // a delay of 2 seconds that is at 57.
    RunUntil([&] { return root->TimeCount() >= 59.0f - PlayableMainSystem::NEXT_LEVEL_DELAY; });
    CompleteCurrentLevel();
    const uint32_t first = LevelId();
    RunUntil([&] { return LevelId() != first && LevelId() != 0; });
    PlayableLevel* late = root->CurrentLevel();
    // Guards the setup: the level must fall in the narrow gap before the call-to-action time, or
    // the rest would prove nothing.
    ASSERT_GE(root->TimeCount(), 59.0f);
    ASSERT_LT(root->TimeCount(), PlayableMainSystem::CTA_SECONDS);
    // The level keeps the answer it got when it was made, which is why it can go on slashing after
    // the minute has passed.
    EXPECT_FALSE(late->IsShowCTA());

    // Past the minute, the level made before it still slashes.
    RunUntil([&] { return root->TimeCount() > 61.0f; });
    Drag();
    EXPECT_EQ(ActiveRigs(), 1);
    EXPECT_EQ(sdk::PlayableRuntime::StoreOpenCount(), 0);

    CompleteCurrentLevel();
    // The finished level is still current here, so its id can be taken after the completion. The
    // zero check in the wait skips frames with no level.
    const uint32_t lateId = LevelId();
    RunUntil([&] { return LevelId() != lateId && LevelId() != 0; });
    ASSERT_TRUE(root->CurrentLevel()->IsShowCTA());
    // The same drag that made a rig in the last level now opens the store instead, and no rig is
    // taken.
    Drag();
    EXPECT_EQ(ActiveRigs(), 0);
    EXPECT_EQ(sdk::PlayableRuntime::StoreOpenCount(), 1);
    EXPECT_EQ(sdk::PlayableRuntime::GameEndedCount(), 1);
    // The taken release still ends the drag: no press is left to draw a line from.
    EXPECT_FALSE(root->CurrentLevel()->slashSystem->HasPress());
    // Every later release calls the store again; the game-ended notice stays at one.
    Drag();
    EXPECT_EQ(ActiveRigs(), 0);
    EXPECT_EQ(sdk::PlayableRuntime::StoreOpenCount(), 2);
    EXPECT_EQ(sdk::PlayableRuntime::GameEndedCount(), 1);
}

TEST_F(PlayableFlow, TutorialHint_HidesOnTheFirstPressOnly) {
    ASSERT_TRUE(tutorial->IsShowing());
    // Time alone must not hide the hint; only a press may.
    RunFor(0.5f);
    EXPECT_TRUE(tutorial->IsShowing());
    Drag();
    // Hidden means both transparent and no longer animated, since a running clip could go on
    // changing the hint.
    EXPECT_FALSE(tutorial->IsShowing());
    EXPECT_EQ(tutorial->canvasGroup->alpha, 0.0f);
    EXPECT_FALSE(tutorial->animator->Enabled());
    // Shown again from outside, a later press leaves it alone.
    tutorial->canvasGroup->alpha = 1.0f;
    // Both parts are restored by hand, so that the second drag would show up in either one.
    tutorial->animator->SetEnabled(true);
    Drag();
    EXPECT_EQ(tutorial->canvasGroup->alpha, 1.0f);
    EXPECT_TRUE(tutorial->animator->Enabled());
    // The drags that met the hint slashed as well: the first rig is still swinging when the second
    // starts, 0.2 seconds later.
    EXPECT_EQ(ActiveRigs(), 2);
}

TEST_F(PlayableFlow, Completion_LoadsTheNextLevelAfterTwoSeconds_AndWrapsAfterTheLast) {
    struct Step {
        int index;
        const char* name;
    };
    // The index keeps counting while the list of two wraps: index 2 gives 2 % 2 = 0, LevelA again,
    // and index 3 gives LevelB.
    const Step steps[] = {{1, "LevelB"}, {2, "LevelA"}, {3, "LevelB"}};
    ASSERT_EQ(LevelName().rfind("LevelA", 0), 0u);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        // This pointer is good only until the root replaces the level, so the checks through it
        // come before the wait; afterwards only the saved id is compared.
        PlayableLevel* done = root->CurrentLevel();
        const uint32_t doneId = LevelId();
        CompleteCurrentLevel();
        EXPECT_TRUE(done->IsFinished());
        // A second report of a finished level changes nothing.
        CompleteCurrentLevel();
        EXPECT_EQ(done->CompletedCount(), 1);
        // The two waits bracket the delay: after about 1.9 seconds the old level must still be
        // there, after about 2.1 the new one.
        RunFor(PlayableMainSystem::NEXT_LEVEL_DELAY - 0.1f);
        EXPECT_EQ(LevelId(), doneId);
        EXPECT_EQ(root->CurrentLevelIndex(), step.index - 1);
        RunFor(0.2f);
        ASSERT_NE(LevelId(), 0u);
        EXPECT_NE(LevelId(), doneId);
        EXPECT_EQ(root->CurrentLevelIndex(), step.index);
        EXPECT_EQ(LevelName().rfind(step.name, 0), 0u) << LevelName();
        // The singleton has to follow the change and not stay with the level that was replaced.
        EXPECT_EQ(PlayableLevel::Singleton(), root->CurrentLevel());
    }
}

TEST_F(PlayableFlow, FinishedLevel_ReleaseInProgressSlashesNothing) {
    engine::Input::BeginFrame();
    engine::Input::SetMousePosition({540, 500});
    engine::Input::SetMouseButton(0, true);
    scene.Step(FRAME);
    // The level finishes while the button is held, so the press belongs to a running level and the
    // release to a finished one. Only a few frames pass, far fewer than the level delay, so the
    // current level stays the finished one.
    CompleteCurrentLevel();
    engine::Input::BeginFrame();
    engine::Input::SetMousePosition({540, 1400});
    scene.Step(FRAME);
    engine::Input::BeginFrame();
    engine::Input::SetMouseButton(0, false);
    scene.Step(FRAME);
    EXPECT_EQ(ActiveRigs(), 0);
    // The press must be dropped as well, although no slash came of it.
    EXPECT_FALSE(root->CurrentLevel()->slashSystem->HasPress());
}

// A root whose level list cannot give a level reports why and makes none.
TEST(PlayableLoading, UnusableLevelList_FailsWithItsMessage) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<engine::Prefab>> levels;
        const char* message;
    };
    // The first list has no entries; the second has one that is null, and its message names index
    // 0.
    const Case cases[] = {
        {"no levels", {}, "レベルが1つも登録されていません。"},
        {"empty entry", {nullptr}, "レベル(0)が見つかりません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Time::Reset();
        engine::Scene scene;
        engine::LogCapture log;
        auto* rootObject = engine::GameObject::Create("Playable");
        auto* root = rootObject->AddComponent<PlayableMainSystem>();
        root->playableLevels = c.levels;
        // Ten frames give the root time to try loading; the failure need not come on the first.
        for (int i = 0; i < 10; ++i) scene.Step(FRAME);
        // Either log type is accepted, as the failure may be logged directly or arrive as an
        // exception. The prefix carries the name of the root's object.
        EXPECT_TRUE(
            log.Has(engine::LogType::Error, std::string("[<color=cyan>Playable</color>] ") + c.message) ||
            log.Has(engine::LogType::Exception, std::string("[<color=cyan>Playable</color>] ") + c.message));
        EXPECT_EQ(root->CurrentLevel(), nullptr);
        // The root is a singleton: one still registered would make the next case's root fail as a
        // second one, with a different message.
        engine::DestroyImmediate(rootObject);
    }
}

TEST(PlayableRootSingleton, SecondRoot_IsRefusedAndLoadsNothing) {
    engine::Time::Reset();
    engine::Scene scene;
    auto* first = engine::GameObject::Create("First")->AddComponent<PlayableMainSystem>();
    scene.Step(FRAME);
    // Capturing starts only after the first root's frame. That root has an empty level list too,
    // and its own error would be mistaken for one from the second.
    engine::LogCapture log;
    auto* second = engine::GameObject::Create("Second")->AddComponent<PlayableMainSystem>();
    scene.Step(FRAME);
    EXPECT_TRUE(
        log.Has(engine::LogType::Error, "[<color=cyan>Second</color>] 既にSingletonが設定されています。"));
    // The refusal must leave the first root registered, not replace or clear it.
    EXPECT_EQ(PlayableMainSystem::Singleton(), first);
    // The refused root never tried to load.
    EXPECT_FALSE(log.Has(engine::LogType::Error, "レベルが1つも"));
    (void)second;
}
