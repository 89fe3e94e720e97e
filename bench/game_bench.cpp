// One full 60 Hz frame of the game, headless (gameplay and physics), in the heaviest level with
// four slash men in flight: a recorded session of four drags (down, up and both sweeps) is
// replayed, and only the frames while all four rigs fly are timed.
#include "GameSetup.h"

#include "engine/app/HeadlessDriver.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "framework/MainSystem.h"
#include "slash/LocalLevel.h"
#include "slash/SlashMan.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Level06 is the heaviest level of the catalogue.
constexpr int HEAVIEST_LEVEL_INDEX = 5;
constexpr int SLASH_COUNT = 4;
constexpr int START_FRAME_LIMIT = 240;
constexpr int FINISH_FRAME_LIMIT = 600;

// One pointer event per frame, in the 1080 x 1920 reference with y from the top.
struct PointerStep {
    PointerAction action;
    Vector2 ref;
};

// Four drags back to back: press, drag, release for each, one event a frame.
std::vector<PointerStep> RecordedSession() {
    const Vector2 drags[SLASH_COUNT][2] = {
        {{540, 700}, {540, 1500}},  // down slash through the middle
        {{400, 1500}, {400, 750}},  // up slash on the left
        {{200, 1100}, {880, 1100}}, // sweep from the left
        {{880, 1000}, {200, 1000}}, // sweep from the right
    };
    std::vector<PointerStep> events;
    for (const auto& d : drags) {
        events.push_back({PointerAction::Down, d[0]});
        events.push_back({PointerAction::Move, (d[0] + d[1]) * 0.5f});
        events.push_back({PointerAction::Move, d[1]});
        events.push_back({PointerAction::Up, d[1]});
    }
    return events;
}

Vector2 Pixel(Vector2 ref) {
    const float sx = static_cast<float>(Screen::width()) / 1080.0f;
    const float sy = static_cast<float>(Screen::height()) / 1920.0f;
    return {ref.x * sx, static_cast<float>(Screen::height()) - ref.y * sy};
}

// The game scene opened on the heaviest level, with its own user data folder.
class Session {
public:
    Session() {
        char pattern[] = "/tmp/chainslash-bench-XXXXXX";
        dataDir = mkdtemp(pattern);
        Paths::SetUserDataDir(dataDir);
        Settings::Reset();
        Time::Reset();
        Settings::SetInt(Corvane::MainSystem::LEVEL_INDEX_KEY, HEAVIEST_LEVEL_INDEX);
        scene = std::make_unique<Scene>("Game");
        ok = BuildGame(*scene) != nullptr;
        driver = std::make_unique<HeadlessDriver>(*scene);
        for (int i = 0; ok && i < START_FRAME_LIMIT && !InHeaviestLevel(); ++i) driver->StepFrame();
        // The level's Start runs on its first frame.
        driver->Run(2);
        ok = ok && InHeaviestLevel();
    }
    ~Session() {
        driver.reset();
        scene.reset();
        Settings::Reset();
        std::filesystem::remove_all(dataDir);
    }

    bool InHeaviestLevel() const {
        const LocalLevel* level = Level();
        const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
        return level && !main->IsLoading() && main->CurrentLevelIndex() == HEAVIEST_LEVEL_INDEX &&
               !level->IsFinished();
    }
    static LocalLevel* Level() {
        const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
        Corvane::ILevel* level = main ? main->CurrentLevel() : nullptr;
        return level ? level->sceneObject()->GetComponent<LocalLevel>() : nullptr;
    }
    int RigsInFlight() const {
        const LocalLevel* level = Level();
        return level ? static_cast<int>(level->GetComponentsInChildren<SlashMan>().size()) : 0;
    }
    // Replays the four drags; false when they did not put four rigs in the air.
    bool Launch() {
        for (int i = 0; i < FINISH_FRAME_LIMIT && RigsInFlight() > 0; ++i) driver->StepFrame();
        for (const PointerStep& e : RecordedSession()) {
            EventSystem::current()->FeedPointer(0, Pixel(e.ref), e.action);
            driver->StepFrame();
        }
        return RigsInFlight() == SLASH_COUNT;
    }
    void Frame() { driver->StepFrame(); }

    bool ok = false;

private:
    std::string dataDir;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<HeadlessDriver> driver;
};

void BM_GameFrame_HeaviestLevel_FourSlashesInFlight(benchmark::State& state) {
    PrepareGame();
    auto session = std::make_unique<Session>();
    if (!session->ok || !session->Launch()) {
        state.SkipWithError("the heaviest level did not start with four slashes in flight");
        return;
    }
    int64_t sessions = 1;
    int64_t launches = 1;
    for (auto _ : state) {
        if (session->RigsInFlight() < SLASH_COUNT || !session->InHeaviestLevel()) {
            state.PauseTiming();
            // A finished level moves on: open the heaviest one again.
            if (!session->InHeaviestLevel()) {
                session.reset();
                session = std::make_unique<Session>();
                ++sessions;
            }
            const bool launched = session->ok && session->Launch();
            ++launches;
            state.ResumeTiming();
            if (!launched) {
                state.SkipWithError("the replayed drags did not put four slashes in flight");
                break;
            }
        }
        session->Frame();
    }
    state.counters["sessions"] = static_cast<double>(sessions);
    // Each launch is a round of four slashes; the timed frames all start with four in flight.
    state.counters["launches"] = static_cast<double>(launches);
}
BENCHMARK(BM_GameFrame_HeaviestLevel_FourSlashesInFlight)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

// The assets come from --assets <dir>, else from the source tree this file sits in.
int main(int argc, char** argv) {
    std::string assets = (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets").string();
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--assets" && i + 1 < argc)
            assets = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    if (!Paths::SetAssetsDir(assets)) {
        Log::Error("no assets folder at " + assets);
        return 1;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
