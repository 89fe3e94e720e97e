// A level bot: plays the running catalogue level after level through the player's input path.
// It aims strokes at the level's remaining completion targets, projected into screen space with
// the main camera, and feeds the drags as pointer samples, exactly as a finger would.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/ui/EventSystem.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Corvane {
class ILevelCompleteCondition;
}
class VoxelGenerator;
namespace Pelkin::HyperCasual {
class AdOverlay;
}

class LevelBot {
public:
    struct Options {
        // Game seconds a level may take before it counts as failed.
        float levelTimeout = 60.0f;
        // Levels to complete; 0 means one round of the running catalogue.
        int levels = 0;
        // Seeds the bot's own choices; the game's random numbers are never touched.
        uint32_t seed = 1;
    };
    struct LevelResult {
        int levelIndex = 0;
        bool completed = false;
        int slashes = 0;
        float seconds = 0;
        // The strokes used, e.g. "down down left".
        std::string strokes;
    };
    enum class Stroke { Down, Up, LeftSweep, RightSweep };

    explicit LevelBot(Options options);
    ~LevelBot();
    LevelBot(const LevelBot&) = delete;
    LevelBot& operator=(const LevelBot&) = delete;

    // Where the bot's pointer samples go; by default the current event system. A recording
    // session also keeps them (the frame is the one they are fed at).
    std::function<void(int64_t frame, int pointerId, const engine::Vector2& pixel, engine::PointerAction)>
        feed;
    // Told what the bot aims at and how, one line per drag; for diagnosing a level it cannot finish.
    std::function<void(const std::string&)> trace;
    // Told when a level is completed or given up.
    std::function<void(const LevelResult&)> onLevelFinished;

    // Once per frame from the driver's beforeFrame, before the scene steps.
    void OnFrameStart(int64_t frame);

    bool Done() const { return done_; }
    bool Failed() const { return failed_; }
    const std::vector<LevelResult>& Results() const { return results_; }

    static const char* StrokeName(Stroke stroke);

private:
    struct Target {
        engine::Handle<engine::GameObject> object;
        std::shared_ptr<bool> completed;
        // A character's root stays where it stood once its body is struck loose; it is aimed at
        // through its head, less the head's height above the root when the level began.
        std::optional<engine::Vector3> headOffset;
        // How deep it lay when last aimed at, and strokes aimed at it while it lay deep.
        std::optional<float> lastDepth;
        int deepStrokes = 0;
        // A voxel figure's hit points: the bot sees which strokes break chunks off it.
        engine::Handle<VoxelGenerator> voxels;
        std::optional<float> lastHp;
        // The last stroke aimed at it, kept while it still breaks chunks off.
        std::optional<Stroke> lastStroke;
        bool lastGroundLine = false;
        bool lastLow = false;
        // Where it was aimed at then, and the kinds of stroke that have passed it by since it last moved.
        std::optional<engine::Vector3> lastAim;
        uint8_t missed = 0;
    };
    struct Sample {
        int64_t frame;
        engine::Vector2 pixel;
        engine::PointerAction action;
    };

    void Deliver(int64_t frame);
    bool CloseAdvertisement(int64_t frame);
    void BeginLevel(engine::GameObject* level);
    void FinishLevel(bool completed);
    bool LevelCompleted() const;
    // The first remaining target, rotating with the attempts so a stuck one does not block others.
    Target* ChooseTarget();
    void PlanDrag(int64_t frame, const engine::Vector3& world, Target& target);
    void Drag(int64_t frame, engine::Vector2 from, engine::Vector2 to, int steps);

    Options options_;
    std::mt19937 random_;
    std::vector<LevelResult> results_;
    LevelResult current_;
    engine::Handle<engine::GameObject> level_;
    engine::Handle<Pelkin::HyperCasual::AdOverlay> adOverlay_;
    bool adOverlaySought_ = false;
    std::vector<Target> targets_;
    std::deque<Sample> pending_;
    float levelStart_ = 0;
    // Game time before which no new drag starts (the last stroke is still playing out).
    float nextDragAt_ = 0;
    // Drags aimed at each target so far (same order as targets_), and the try being planned.
    std::vector<int> tries_;
    int chosenTry_ = 0;
    // Drags aimed at targets out of reach since the level (re)started, and true from asking for
    // a restart until the restarted level begins.
    int deepTries_ = 0;
    bool retrying_ = false;
    // Retries of the level being played.
    int retries_ = 0;
    int levelsWanted_ = 0;
    bool levelOver_ = false;
    bool done_ = false;
    bool failed_ = false;
};
