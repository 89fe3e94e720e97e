// The level bot plays every level of every catalogue that has levels, through the player's input
// path, for every seed of 1..10; the catalogue choice refuses unknown and empty catalogues and loads
// every shipped one.
#include "../GameSession.h"
#include "Bot.h"
#include "Catalogue.h"
#include "GameSetup.h"
#include "RunReport.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "framework/LevelMasterData.h"
#include "framework/MainSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

class BotTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/chainslash-bot-XXXXXX";
        dataDir = mkdtemp(pattern);
        Paths::SetUserDataDir(dataDir);
        Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        Settings::Reset();
        Time::Reset();
        PrepareGame();
    }
    void TearDown() override {
        Settings::Reset();
        std::filesystem::remove_all(dataDir);
    }
    std::string dataDir;
};

TEST_F(BotTest, CatalogueChoice_RefusesUnknownAndEmpty_LoadsEveryShippedOne) {
    std::string error;
    EXPECT_EQ(LoadCatalogue("V99", error), nullptr);
    EXPECT_NE(error.find("no level catalogue \"V99\""), std::string::npos) << error;
    EXPECT_NE(error.find("V14_1"), std::string::npos) << "names the known ones: " << error;
    // Every catalogue the level table can draw has levels of its own.
    for (const char* name : {"V13_1", "V14_1", "V14_2"}) {
        error.clear();
        auto catalogue = LoadCatalogue(name, error);
        ASSERT_NE(catalogue, nullptr) << name << ": " << error;
        EXPECT_GE(catalogue->Count(), 2) << name;
    }

    const std::filesystem::path assets = std::filesystem::path(dataDir) / "assets";
    std::filesystem::create_directories(assets / CATALOGUE_FOLDER);
    std::ofstream(assets / CATALOGUE_FOLDER / "Empty.json")
        << R"({"kind": "data", "type": "LevelMasterData", "fields": {"leveList": []}})";
    Paths::SetAssetsDir(assets.string());
    error.clear();
    EXPECT_EQ(LoadCatalogue("Empty", error), nullptr);
    EXPECT_NE(error.find("has no levels"), std::string::npos) << error;
    Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
}

// The shipped catalogues, read from the asset folder when the tests are listed, so that each is
// played by a test (and a process) of its own.
std::vector<std::string> ShippedCatalogues() {
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::path(CHAINSLASH_SOURCE_DIR "/assets") / CATALOGUE_FOLDER;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(BotTest, ShippedCatalogues_AreTheOnesTheGameFinds_AndOneHasLevels) {
    EXPECT_EQ(ShippedCatalogues(), CatalogueNames());
    int withLevels = 0;
    for (const std::string& name : CatalogueNames()) {
        std::string error;
        withLevels += LoadCatalogue(name, error) ? 1 : 0;
    }
    EXPECT_GE(withLevels, 1) << "at least one catalogue has levels";
}

// One case per catalogue and seed, so ctest plays them in separate processes side by side.
struct CatalogueRun {
    std::string catalogue;
    int seed;
};

// The sanitizer build looks for memory faults along the way, and a seed of each catalogue shows
// them; the ten seeds are the optimised build's, which plays them twenty times faster.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SEEDS = 1;
#else
constexpr int SEEDS = 10;
#endif

std::vector<CatalogueRun> EveryShippedCatalogueAndSeed() {
    std::vector<CatalogueRun> runs;
    for (const std::string& name : ShippedCatalogues())
        for (int seed = 1; seed <= SEEDS; ++seed) runs.push_back({name, seed});
    return runs;
}

// Names the run in ctest's listing instead of its bytes.
void PrintTo(const CatalogueRun& run, std::ostream* os) {
    *os << run.catalogue << " seed " << run.seed;
}

class CatalogueBot : public BotTest, public ::testing::WithParamInterface<CatalogueRun> {};

TEST_P(CatalogueBot, CompletesEveryLevelWithinTheLimit_FirstLevelWithoutRetry) {
    const CatalogueRun run = GetParam();
    std::string error;
    auto catalogue = LoadCatalogue(run.catalogue, error);
    if (!catalogue) GTEST_SKIP() << run.catalogue << " has no levels: " << error;
    Settings::Reset();
    StoreDefaultAbDraws();
    // What --seed does: the engine's random numbers and the bot's own choices start from it.
    Random::InitState(run.seed);
    Time::Reset();
    LogCapture log;
    Scene scene("Game");
    RunReport* report = BuildGame(scene);
    ASSERT_NE(report, nullptr);
    UseCatalogue(*report, catalogue);
    LevelBot::Options options;
    options.seed = static_cast<uint32_t>(run.seed);
    LevelBot bot(options);
    std::string trace;
    bot.trace = [&](const std::string& line) { trace += line + "\n"; };
    HeadlessDriver driver(scene);
    driver.beforeFrame = [&](int64_t f) {
        report->frame = f;
        bot.OnFrameStart(f);
    };
    // 60 s of game time per level is the bot's own limit; this only stops a game that hangs.
    driver.Run(static_cast<int64_t>(catalogue->Count()) * 70 * 60, [&] { return bot.Done(); });
    ASSERT_NE(Corvane::MainSystem::Singleton(), nullptr);
    EXPECT_EQ(Corvane::MainSystem::Singleton()->GetLevelMasterData(), catalogue) << "the choice won";
    EXPECT_TRUE(bot.Done());
    EXPECT_FALSE(bot.Failed()) << trace;
    int completed = 0;
    for (const auto& r : bot.Results()) {
        EXPECT_TRUE(r.completed) << "level " << r.levelIndex << " after " << r.slashes
                                 << " slashes: " << r.strokes;
        EXPECT_LE(r.seconds, 60.0f) << "level " << r.levelIndex;
        EXPECT_GE(r.slashes, 1);
        completed += r.completed ? 1 : 0;
    }
    EXPECT_EQ(completed, catalogue->Count());
    EXPECT_EQ(report->completions.size(), static_cast<size_t>(completed)) << "the game counted them too";
    // The first level teaches the game: nothing in it may be knocked out of the chain's reach.
    ASSERT_FALSE(bot.Results().empty());
    EXPECT_EQ(bot.Results().front().strokes.find("retry"), std::string::npos)
        << bot.Results().front().strokes;
    EXPECT_EQ(log.Errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Catalogues, CatalogueBot, ::testing::ValuesIn(EveryShippedCatalogueAndSeed()),
                         [](const ::testing::TestParamInfo<CatalogueRun>& info) {
                             return info.param.catalogue + "_seed" + std::to_string(info.param.seed);
                         });

} // namespace
