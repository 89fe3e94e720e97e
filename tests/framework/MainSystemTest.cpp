/*
 * Runs a main system frame by frame against fakes and checks start-up, level order, the completion
 * sequence, restarts, skips, load failures, hit stops and sounds. The fixture builds and wires the
 * objects, but start-up happens in the first stepped frames, so a test changes fakes, fields or
 * stored settings before it calls Run. After that it drives the main system or completes a level's
 * target, then looks at the recorded calls, the log and the settings. Time scale, settings and the
 * template loader are static, so SetUp and TearDown put them back between tests.
 */
#include "Fakes.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/data/Prefab.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "framework/CoroutioneManager.h"
#include "framework/LevelProgress.h"
#include "framework/MainSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>

using namespace Corvane;

namespace {

// The frame counts below follow from this step: 0.1 s is 6 frames, 0.5 s is 30, and Run(10) covers
// about 0.17 s.
constexpr float FRAME = 1.0f / 60.0f;

// A main system with one fake for every service role, a completion timeline of 0.1 s and a
// catalogue of five level templates, each with one completion target.
class MainSystemTest : public ::testing::Test {
public:
    // Also called by hand between table rows. Nothing here steps the scene, so start-up still sees
    // whatever a test changes after this returns.
    void SetUp() override {
        engine::Time::Reset();
        // The process id keeps test processes that run side by side from sharing one settings
        // file.
        const auto dir = std::filesystem::temp_directory_path() / ("fw-main-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Paths::SetUserDataDir(dir.string());
        // The folder is set before this, so that the keys deleted here are those of the test
        // folder. An index left by an earlier test would otherwise choose the first level.
        engine::Settings::Reset();
        engine::Settings::DeleteAll();
        scene.AddSystem(std::make_unique<engine::AnimationSystem>(&scene));

        catalogue = std::make_shared<LevelMasterData>();
        for (int i = 0; i < 5; ++i) AddTemplate("Levels/L" + std::to_string(i), true);
        // An unknown path gives null, which is how the missing-level case in LoadFailures comes
        // about.
        MainSystem::LevelTemplateLoader() =
            [this](const std::string& path) -> std::shared_ptr<engine::Prefab> {
            auto it = templates.find(path);
            return it == templates.end() ? nullptr : it->second;
        };

        // Stands outside root, so tests that destroy root leave the coroutine manager in the
        // scene.
        engine::GameObject::Create("Coroutines")->AddComponent<CoroutioneManager>();
        root = engine::GameObject::Create("Main");
        services =
            engine::GameObject::Create("Services", root->transform())->AddComponent<fakes::FakeServices>();
        abTests =
            engine::GameObject::Create("AbTests", root->transform())->AddComponent<fakes::FakeAbTests>();
        auto* icons = engine::GameObject::Create("VibrationIcon");
        auto* on = engine::GameObject::Create("On", icons->transform());
        auto* off = engine::GameObject::Create("Off", icons->transform());
        auto* timeline = engine::GameObject::Create("Complete");
        director = timeline->AddComponent<engine::PlayableDirector>();
        // The timeline must wait for a completed level; played on awake, it would run as soon as
        // the scene starts.
        director->playOnAwake = false;
        auto asset = std::make_shared<engine::TimelineAsset>();
        asset->duration = 0.1;
        director->playableAsset = asset;

        main = root->AddComponent<MainSystem>();
        main->abTestManager = abTests;
        main->vibrationIconRoot = icons;
        main->vibrationOnIcon = on;
        main->vibrationOffIcon = off;
        main->completePlayableDirector = director;
        main->levelMasterData = catalogue;
        main->isUseConsole = false;
    }
    void TearDown() override {
        // The loader captures this fixture and is static, so it has to go before the fixture does.
        MainSystem::LevelTemplateLoader() = nullptr;
        // A test may end in the middle of a slow motion, and the scale would carry over into the
        // next one.
        engine::Time::SetTimeScale(1);
    }

    // Registers the template twice, in the loader's map and in the catalogue, so a test can break
    // the link by editing just one of them. Without withLevel the object still has its target but
    // no level component, which start-up must refuse.
    void AddTemplate(const std::string& path, bool withLevel) {
        // "Levels/L3" gives "L3". With no slash, npos + 1 wraps to 0 and the whole path becomes
        // the name.
        engine::GameObject* object = templateScene.CreateObject(path.substr(path.rfind('/') + 1));
        if (withLevel) object->AddComponent<fakes::FakeLevel>();
        engine::GameObject::Create("Target", object->transform());
        object->transform()->GetChild(0)->gameObject()->AddComponent<fakes::FakeCondition>();
        templates[path] = std::make_shared<engine::Prefab>(object);
        catalogue->leveList.push_back(path);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) scene.Step(FRAME);
    }
    // Null while no level is loaded, so tests assert on it before they go through the pointer.
    fakes::FakeLevel* Level() const { return dynamic_cast<fakes::FakeLevel*>(main->CurrentLevel()); }
    void CompleteLevel() {
        // Fires the target's own event rather than calling the main system, so the level's wiring
        // to its conditions is tested too. Needs a loaded level.
        Level()->sceneObject()->GetComponentInChildren<fakes::FakeCondition>()->onComplete.Invoke();
    }
    // Completes the running level and runs until the next one has started.
    void PlayThrough() {
        CompleteLevel();
        const int before = main->CurrentLevelIndex();
        // The index moves on before the next level has finished loading, so both conditions are
        // needed. The cap of 200 frames, about 3.3 s, turns a stuck sequence into a failed
        // expectation instead of a hang.
        for (int i = 0; i < 200 && (main->CurrentLevelIndex() == before || main->IsLoading()); ++i) Run(1);
        Run(1);
    }

