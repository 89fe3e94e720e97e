#include "Bot.h"

#include "characters/FragileRagdoll.h"
#include "engine/core/Component.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "framework/AbstractLevel.h"
#include "framework/LevelContracts.h"
#include "framework/MainSystem.h"
#include "services/AdOverlay.h"
#include "slash/SlashSystem.h"
#include "voxel/VoxelGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

using engine::Vector2;
using engine::Vector3;

namespace {

// Game seconds after a level starts before the first drag (the level settles), and after a
// release before the next one (the stroke plays out and its hits land).
constexpr float SETTLE_SECONDS = 0.5f;
constexpr float STROKE_SECONDS = 1.2f;
// Frames the finger rests after the press, and frames of movement, as in a quick human drag.
constexpr int PRESS_FRAMES = 2;
constexpr int DRAG_FRAMES = 12;
// Drags stay below the buttons along the top edge (fractions of the screen height from the bottom).
constexpr float TOP_LIMIT = 0.85f;
constexpr float BOTTOM_LIMIT = 0.04f;
// Nor do they start on the advertisement banner along the bottom (a press there taps the ad, and
// the game never sees it): they keep this far above it.
constexpr float BANNER_MARGIN = 0.02f;
// Sweeps start at this height below the target's (the sweep origin's offset above the drag's
// crossing of the slash system's sweep plane, plus its base height).
constexpr float SWEEP_DROP = 1.8f;
// The sweep origin's offset above the drag's crossing of the sweep plane (the slash system's); a
// crossing this far below the ground puts the origin on the sweep base line.
constexpr float SWEEP_HEIGHT_OFFSET = 1.5f;
// Half the width of a sweep drag (fraction of the screen width), and of a wide one.
constexpr float SWEEP_HALF_WIDTH = 0.32f;
constexpr float WIDE_SWEEP_HALF_WIDTH = 0.46f;

// Parts of a target farther than this from its root (across the floor) are not its body.
constexpr float BODY_REACH = 4.0f;

// The first tries of a target, in order; later tries vary them at random. A target in the
// middle of the screen takes the down slash first; one off to the side the sweeps, whose chain
// spins through the front corners (a down slash there tends to knock it out of reach).
struct Try {
    LevelBot::Stroke stroke;
    // Sideways shift of the drag, as a fraction of the screen width.
    float shift;
    // A sweep along the floor, as wide as the screen allows: its longer chain reaches targets at
    // the back that a sweep at the target's height only brushes.
    bool low = false;
    // A down or up slash drawn as a line on the ground through the target (see PlanDrag).
    bool groundLine = false;
};
constexpr std::array<Try, 6> CENTRE_PLAN = {{{LevelBot::Stroke::Down, 0.0f},
                                             {LevelBot::Stroke::Down, 0.05f},
                                             {LevelBot::Stroke::Down, -0.05f},
                                             {LevelBot::Stroke::LeftSweep, 0.0f},
                                             {LevelBot::Stroke::RightSweep, 0.0f},
                                             {LevelBot::Stroke::Up, 0.0f}}};
constexpr std::array<Try, 8> SIDE_PLAN = {{{LevelBot::Stroke::LeftSweep, 0.0f},
                                           {LevelBot::Stroke::RightSweep, 0.0f},
                                           {LevelBot::Stroke::Down, 0.0f},
                                           {LevelBot::Stroke::Down, 0.05f},
                                           {LevelBot::Stroke::Down, -0.05f},
                                           {LevelBot::Stroke::Up, 0.0f},
                                           {LevelBot::Stroke::LeftSweep, 0.0f, true},
                                           {LevelBot::Stroke::RightSweep, 0.0f, true}}};
// A target knocked deep into the level: a drag across its place on the screen misses it to the
// side, and a down slash reaches it only with the slow end of its chain, pushing it deeper. A wide
// sweep along the floor crosses it with the middle of the chain at speed; a line on the ground
// through it, long on the screen, lays the whole chain down along it (shifts in world units).
constexpr std::array<Try, 5> DEEP_PLAN = {{{LevelBot::Stroke::LeftSweep, 0.0f, true},
                                           {LevelBot::Stroke::RightSweep, 0.0f, true},
                                           {LevelBot::Stroke::Down, 0.0f, false, true},
                                           {LevelBot::Stroke::LeftSweep, 0.0f},
                                           {LevelBot::Stroke::RightSweep, 0.0f}}};
// Sideways spread of a stroke drawn again because it broke chunks off (fraction of the width).
constexpr float REPEAT_SHIFT = 0.05f;
// A target that moved less than this since the last stroke at it was not touched by it.
constexpr float MISS_DISTANCE = 0.05f;
constexpr int MAX_SKIPPED_TRIES = 8;
// Kinds of stroke as far as where they reach: a down slash, an up slash, a sweep, a sweep along the floor.
constexpr uint8_t ALL_FAMILIES = 0xF;
uint8_t FamilyOf(LevelBot::Stroke stroke, bool low) {
    switch (stroke) {
    case LevelBot::Stroke::Down:
        return 1;
    case LevelBot::Stroke::Up:
        return 2;
    case LevelBot::Stroke::LeftSweep:
    case LevelBot::Stroke::RightSweep:
        return low ? 8 : 4;
    }
    return 0;
}
// Targets farther than this from the screen's middle (fraction of the width) are off to the side.
constexpr float SIDE_OFFSET = 0.05f;
// Targets beyond this depth are deep in the level; beyond the second, or this far to a side, no
// stroke strikes them hard enough any more, and after a few tries there the level is started again.
constexpr float DEEP_Z = 6.0f;
constexpr float OUT_OF_REACH_Z = 9.0f;
constexpr float OUT_OF_REACH_X = 5.0f;
constexpr int DEEP_TRIES_BEFORE_RETRY = 3;
constexpr int DEEP_STROKES_BEFORE_RETRY = 10;
// A deep target this much deeper than at the last stroke aimed at it is drifting away.
constexpr float DRIFT = 1.0f;
// A ground line ends no farther in than this, so that even for a deep target it runs down most
// of the screen and the drag swings a long chain.
constexpr float GROUND_LINE_NEAR_Z = -2.0f;

// The screen pixel whose ballistic ground point (the slash system's projection of the finger) is
// `ground`: a few corrections from the plain projection, which lands a little off.
Vector2 GroundToScreen(const engine::Camera& camera, const Vector3& ground) {
    Vector3 s = camera.WorldToScreenPoint(ground);
    Vector2 pixel(s.x, s.y);
    for (int i = 0; i < 8; ++i) {
        auto hit = SlashSystem::CalcBallisticHitPoint(camera, Vector3(pixel, 0), SlashSystem::HIT_SPEED,
                                                      SlashSystem::HIT_GRAVITY);
        if (!hit) break;
        const Vector3 landed = camera.WorldToScreenPoint(*hit);
        pixel += Vector2(s.x - landed.x, s.y - landed.y);
    }
    return pixel;
}

engine::Transform* HeadOf(engine::GameObject* object) {
    const FragileRagdoll* ragdoll = object->GetComponent<FragileRagdoll>();
    return ragdoll ? ragdoll->HeadTransform() : nullptr;
}

// Where the target is now: its root, or for a character the place its head says its body is.
Vector3 AimPoint(engine::GameObject* object, const std::optional<Vector3>& headOffset) {
    const Vector3 root = object->transform()->Position();
    if (headOffset)
        if (engine::Transform* head = HeadOf(object)) {
            // A body lying on the ground is aimed at where it lies, not under the ground.
            Vector3 body = head->Position() - *headOffset;
            body.y = std::max(body.y, root.y);
            return body;
        }
    return root;
}

// The box of the target's visible parts near where it stands: what a player sees of its body,
// wherever that lies (what it throws, or keeps parked out of sight, is not its body). A figure
// knocked wholly away from where it stood is what shows of it wherever it lies.
std::optional<engine::Bounds> VisibleBounds(const engine::GameObject& object) {
    const Vector3 root = object.transform()->Position();
    const auto renderers = object.GetComponentsInChildren<engine::Renderer>();
    for (const float reach : {BODY_REACH, std::numeric_limits<float>::infinity()}) {
        std::optional<engine::Bounds> box;
        for (const engine::Renderer* renderer : renderers) {
            if (!renderer->Enabled()) continue;
            const Vector3 offset = renderer->bounds().center - root;
            if (std::hypot(offset.x, offset.z) > reach) continue;
            if (box)
                box->Encapsulate(renderer->bounds());
            else
                box = renderer->bounds();
        }
        if (box) return box;
    }
    return std::nullopt;
}

} // namespace

