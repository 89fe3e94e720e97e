// One game session for the end-to-end tests: a private user data folder, the game scene built
// as the executable builds it, and the headless driver, torn down in the right order.
#pragma once

#include "GameSetup.h"
#include "RunReport.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/core/Math.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/render/Screen.h"
#include "framework/MainSystem.h"
#include "services/SystemService.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// An installation that drew the A/B groups these tests were written against (level table V14_1,
// vibration toggle shown); a fresh one would draw its own. Call after Settings::Reset().
inline void StoreDefaultAbDraws() {
    engine::Settings::SetString(
        Pelkin::HyperCasual::SystemService::SAVE_DATA_KEY,
        R"({"testGroupAssigned":true,"testGroupValues":["LevelTable_V14_1","Vibration_UI_on"]})");
}

// The catalogue position of a V14_1 level (-1 when it is not listed).
inline int V14_1IndexOf(const std::string& level) {
    std::ifstream file(CHAINSLASH_SOURCE_DIR "/assets/Levels/Catalogues/V14_1.json");
    const nlohmann::json json = nlohmann::json::parse(file, nullptr, false);
    if (!json.is_object()) return -1;
    const nlohmann::json& list = json["fields"]["leveList"];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == level) return static_cast<int>(i);
    return -1;
}

class GameSession {
public:
    // Builds the game; with a level index the main system opens that saved level first.
    explicit GameSession(std::optional<int> savedLevelIndex = std::nullopt) {
        char pattern[] = "/tmp/chainslash-e2e-XXXXXX";
        dataDir_ = mkdtemp(pattern);
        engine::Paths::SetUserDataDir(dataDir_);
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        engine::Settings::Reset();
        StoreDefaultAbDraws();
        engine::Time::Reset();
        if (savedLevelIndex) engine::Settings::SetInt(Corvane::MainSystem::LEVEL_INDEX_KEY, *savedLevelIndex);
        PrepareGame();
        scene = std::make_unique<engine::Scene>("Game");
        report = BuildGame(*scene);
        if (!report) return;
        driver = std::make_unique<engine::HeadlessDriver>(*scene);
        driver->beforeFrame = [this](int64_t f) { report->frame = f; };
    }
    ~GameSession() {
        driver.reset();
        scene.reset();
        engine::Settings::Reset();
        std::filesystem::remove_all(dataDir_);
    }
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    bool Ready() const { return report != nullptr; }

    // Frames run until `done` holds, at most `limit`; -1 when it never did.
    int64_t RunUntil(const std::function<bool()>& done, int limit) {
        for (int i = 1; i <= limit; ++i) {
            driver->StepFrame();
            if (done()) return i;
        }
        return -1;
    }

    // Pixel (y up) of a point given in the 1080 x 1920 reference with y from the top.
    static engine::Vector2 Pixel(engine::Vector2 reference) {
        const float sx = static_cast<float>(engine::Screen::width()) / 1080.0f;
        const float sy = static_cast<float>(engine::Screen::height()) / 1920.0f;
        return {reference.x * sx, static_cast<float>(engine::Screen::height()) - reference.y * sy};
    }

    std::unique_ptr<engine::Scene> scene;
    std::unique_ptr<engine::HeadlessDriver> driver;
    RunReport* report = nullptr;

private:
    std::string dataDir_;
};