    engine::Scene scene;
    // Run never steps this scene, so the templates stay as built. It is declared before the
    // prefabs that point into it and is therefore destroyed after them.
    engine::Scene templateScene{"templates", true};
    std::map<std::string, std::shared_ptr<engine::Prefab>> templates;
    std::shared_ptr<LevelMasterData> catalogue;
    // The pointers from here on do not own their objects. They dangle after scene.Clear() until
    // SetUp assigns them again.
    engine::GameObject* root = nullptr;
    fakes::FakeServices* services = nullptr;
    fakes::FakeAbTests* abTests = nullptr;
    engine::PlayableDirector* director = nullptr;
    MainSystem* main = nullptr;
};

TEST_F(MainSystemTest, StartUp_CallsSubSystemsInOrder_AndStartsTheFirstLevel) {
    Run(10);
    ASSERT_NE(Level(), nullptr);
    EXPECT_EQ(MainSystem::Singleton(), main);
    EXPECT_EQ(services->calls, (std::vector<std::string>{"setup", "late", "start"}));
    EXPECT_EQ(Level()->GetMainSystem(), main);
    EXPECT_EQ(Level()->CompleteConditionCount(), 1);
    EXPECT_FALSE(director->gameObject()->ActiveSelf()) << "the completion timeline is hidden while loading";
}

// Entry 7 % 5 = 2 and loop 7 / 5 = 1: the stored index counts on through the loops and is reduced
// just to pick the entry.
TEST_F(MainSystemTest, SavedIndexSevenWithFiveEntries_LoadsEntryTwo_LoopCountOne) {
    engine::Settings::SetInt(MainSystem::LEVEL_INDEX_KEY, 7);
    Run(10);
    ASSERT_NE(Level(), nullptr);
    EXPECT_EQ(main->CurrentLevelIndex(), 7);
    EXPECT_EQ(main->LoopCount(), 1);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test;
    // the instance's name may go on after the template's.
    EXPECT_EQ(Level()->sceneObject()->Name().rfind("L2", 0), 0u) << Level()->sceneObject()->Name();
}

TEST_F(MainSystemTest, StoredIndexOutOfRange_StartsAtZeroWithAWarning_AndCountingOnCannotOverflow) {
    struct Row {
        int stored;
        int startIndex;
        const char* startEntry;
        bool warned;
        int afterCompletion;
        const char* nextEntry;
    };
    const int max = MainSystem::MAX_LEVEL_INDEX;
    // Used unchecked, the smallest int would give entry -2147483648 % 5 = -3, before the start of
    // the list, and the largest would overflow when the next level is counted.
    const Row rows[] = {
        {-1, 0, "L0", true, 1, "L1"},
        {std::numeric_limits<int>::min(), 0, "L0", true, 1, "L1"},
        {std::numeric_limits<int>::max(), 0, "L0", true, 1, "L1"},
        {max + 1, 0, "L0", true, 1, "L1"},
        // The bound itself is kept; the count then restarts at the entry that follows (max % 5 = 0).
        {max, max, "L0", false, 1, "L1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        // The old main system has to leave the scene before a new one starts, or the new one would
        // find the singleton taken, as in SecondMainSystem_FailsStartUp.
        TearDown();
        scene.Clear();
        templates.clear();
        SetUp();
        // Has to follow SetUp, which deletes every key.
        engine::Settings::SetInt(MainSystem::LEVEL_INDEX_KEY, row.stored);
        // An unrelated key shows that a bad index is replaced without wiping the rest of the
        // store.
        engine::Settings::SetString("Other", "kept");
        engine::LogCapture log;
        Run(10);
        ASSERT_NE(Level(), nullptr);
        EXPECT_EQ(main->CurrentLevelIndex(), row.startIndex);
        EXPECT_EQ(Level()->sceneObject()->Name().rfind(row.startEntry, 0), 0u)
            << Level()->sceneObject()->Name();
        EXPECT_EQ(log.Has(engine::LogType::Warning, "The stored LevelIndex " + std::to_string(row.stored) +
                                                        " is out of range; starting from level 0."),
                  row.warned);

        PlayThrough();
        EXPECT_EQ(main->CurrentLevelIndex(), row.afterCompletion);
        EXPECT_EQ(engine::Settings::GetInt(MainSystem::LEVEL_INDEX_KEY), row.afterCompletion);
        ASSERT_NE(Level(), nullptr);
        EXPECT_EQ(Level()->sceneObject()->Name().rfind(row.nextEntry, 0), 0u)
            << Level()->sceneObject()->Name();
        EXPECT_EQ(engine::Settings::GetString("Other"), "kept");
    }
}

TEST_F(MainSystemTest, AbChoices_ReplaceCatalogueAndShowVibrationUI) {
    auto other = std::make_shared<LevelMasterData>();
    other->leveList = {"Levels/L4"};
    abTests->hasLevelTable = true;
    abTests->levelTable = other;
    abTests->vibrationCase = "UI_on";
    // Starting with vibration off makes the toggle visible: first the off icon shows, then the on
    // icon.
    services->vibrationEnabled = false;
    Run(10);
    EXPECT_EQ(main->GetLevelMasterData(), other);
    EXPECT_TRUE(main->ShowVibrationUI());
    EXPECT_TRUE(main->vibrationIconRoot->ActiveSelf());
    EXPECT_FALSE(main->vibrationOnIcon->ActiveSelf());
    EXPECT_TRUE(main->vibrationOffIcon->ActiveSelf());
    main->OnToggleVibration();
    EXPECT_TRUE(main->vibrationOnIcon->ActiveSelf());
    EXPECT_FALSE(main->vibrationOffIcon->ActiveSelf());
}

TEST_F(MainSystemTest, EndSequence_LoopFlag_InterstitialUnlock_AndStoredIndex) {
    // With unlock index 2, the completions of levels 0 to 4 show interstitials after 2, 3 and 4.
    // The first comes with interval 0, the others with the 30 set below.
    main->unlockInterstitialLevelIndex = 2;
    main->interstitialInterval = 30;
    Run(10);
    for (int level = 0; level < 5; ++level) PlayThrough();
    EXPECT_EQ(main->CurrentLevelIndex(), 5);
    EXPECT_EQ(engine::Settings::GetInt(MainSystem::LEVEL_INDEX_KEY), 5);
    EXPECT_EQ(services->interstitials, (std::vector<float>{0.0f, 30.0f, 30.0f}))
        << "none after levels 0 and 1, interval 0 after level 2";
    std::vector<std::string> ends;
    // Keeps the order of the end calls and drops the setup and start calls between them. Level 4
    // is the last of five entries, so the fifth end carries the loop mark.
    for (const auto& c : services->calls)
        if (c.rfind("end", 0) == 0) ends.push_back(c);
    EXPECT_EQ(ends, (std::vector<std::string>{"end", "end", "end", "end", "end looped"}));
    // Index 9 is the last entry again, but not the first completion of it.
    engine::Settings::SetInt(MainSystem::LEVEL_INDEX_KEY, 9);
    for (int level = 5; level < 10; ++level) PlayThrough();
    EXPECT_EQ(services->calls.back(), "start");
    // Counted over all ten completions: the last entry was completed twice, but the mark is given
    // once.
    EXPECT_EQ(std::count(services->calls.begin(), services->calls.end(), "end looped"), 1);
}

TEST_F(MainSystemTest, DestroyedDuringASlowInterstitial_EndSequenceStopsThere) {
    // 2000 ms is 120 frames, long enough to destroy the main system while the interstitial is
    // still open.
    services->interstitialMilliseconds = 2000;
    Run(10);
    CompleteLevel();
    for (int i = 0; i < 200 && services->interstitials.empty(); ++i) Run(1);
    ASSERT_EQ(services->interstitials.size(), 1u);

    engine::Destroy(root);
    // 180 frames are 3 s, well past the interstitial's end, so a sequence still alive would have
    // had time to store the next index.
    Run(180);
    EXPECT_FALSE(engine::Settings::HasKey(MainSystem::LEVEL_INDEX_KEY))
        << "the sequence went on after the main system was gone";
}

TEST_F(MainSystemTest, Restart_IgnoredDuringEndSequenceAndWhileLoading) {
    Run(10);
    fakes::FakeLevel* first = Level();
    CompleteLevel();
    // Two frames into a timeline of six, so the completion sequence is certainly still running.
    Run(2);
    ASSERT_TRUE(director->gameObject()->ActiveSelf());
    main->CallGameRestart();
    EXPECT_EQ(Level(), first) << "restart during the completion timeline does nothing";
    // Stops at the frame where the index changes, which is while the next level is still loading.
    for (int i = 0; i < 100 && main->CurrentLevelIndex() == 0; ++i) Run(1);
    ASSERT_TRUE(main->IsLoading());
    main->CallGameRestart();
    main->CallGameRestart();
    Run(20);
    ASSERT_NE(Level(), nullptr);
    // One start for level 0 and one for level 1; a restart accepted during the load would add a
    // third.
    EXPECT_EQ(std::count(services->calls.begin(), services->calls.end(), "start"), 2)
        << "one load, one game start";
    EXPECT_EQ(Level()->CompleteConditionCount(), 1);
    // With the level running, the same call does work: the third start comes, and the index stays
    // at 1.
    main->CallGameRestart();
    Run(20);
    EXPECT_EQ(std::count(services->calls.begin(), services->calls.end(), "start"), 3);
    EXPECT_EQ(main->CurrentLevelIndex(), 1);
}

TEST_F(MainSystemTest, SkipLevel_StepsAndStoresTheIndex_NeverBelowZero_IgnoredWhileLoading) {
    Run(10);
    struct Step {
        int step;
        int index;
    };
    // Each row goes on from the one before: 0 + 1 = 1, 1 + 2 = 3, 3 - 1 = 2, and 2 - 5 = -3 is
    // held at 0.
    for (const Step& row : {Step{1, 1}, Step{2, 3}, Step{-1, 2}, Step{-5, 0}}) {
        main->CallSkipLevel(row.step);
        ASSERT_TRUE(main->IsLoading());
        // Falls into the load begun by the line above and must be dropped; if it counted, the
        // first row would end at 2 instead of 1.
        main->CallSkipLevel(1);
        Run(20);
        EXPECT_EQ(main->CurrentLevelIndex(), row.index) << "step " << row.step;
        EXPECT_EQ(engine::Settings::GetInt(MainSystem::LEVEL_INDEX_KEY), row.index);
        ASSERT_NE(Level(), nullptr);
    }
}

TEST_F(MainSystemTest, SceneLevel_UsedOnceWithWarning_ThenCatalogue) {
    // A level already beneath the main system takes the place of the catalogue's first entry,
    // until a restart loads L0.
    auto* placed = engine::GameObject::Create("Placed", root->transform());
    placed->AddComponent<fakes::FakeLevel>();
    engine::LogCapture log;
    Run(10);
    EXPECT_EQ(Level()->sceneObject(), placed);
    EXPECT_TRUE(log.Has(engine::LogType::Warning,
                        "[<color=cyan>Main</color>] シーンに存在するレベル(Placed)を使用します。"));
    main->CallGameRestart();
    Run(10);
    ASSERT_NE(Level(), nullptr);
    EXPECT_NE(Level()->sceneObject()->Name().find("L0"), std::string::npos);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "シーンに存在するレベル"), 1);
}