LevelBot::LevelBot(Options options) : options_(options), random_(options.seed) {
    feed = [](int64_t, int pointerId, const Vector2& pixel, engine::PointerAction action) {
        if (engine::EventSystem* events = engine::EventSystem::current())
            events->FeedPointer(pointerId, pixel, action);
    };
}

LevelBot::~LevelBot() = default;

const char* LevelBot::StrokeName(Stroke stroke) {
    switch (stroke) {
    case Stroke::Down:
        return "down";
    case Stroke::Up:
        return "up";
    case Stroke::LeftSweep:
        return "left";
    case Stroke::RightSweep:
        return "right";
    }
    return "?";
}

void LevelBot::Deliver(int64_t frame) {
    while (!pending_.empty() && pending_.front().frame <= frame) {
        const Sample s = pending_.front();
        pending_.pop_front();
        if (feed) feed(frame, 0, s.pixel, s.action);
        if (s.action == engine::PointerAction::Up) nextDragAt_ = engine::Time::time() + STROKE_SECONDS;
    }
}

void LevelBot::OnFrameStart(int64_t frame) {
    // Samples planned for this frame go out first, whatever else happens.
    Deliver(frame);
    if (done_) return;

    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    if (!main) return;
    if (CloseAdvertisement(frame)) return;
    if (main->IsLoading()) return;
    Corvane::ILevel* level = main->CurrentLevel();
    if (!level || !level->sceneObject()) return;
    if (levelsWanted_ == 0) {
        const auto& catalogue = main->GetLevelMasterData();
        levelsWanted_ =
            options_.levels > 0 ? options_.levels : std::max(catalogue ? catalogue->Count() : 0, 1);
    }
    if (level->sceneObject() != level_.Get()) BeginLevel(level->sceneObject());
    if (levelOver_) return;

    auto* abstract = dynamic_cast<Corvane::AbstractLevel*>(level);
    if (LevelCompleted()) {
        FinishLevel(true);
        return;
    }
    if ((abstract && abstract->IsFailed()) || engine::Time::time() - levelStart_ > options_.levelTimeout) {
        FinishLevel(false);
        return;
    }
    if (!pending_.empty() || engine::Time::time() < nextDragAt_ || retrying_) return;
    if (Target* target = ChooseTarget()) {
        engine::GameObject* object = target->object.Get();
        // A figure struck limp, or a prop broken up, lies where its body fell, not where its root
        // stood: aimed at what shows of it.
        Vector3 aim = AimPoint(object, target->headOffset);
        const std::optional<engine::Bounds> shown = VisibleBounds(*object);
        if (shown && !target->headOffset) {
            aim.x = shown->center.x;
            aim.z = shown->center.z;
        }
        // A target knocked out of the chain's reach: what a player does is press RETRY. One deep in
        // the level and driven deeper since the last stroke at it counts as out of reach already:
        // what follows only drives it on. One that stays deep through many strokes is only nudged by
        // the chain's slow end.
        const bool drifting = aim.z > DEEP_Z && target->lastDepth && aim.z > *target->lastDepth + DRIFT;
        target->lastDepth = aim.z;
        const bool stuck = aim.z > DEEP_Z && ++target->deepStrokes > DEEP_STROKES_BEFORE_RETRY;
        // Nothing of it shows any more (it fell off the world): nothing left to aim at.
        const bool gone = !shown && !target->headOffset;
        if (((aim.z > OUT_OF_REACH_Z || std::fabs(aim.x) > OUT_OF_REACH_X || drifting || gone) &&
             ++deepTries_ > DEEP_TRIES_BEFORE_RETRY) ||
            stuck) {
            retrying_ = true;
            if (trace)
                trace("level " + std::to_string(current_.levelIndex) + ": " + object->Name() +
                      " is out of reach, retry");
            current_.strokes += current_.strokes.empty() ? "retry" : " retry";
            main->CallGameRestart();
            return;
        }
        PlanDrag(frame, aim, *target);
        if (trace) {
            const Vector3 p = aim;
            const Sample& down = pending_.front();
            const Sample& up = pending_.back();
            char line[256];
            std::snprintf(
                line, sizeof line, "level %d t=%.2f: %s at %s (%.2f %.2f %.2f), drag %.0f,%.0f -> %.0f,%.0f",
                current_.levelIndex, engine::Time::time() - levelStart_,
                current_.strokes.substr(current_.strokes.rfind(' ') + 1).c_str(), object->Name().c_str(), p.x,
                p.y, p.z, down.pixel.x, down.pixel.y, up.pixel.x, up.pixel.y);
            trace(line);
        }
        // The press goes out now, before this frame steps.
        Deliver(frame);
    }
}

