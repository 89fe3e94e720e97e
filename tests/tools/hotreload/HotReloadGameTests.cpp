// Hot reload in a running headless game: saving the current level's file restarts it with the new
// data at the same catalogue position and camera; a broken save keeps the old level, names the file
// and the place in the log and on screen; a saved material changes the material in use.
#include "../../e2e/GameSession.h"
#include "HotReloadHook.h"

#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Transform.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeInfo.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

namespace fs = std::filesystem;

namespace {
// Allocations made through operator new on each thread, to show that a quiet frame makes none; the
// game's worker threads (clip loading, analytics) allocate whenever they run and are not counted.
thread_local long g_allocations = 0;
} // namespace

// Every plain form replaced together, so each allocation and release goes through malloc and free
// (the aligned forms keep the library's own pair).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

constexpr const char* LEVEL = "Levels/V14_1/Level01.json";

class HotReloadGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/chainslash-hotreload-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        fs::copy(CHAINSLASH_SOURCE_DIR "/assets", base / "assets", fs::copy_options::recursive);
        fs::create_directories(base / "data");
        engine::Paths::SetUserDataDir((base / "data").string());
        engine::Paths::SetAssetsDir((base / "assets").string());
        engine::Resources::UnloadAll();
        engine::Settings::Reset();
        StoreDefaultAbDraws();
        engine::Time::Reset();
        PrepareGame();
        scene = std::make_unique<engine::Scene>("Game");
        report = BuildGame(*scene);
        ASSERT_NE(report, nullptr);
        std::string error;
        ASSERT_TRUE(hook.Start(*scene, error)) << error;
        driver = std::make_unique<engine::HeadlessDriver>(*scene);
        driver->beforeFrame = [this](int64_t f) {
            report->frame = f;
            hook.OnFrameStart();
        };
    }
    void TearDown() override {
        driver.reset();
        scene.reset();
        engine::Resources::UnloadAll();
        engine::Settings::Reset();
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        fs::remove_all(base);
    }

    engine::Json Read(const std::string& relative) const {
        std::ifstream in(base / "assets" / relative);
        return engine::Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // As an editor saves: a new file renamed over the old one.
    void Save(const std::string& relative, const engine::Json& document) {
        const fs::path target = base / "assets" / relative;
        std::ofstream(base / "saving.tmp") << document.dump(2);
        fs::rename(base / "saving.tmp", target);
    }
    bool Run(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            driver->StepFrame();
            if (done()) return true;
        }
        return false;
    }
    static engine::GameObject* Level() {
        Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
        Corvane::ILevel* level = main ? main->CurrentLevel() : nullptr;
        return level ? level->sceneObject() : nullptr;
    }
    static bool LevelHas(const char* child) {
        engine::GameObject* level = Level();
        return level && level->transform()->Find(child);
    }

    fs::path base;
    std::unique_ptr<engine::Scene> scene;
    std::unique_ptr<engine::HeadlessDriver> driver;
    RunReport* report = nullptr;
    HotReloadHook hook;
};

TEST_F(HotReloadGameTest, SavedLevel_RestartsWithTheNewData_ABrokenSaveKeepsTheOldLevel) {
    ASSERT_TRUE(Run([] { return Level() != nullptr; }, 600));
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    const int index = main->CurrentLevelIndex();
    const engine::Vector3 camera = main->MainCamera()->transform()->Position();
    const int starts = report->starts;

    engine::Json level = Read(LEVEL);
    level["root"]["children"].push_back({{"name", "SavedMarker"}});
    Save(LEVEL, level);
    ASSERT_TRUE(Run([] { return LevelHas("SavedMarker"); }, 600)) << "the saved level never showed";
    EXPECT_EQ(hook.Restarts(), 1);
    EXPECT_EQ(main->CurrentLevelIndex(), index);
    EXPECT_EQ(main->MainCamera()->transform()->Position(), camera);
    EXPECT_TRUE(Run([&] { return report->starts > starts; }, 600)) << "the restarted level never started";
    EXPECT_EQ(hook.ShownError(), "");

    engine::LogCapture log;
    level["root"]["components"][3]["fields"]["maxCount"] = "four";
    level["root"]["children"].back()["name"] = "BrokenMarker";
    Save(LEVEL, level);
    Run([] { return false; }, 30);
    const std::string place = "assets/Levels/V14_1/Level01.json: /root/components/3/fields/maxCount";
    EXPECT_TRUE(log.Has(engine::LogType::Error, "assets/Levels/V14_1/Level01.json was not reloaded"));
    EXPECT_TRUE(log.Has(engine::LogType::Error, place));
    EXPECT_NE(hook.ShownError().find(place), std::string::npos) << hook.ShownError();
    EXPECT_TRUE(LevelHas("SavedMarker"));
    EXPECT_EQ(hook.Restarts(), 1);
    // Another file saving well leaves the level's error on screen.
    Save("Materials/Bomb.json", Read("Materials/Bomb.json"));
    Run([] { return false; }, 2);
    EXPECT_NE(hook.ShownError().find(place), std::string::npos) << hook.ShownError();

    // RETRY plays the version that loaded, not the broken file.
    main->CallGameRestart();
    ASSERT_TRUE(Run([] { return Level() == nullptr; }, 60));
    ASSERT_TRUE(Run([] { return Level() != nullptr; }, 600));
    EXPECT_TRUE(LevelHas("SavedMarker"));
    EXPECT_FALSE(LevelHas("BrokenMarker"));

    // Mending the file clears the error and plays it.
    level["root"]["components"][3]["fields"]["maxCount"] = 4;
    Save(LEVEL, level);
    ASSERT_TRUE(Run([] { return LevelHas("BrokenMarker"); }, 600));
    EXPECT_EQ(hook.ShownError(), "");
    EXPECT_EQ(main->CurrentLevelIndex(), index);
}

TEST_F(HotReloadGameTest, AFrameWithNothingSaved_AllocatesNothingInTheWatch) {
    ASSERT_TRUE(Run([] { return Level() != nullptr; }, 600));
    hook.OnFrameStart();
    const long before = g_allocations;
    for (int i = 0; i < 100; ++i) hook.OnFrameStart();
    EXPECT_EQ(g_allocations, before);
    // The count is live: a save that is read allocates.
    Save("Materials/Bomb.json", Read("Materials/Bomb.json"));
    hook.OnFrameStart();
    EXPECT_GT(g_allocations, before);
}

TEST_F(HotReloadGameTest, SavedMaterial_ChangesTheMaterialInUse) {
    ASSERT_TRUE(Run([] { return Level() != nullptr; }, 600));
    auto material = engine::Resources::Load<engine::Material>("Materials/Bomb");
    ASSERT_TRUE(material);
    const int restarts = hook.Restarts();
    engine::Json document = Read("Materials/Bomb.json");
    document["properties"]["_BaseColor"] = "#FF0000";
    document["properties"]["_Smoothness"] = 0.25;
    Save("Materials/Bomb.json", document);
    Run([] { return false; }, 2);
    EXPECT_EQ(engine::Resources::Load<engine::Material>("Materials/Bomb"), material);
    EXPECT_EQ(material->color(), engine::Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(material->GetFloat("_Smoothness"), 0.25f);
    // In place: the level goes on.
    EXPECT_EQ(hook.Restarts(), restarts);
}

} // namespace