TEST_F(MainSystemTest, LoadFailures_ReportTheirMessages) {
    struct Case {
        // Runs after SetUp and before the first frame, so each fault is in place when start-up
        // looks for it.
        std::function<void(MainSystemTest&)> arrange;
        std::string message;
    };
    const Case cases[] = {
        {[](MainSystemTest& t) { t.catalogue->leveList.clear(); }, "レベルが1つも登録されていません。"},
        {[](MainSystemTest& t) {
             t.catalogue->leveList[3] = "Levels/Missing";
             // 8 % 5 = 3, so the message must name the reduced entry 3 and not the stored index.
             engine::Settings::SetInt(MainSystem::LEVEL_INDEX_KEY, 8);
         },
         "レベル(3)が見つかりません。"},
        {[](MainSystemTest& t) {
             t.catalogue->leveList.clear();
             // The cleared list makes this the sole entry, so index 0 is certain to pick it.
             t.AddTemplate("Levels/Plain", false);
         },
         "がILevelを実装していません。"},
        {[](MainSystemTest& t) { engine::DestroyImmediate(t.services->gameObject()); },
         "ISoundPlayerが見つかりません。"},
        {[](MainSystemTest& t) { t.main->abTestManager = nullptr; }, "AbTestManagerが見つかりません。"},
        {[](MainSystemTest& t) { t.main->vibrationOnIcon = nullptr; },
         "バイブレーションUIが設定されていません。"},
    };
    for (const Case& c : cases) {
        TearDown();
        scene.Clear();
        templates.clear();
        SetUp();
        c.arrange(*this);
        engine::LogCapture log;
        Run(10);
        EXPECT_TRUE(log.Has(engine::LogType::Exception, "[<color=cyan>Main</color>] ")) << c.message;
        EXPECT_TRUE(log.Has(engine::LogType::Exception, c.message)) << c.message;
        EXPECT_EQ(main->CurrentLevel(), nullptr) << c.message;
    }
}