// A full-screen advertisement that a player has to tap away (a run that draws) holds the game
// until its close button shows; the bot taps it then, as a player would.
bool LevelBot::CloseAdvertisement(int64_t frame) {
    if (!adOverlaySought_) {
        adOverlaySought_ = true;
        const Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
        const engine::Scene* scene = main ? main->gameObject()->GetScene() : nullptr;
        if (scene)
            adOverlay_ = engine::Handle<Pelkin::HyperCasual::AdOverlay>(
                scene->FindObjectOfType<Pelkin::HyperCasual::AdOverlay>());
    }
    const Pelkin::HyperCasual::AdOverlay* overlay = adOverlay_.Get();
    engine::Button* close = overlay ? overlay->CloseButton() : nullptr;
    if (!close || !close->gameObject()->ActiveInHierarchy()) return false;
    if (pending_.empty()) {
        const Vector2 at = engine::RectTransform::ScreenRectOf(close->gameObject()).center();
        pending_.push_back({frame, at, engine::PointerAction::Down});
        pending_.push_back({frame + 1, at, engine::PointerAction::Up});
        if (trace) trace("advertisement: close");
        Deliver(frame);
    }
    return true;
}

void LevelBot::BeginLevel(engine::GameObject* level) {
    level_ = engine::Handle<engine::GameObject>(level);
    targets_.clear();
    // Every completion condition the level counts: the same search the level makes at its set-up.
    for (Corvane::ILevelCompleteCondition* condition :
         level->GetComponentsInChildren<Corvane::ILevelCompleteCondition>()) {
        auto* component = dynamic_cast<engine::Component*>(condition);
        if (!component) continue;
        Target target;
        target.object = engine::Handle<engine::GameObject>(component->gameObject());
        target.completed = std::make_shared<bool>(false);
        target.voxels =
            engine::Handle<VoxelGenerator>(target.object.Get()->GetComponentInChildren<VoxelGenerator>());
        if (engine::Transform* head = HeadOf(target.object.Get()))
            target.headOffset = head->Position() - target.object.Get()->transform()->Position();
        condition->OnComplete().AddListener([flag = target.completed] { *flag = true; });
        targets_.push_back(std::move(target));
    }
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    const int index = main ? main->CurrentLevelIndex() : -1;
    // A retry plays on against the same clock and count: it is still the same level.
    if (!retrying_ || index != current_.levelIndex) {
        current_ = LevelResult{};
        current_.levelIndex = index;
        levelStart_ = engine::Time::time();
        retries_ = 0;
    } else {
        ++retries_;
    }
    retrying_ = false;
    deepTries_ = 0;
    nextDragAt_ = engine::Time::time() + SETTLE_SECONDS;
    // The level starts the same every time, so the same drags would play out the same: each retry
    // starts further into the plans.
    tries_.assign(targets_.size(), retries_);
    levelOver_ = false;
}

