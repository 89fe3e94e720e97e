// The game's executable. Headless for now: it builds a small demo scene, runs it on the virtual
// clock and prints what happened.
#include "engine/app/CommandLine.h"
#include "engine/app/HeadlessDriver.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

const std::vector<std::string> KNOWN_FLAGS = {"headless", "frames", "data-dir", "assets", "help", "fps"};

void PrintUsage() {
    std::printf("usage: chainslash [--headless] [--frames N] [--fps HZ] [--data-dir DIR] [--assets DIR]\n"
                "  --headless      run without a window on the virtual clock and print a summary\n"
                "  --frames N      frames to run headless (default 600)\n"
                "  --fps HZ        headless frame rate (default 60)\n"
                "  --data-dir DIR  user data folder (stored settings, log)\n"
                "  --assets DIR    asset folder (default: found next to the executable)\n");
}

// A spinning marker that counts its own updates and blinks on a routine.
class Spinner : public engine::Component {
public:
    void Start() override { StartRoutine(Blink()); }
    void Update() override {
        transform()->Rotate({0, 90 * engine::Time::deltaTime(), 0});
        ++updates;
    }
    engine::Routine Blink() {
        for (;;) {
            co_yield engine::WaitForSeconds(0.5f);
            ++blinks;
        }
    }
    int updates = 0;
    int blinks = 0;
};

} // namespace

int main(int argc, char** argv) {
    engine::CommandLine args(argc, argv);
    if (args.Has("help")) {
        PrintUsage();
        return 0;
    }
    auto unknown = args.Unknown(KNOWN_FLAGS);
    if (!unknown.empty()) {
        std::fprintf(stderr, "chainslash: unknown flag --%s\n", unknown.front().c_str());
        PrintUsage();
        return 2;
    }
    if (auto dir = args.Value("data-dir")) engine::Paths::SetUserDataDir(*dir);
    if (auto dir = args.Value("assets")) engine::Paths::SetAssetsDir(*dir);
    engine::Log::OpenFile(engine::Paths::UserDataDir() + "log.txt");

    engine::Time::Reset();
    engine::Scene scene("Game");
    engine::GameObject* marker = engine::GameObject::Create("Spinner");
    auto* spinner = marker->AddComponent<Spinner>();

    const int frames = args.Int("frames", 600);
    engine::HeadlessDriver driver(scene, args.Double("fps", 60.0));
    auto started = std::chrono::steady_clock::now();
    driver.Run(frames);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int runs = engine::Settings::GetInt("HeadlessRuns", 0) + 1;
    engine::Settings::SetInt("HeadlessRuns", runs);
    engine::Settings::Save();

    std::printf("chainslash headless: %lld frames, %.2f s of game time in %.3f s of wall time\n",
                static_cast<long long>(driver.FramesRun()), engine::Time::time(), wall);
    std::printf("  spinner: %d updates, %d blinks, yaw %.1f deg\n", spinner->updates, spinner->blinks,
                marker->transform()->EulerAngles().y);
    std::printf("  headless runs recorded in %s: %d\n", engine::Paths::UserDataDir().c_str(), runs);
    return 0;
}