TEST_F(MainSystemTest, SecondMainSystem_FailsStartUp) {
    // Lets the first main system take the singleton before the second one exists.
    Run(2);
    auto* second = engine::GameObject::Create("Second")->AddComponent<MainSystem>();
    engine::LogCapture log;
    Run(2);
    EXPECT_TRUE(log.Has(engine::LogType::Exception,
                        "[<color=cyan>Second</color>] 既にSingletonが設定されています。"));
    EXPECT_EQ(MainSystem::Singleton(), main);
    (void)second;
}

TEST_F(MainSystemTest, MissingScreenInput_FailsStartUp) {
    // Input is the only role a second fake without IScreenInput cannot cover, so drop all and add players.
    struct PlayersOnly : engine::Component, ISoundPlayer, IVibrationPlayer {
        int PlaySe(const std::string&, float, bool, bool, float, float, bool) override { return 0; }
        int PlaySeIfLouder(const std::string&, float, float, bool) override { return 0; }
        void PlayVibration() override {}
        bool VibrationEnabled() const override { return false; }
        void HandleToggleVibration() override {}
    };
    // Removed at once rather than at the end of a frame, so that start-up cannot still find this
    // fake's screen input.
    engine::DestroyImmediate(services->gameObject());
    engine::GameObject::Create("Players", root->transform())->AddComponent<PlayersOnly>();
    engine::LogCapture log;
    Run(3);
    EXPECT_TRUE(
        log.Has(engine::LogType::Exception, "[<color=cyan>Main</color>] IScreenInputが見つかりません。"));
}