bool LevelBot::LevelCompleted() const {
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    auto* level = main ? dynamic_cast<Corvane::AbstractLevel*>(main->CurrentLevel()) : nullptr;
    if (level) return level->IsFinished() && !level->IsFailed();
    return !targets_.empty() &&
           std::all_of(targets_.begin(), targets_.end(), [](const Target& t) { return *t.completed; });
}

void LevelBot::FinishLevel(bool completed) {
    levelOver_ = true;
    current_.completed = completed;
    current_.seconds = engine::Time::time() - levelStart_;
    results_.push_back(current_);
    if (onLevelFinished) onLevelFinished(current_);
    if (!completed) {
        failed_ = true;
        done_ = true;
        return;
    }
    const auto completedLevels =
        std::count_if(results_.begin(), results_.end(), [](const LevelResult& r) { return r.completed; });
    if (completedLevels >= levelsWanted_) done_ = true;
}

LevelBot::Target* LevelBot::ChooseTarget() {
    // The remaining target tried least so far, first in hierarchy order among equals.
    int best = -1;
    for (size_t i = 0; i < targets_.size(); ++i) {
        const Target& t = targets_[i];
        engine::GameObject* object = t.object.Get();
        if (*t.completed || !object || !object->ActiveInHierarchy()) continue;
        if (best < 0 || tries_[i] < tries_[static_cast<size_t>(best)]) best = static_cast<int>(i);
    }
    if (best < 0) return nullptr;
    chosenTry_ = tries_[static_cast<size_t>(best)]++;
    return &targets_[static_cast<size_t>(best)];
}

void LevelBot::PlanDrag(int64_t frame, const Vector3& world, Target& target) {
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    const engine::Camera* camera = main && main->MainCamera() ? main->MainCamera() : engine::Camera::Main();
    if (!camera) return;
    const float w = static_cast<float>(std::max(engine::Screen::width(), 1));
    const float h = static_cast<float>(std::max(engine::Screen::height(), 1));
    float bottom = BOTTOM_LIMIT * h;
    if (const Pelkin::HyperCasual::AdOverlay* overlay = adOverlay_.Get(); overlay && overlay->BannerVisible())
        if (const engine::Button* banner = overlay->BannerButton())
            bottom = std::max(bottom, engine::RectTransform::ScreenRectOf(banner->gameObject()).max().y +
                                          BANNER_MARGIN * h);

    Vector3 screen = camera->WorldToScreenPoint(world);
    // Behind the camera the projection flips; aim at the middle instead.
    if (screen.z <= 0) screen = Vector3(w / 2, h / 2, 1);

    Stroke stroke;
    float shift = 0;
    float length = 1.0f;
    bool low = false;
    // Later tries alternate the two ways of drawing a down or up slash.
    bool groundLine = chosenTry_ >= 6 && chosenTry_ % 2 == 0;
    const bool side = std::fabs(screen.x - w / 2) > SIDE_OFFSET * w;
    auto planFor = [&](int tryIndex) -> const Try* {
        // A target can be knocked deep after many tries at it; every third try there is a random one.
        if (world.z > DEEP_Z)
            return tryIndex % 3 != 2 ? &DEEP_PLAN[static_cast<size_t>(tryIndex) % DEEP_PLAN.size()] : nullptr;
        if (side && tryIndex < static_cast<int>(SIDE_PLAN.size()))
            return &SIDE_PLAN[static_cast<size_t>(tryIndex)];
        if (!side && tryIndex < static_cast<int>(CENTRE_PLAN.size()))
            return &CENTRE_PLAN[static_cast<size_t>(tryIndex)];
        return nullptr;
    };
    // A stroke that broke chunks off a voxel figure is drawn again, a little to the side: a figure
    // that loses one chunk a stroke would otherwise wait through every other kind of stroke first.
    const VoxelGenerator* voxels = target.voxels.Get();
    const std::optional<float> hp = voxels ? std::optional<float>(voxels->CurrentHP()) : std::nullopt;
    const bool repeat = hp && target.lastHp && *hp < *target.lastHp && target.lastStroke;
    // A stroke after which the target has not moved at all passed it by: that kind of stroke is
    // left out for it while other kinds remain, until it moves (then it lies somewhere new).
    if (target.lastStroke && target.lastAim) {
        const float moved = engine::Vec3::Distance(world, *target.lastAim);
        if (moved < MISS_DISTANCE && !repeat)
            target.missed |= FamilyOf(*target.lastStroke, target.lastLow);
        else if (moved > MISS_DISTANCE)
            target.missed = 0;
    }
    target.lastHp = hp;
    const auto missed = [&](Stroke kind, bool isLow) {
        return (target.missed & FamilyOf(kind, isLow)) != 0 && target.missed != ALL_FAMILIES;
    };
    const Try* planned = planFor(chosenTry_);
    for (int skipped = 0; planned && missed(planned->stroke, planned->low) && skipped < MAX_SKIPPED_TRIES;
         ++skipped) {
        ++chosenTry_;
        planned = planFor(chosenTry_);
    }
    if (repeat) {
        planned = nullptr;
        stroke = *target.lastStroke;
        groundLine = target.lastGroundLine;
        shift = std::uniform_real_distribution<float>(-REPEAT_SHIFT, REPEAT_SHIFT)(random_);
    } else if (planned) {
        stroke = planned->stroke;
        shift = planned->shift;
        low = planned->low;
        groundLine = planned->groundLine;
        // Sweep first toward the side the target is on.
        if (side && screen.x > w / 2 && stroke == Stroke::LeftSweep)
            stroke = Stroke::RightSweep;
        else if (side && screen.x > w / 2 && stroke == Stroke::RightSweep)
            stroke = Stroke::LeftSweep;
    } else {
        // Any kind of stroke, a sweep along the floor too, but one that has passed it by only
        // when every kind has.
        auto draw = [&] {
            stroke = static_cast<Stroke>(std::uniform_int_distribution<int>(0, 3)(random_));
            low = (stroke == Stroke::LeftSweep || stroke == Stroke::RightSweep) &&
                  std::bernoulli_distribution(0.5)(random_);
        };
        draw();
        for (int redrawn = 0; missed(stroke, low) && redrawn < MAX_SKIPPED_TRIES; ++redrawn) draw();
        shift = std::uniform_real_distribution<float>(-0.12f, 0.12f)(random_);
        length = std::uniform_real_distribution<float>(0.6f, 1.4f)(random_);
        // A slash across a deep target's place only pushes it deeper with the chain's slow end.
        if (world.z > DEEP_Z) groundLine = true;
    }

    Vector2 from, to;
    switch (stroke) {
    case Stroke::Down:
    case Stroke::Up: {
        if (groundLine) {
            // A straight line down the field through the target, on the ground as the slash system
            // sees it (the finger's ballistic landing point), from beyond the target to the front.
            const float x = world.x + (planned ? shift : shift * 10.0f);
            from = GroundToScreen(*camera, Vector3(x, 0, world.z + 3.0f * length));
            to =
                GroundToScreen(*camera, Vector3(x, 0, std::min(world.z - 4.5f * length, GROUND_LINE_NEAR_Z)));
            // Drawn over the whole height of the drag area along the same line: the longest drag
            // the line allows swings the longest chain.
            if (std::fabs(from.y - to.y) > 1.0f) {
                const Vector2 along = (from - to) / (from.y - to.y);
                from = to + along * (TOP_LIMIT * h - to.y);
                to = to + along * (bottom - to.y);
            }
        } else {
            // A vertical drag across the target's place on the screen.
            const float x = screen.x + shift * w;
            from = Vector2(x, screen.y + 0.25f * h * length);
            to = Vector2(x, screen.y - 0.4f * h * length);
            // A target low on the screen: the drag moves up along its line rather than being cut
            // short at the bottom, so it keeps its length and its line on the ground.
            const float below = bottom - to.y;
            if (below > 0) {
                from.y += below;
                to.y += below;
            }
        }
        if (stroke == Stroke::Up) std::swap(from, to);
        break;
    }
    case Stroke::LeftSweep:
    case Stroke::RightSweep: {
        // The sweep's height follows where the release crosses the sweep plane.
        const float crossing = low ? -SWEEP_HEIGHT_OFFSET - 0.5f : std::max(world.y - SWEEP_DROP, 0.0f);
        Vector3 level =
            camera->WorldToScreenPoint(Vector3(world.x, crossing, SlashSystem::SweepPlaneDepth(*camera)));
        const float y = level.z > 0 ? level.y : screen.y;
        // The sweep starts at a fixed spot in front of the player whatever the drag's place, so
        // the drag only needs to be wide and level; it stays clear of the screen's edges.
        const float x = w / 2 + shift * w;
        const float half = (low ? WIDE_SWEEP_HALF_WIDTH : SWEEP_HALF_WIDTH) * w * length;
        from = Vector2(x - half, y);
        to = Vector2(x + half, y);
        if (stroke == Stroke::RightSweep) std::swap(from, to);
        break;
    }
    }
    auto clamp = [&](Vector2 p) {
        return Vector2(std::clamp(p.x, 0.02f * w, 0.98f * w), std::clamp(p.y, bottom, TOP_LIMIT * h));
    };
    Drag(frame, clamp(from), clamp(to), DRAG_FRAMES);
    target.lastStroke = stroke;
    target.lastGroundLine = groundLine;
    target.lastLow = low;
    target.lastAim = world;
    current_.slashes += 1;
    if (!current_.strokes.empty()) current_.strokes += ' ';
    current_.strokes += StrokeName(stroke);
}

void LevelBot::Drag(int64_t frame, Vector2 from, Vector2 to, int steps) {
    pending_.push_back({frame, from, engine::PointerAction::Down});
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        pending_.push_back(
            {frame + PRESS_FRAMES + i - 1, from + (to - from) * t, engine::PointerAction::Move});
    }
    pending_.push_back({frame + PRESS_FRAMES + steps, to, engine::PointerAction::Up});
}