TEST_F(MainSystemTest, HitStop_SlowsThenRestores_DropsOverlapsAndZeroDuration) {
    Run(10);
    main->EmitHitStop(0);
    EXPECT_FALSE(MainSystem::IsInSlowMotion());
    main->EmitHitStop(0.5f, 0.3f, 0.1f);
    EXPECT_TRUE(MainSystem::IsInSlowMotion());
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.1f);
    // If accepted, this call would raise the scale to 0.5, so an unchanged 0.1 shows that it was
    // dropped.
    main->EmitHitStop(2.0f, 0.3f, 0.5f);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.1f) << "a second hit stop meanwhile is dropped";
    int frames = 0;
    // Measured in scaled time, the 0.5 s would take 5 s or 300 frames, and the loop would give up
    // at 100.
    while (engine::Time::timeScale() < 1.0f && frames < 100) {
        Run(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 2) << "about 0.5 s of real time at scale 0.1";
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_TRUE(MainSystem::IsInSlowMotion()) << "the 30 ms interval still runs";
    // Three frames are 50 ms, enough to pass the 30 ms interval.
    Run(3);
    EXPECT_FALSE(MainSystem::IsInSlowMotion());
}

// The time scale and the slow-motion state are static and outlive the main system, so a hit stop
// cut short must still undo both; otherwise the game would stay slow and later hit stops would be
// dropped.
TEST_F(MainSystemTest, CancelledHitStop_RestoresTimeScaleAndUnblocks) {
    Run(10);
    main->EmitHitStop(0.5f);
    engine::Destroy(root);
    Run(40);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(MainSystem::IsInSlowMotion());
}

TEST_F(MainSystemTest, PlaySE_SameNameTwiceInAFrame_SecondIsDropped) {
    Run(10);
    EXPECT_EQ(main->PlaySE("hit"), 3);
    EXPECT_EQ(main->PlaySE("hit"), -1);
    // Both play methods share one guard, so a name played through one is blocked in the other; -1
    // stands for a dropped sound.
    EXPECT_EQ(main->PlaySE2("hit"), -1);
    EXPECT_EQ(main->PlaySE2("wave", -3, 1.5f), 4);
    // Of the four calls so far, the two dropped ones never reached the player.
    EXPECT_EQ(services->sounds.size(), 2u);
    EXPECT_FLOAT_EQ(services->sounds[1].pitch, 1.5f);
    Run(1);
    EXPECT_EQ(main->PlaySE("hit", 0, false, true, true), 3) << "the guard clears every frame";
    // The pitch is random here, so the test can check just its range.
    EXPECT_GE(services->sounds.back().pitch, 0.75f);
    EXPECT_LE(services->sounds.back().pitch, 1.25f);
}

} // namespace

TEST_F(MainSystemTest, CompletedLevel_FinalHitPlaysInSlowMotion_ThenTimeRunsAtFullSpeed) {
    main->completeSlowMotionDuration = 0.5f;
    main->completeSlowMotionTimeScale = 0.25f;
    Run(10);
    CompleteLevel();
    Run(1);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.25f);
    // Together with the frame above, 41 frames or 0.68 s of real time. Counted in scaled time, 0.5
    // s at 0.25 would last 2 s, and the scale would still be low.
    Run(40);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f) << "half a second of real time later";
    EXPECT_FALSE(MainSystem::IsInSlowMotion());
}

// The progress display beneath the main system: labels, one marker per standing target that goes
// when the target is achieved, and the fade in at each level start.
TEST_F(MainSystemTest, LevelProgress_CountsTargets_MarksTheStandingOnes_AndFadesIn) {
    auto* progress = engine::GameObject::Create("Progress", root->transform())->AddComponent<LevelProgress>();
    auto* labels = engine::GameObject::Create("Labels");
    progress->levelLabel = labels->AddComponent<engine::Text>();
    progress->remainingLabel =
        engine::GameObject::Create("Left", labels->transform())->AddComponent<engine::Text>();
    progress->screenFade = engine::GameObject::Create("Fade")->AddComponent<engine::CanvasGroup>();
    progress->markerMesh = engine::Mesh::CreateCube();
    progress->markerMaterial = engine::Material::Create("Unlit", "Marker");
    // 15 frames: after the first ten the fade is still under way, and twenty more see it finished.
    progress->fadeInDuration = 0.25f;
    Run(10);
    ASSERT_NE(Level(), nullptr);
    ASSERT_EQ(progress->TargetCount(), 1);
    EXPECT_EQ(progress->levelLabel->text, "LEVEL 1");
    EXPECT_EQ(progress->remainingLabel->text, "1 LEFT");
    engine::GameObject* marker = progress->MarkerOf(0);
    ASSERT_NE(marker, nullptr);
    const engine::Vector3 target =
        Level()->sceneObject()->GetComponentInChildren<fakes::FakeCondition>()->transform()->Position();
    // The marker bobs around its height above the target, so the lowest point of the swing is the
    // bound that holds in any frame.
    EXPECT_GT(marker->transform()->Position().y,
              target.y + progress->markerHeight - progress->markerBobAmplitude);
    EXPECT_LT(progress->ScreenFadeAlpha(), 1.0f);
    Run(20);
    EXPECT_EQ(progress->ScreenFadeAlpha(), 0.0f) << "clear once the fade-in has run";

    // The handle turns false once the object is gone, which the raw pointer could not tell.
    engine::Handle<engine::GameObject> gone(marker);
    CompleteLevel();
    Run(1);
    EXPECT_EQ(progress->RemainingCount(), 0);
    EXPECT_EQ(progress->remainingLabel->text, "DONE");
    EXPECT_FALSE(gone) << "the achieved target's marker is removed";
    EXPECT_EQ(progress->MarkerOf(0), nullptr);

    // Fires the same target a second time, while the finished level is still there. The label
    // shows LEVEL 2, so the repeat did not advance the index twice.
    PlayThrough();
    EXPECT_EQ(progress->levelLabel->text, "LEVEL 2");
    EXPECT_EQ(progress->remainingLabel->text, "1 LEFT") << "the next level's targets, not the old ones";
    EXPECT_NE(progress->MarkerOf(0), nullptr);
}
