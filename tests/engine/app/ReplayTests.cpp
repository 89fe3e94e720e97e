/*
 * Runs a small physics scene without a window, records its pointer input, outcomes and state
 * checksums, then replays the recording into a freshly built copy and compares the two. In both
 * runs the driver calls beforeFrame, which sets currentFrame and hands the scene to the Recorder
 * or Replayer before the frame is stepped; presses then reach the Kicker, which pushes a box and
 * reports releases back. Perturbed replays check that the first differing frame is named. The last
 * tests examine the checksum alone, by hashing single poses and by rearranging the bodies of a
 * scene.
 */
#include "engine/app/HeadlessDriver.h"
#include "engine/app/Recorder.h"
#include "engine/app/Replayer.h"
#include "engine/app/StateChecksum.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/BaseRaycaster.h"
#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int SCREEN_W = 540;
constexpr int SCREEN_H = 960;
constexpr int INTERVAL = 10;

// The driver frame being stepped, for the handlers' logs.
int64_t currentFrame = 0;

// The game side of the fixture: takes every pointer on the screen, kicks the first box on each
// press (harder the further right), and reports each release as an outcome.
class Kicker : public BaseRaycaster, public IPointerDownHandler, public IPointerUpHandler {
public:
    void Raycast(const PointerEventData& e, std::vector<RaycastResult>& results) override {
        // The far edges are outside: at a width of 540, x = 539 hits and x = 540 misses.
        if (e.position.x < 0 || e.position.y < 0 || e.position.x >= Screen::width() ||
            e.position.y >= Screen::height())
            return;
        // Held pointers only: a device mouse also hovers between presses, a replayed one does not.
        if (e.pointerPress) Note("held", e);
        RaycastResult r;
        r.gameObject = gameObject();
        r.module = this;
        r.index = float(results.size());
        r.screenPosition = e.position;
        results.push_back(r);
    }
    void OnPointerDown(PointerEventData& e) override {
        Note("down", e);
        // The press position sets the sideways kick: x = 100 gives (100 - 270) / 50 = -3.4 and x =
        // 400 gives 2.6, so a press at another place leads to another state.
        if (Rigidbody* body = target.Get())
            body->AddForce(Vector3((e.position.x - 270.0f) / 50.0f, 4.0f, 0.0f), ForceMode::Impulse);
    }
    void OnPointerUp(PointerEventData& e) override {
        Note("up", e);
        // Left empty when a test calls Build() without setting it.
        if (report) report(currentFrame, "released", std::to_string(e.pointerId));
    }

    // Positions are cut to whole pixels, giving lines such as "13 held -1 130,200" that a test
    // looks up literally.
    void Note(const char* what, const PointerEventData& e) {
        log.push_back(std::to_string(currentFrame) + " " + what + " " + std::to_string(e.pointerId) + " " +
                      std::to_string(int(e.position.x)) + "," + std::to_string(int(e.position.y)));
    }

    Handle<Rigidbody> target;
    std::function<void(int64_t, const std::string&, const std::string&)> report;
    std::vector<std::string> log;
};

// What remains of a run once its scene is gone. Record fills only recording and log; Replay fills
// everything except recording.
struct RunResult {
    Recording recording;
    std::vector<std::string> log;
    std::string summary;
    std::optional<ReplayDifference> firstDifference;
    size_t checksumsCompared = 0;
    bool matched = false;
};

// Input, Screen, Time and the physics settings live outside any scene, so they are reset around
// the tests or at the start of a run to keep one run from colouring the next.
class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::Reset();
        Screen::Reset();
        // The macro is a string literal joined to "/assets" at compile time, so the path is fixed
        // when the tests are built.
        Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        Physics::ResetSettings();
        ASSERT_TRUE(Physics::LoadSettings());
    }
    void TearDown() override {
        Physics::ResetSettings();
        Input::Reset();
        Screen::Reset();
    }

    // A few boxes falling onto the ground and onto each other, and the kicker.
    static Kicker* Build() {
        // Build names no scene, so callers construct one first. Order and numbers are fixed,
        // because a replay can match only when it starts from the same state and the same
        // hierarchy order as the recording.
        GameObject* ground = GameObject::Create("Ground");
        ground->SetLayer(Layers::NameToLayer("Ground"));
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
        std::vector<Rigidbody*> boxes;
        for (int i = 0; i < 4; ++i) {
            GameObject* box = GameObject::Create("Box" + std::to_string(i));
            // Boxes start at different heights, offsets and angles, so they do not simply stack:
            // box 3 is at (0.9, 4.3, 0.2), turned by 30 and 75 degrees.
            box->transform()->SetPosition({0.3f * float(i), 1.0f + 1.1f * float(i), 0.2f * float(i % 2)});
            box->transform()->SetRotation(Quat::Euler({10.0f * float(i), 25.0f * float(i), 0.0f}));
            box->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
            boxes.push_back(box->AddComponent<Rigidbody>());
        }
        GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        auto* kicker = GameObject::Create("Kicker")->AddComponent<Kicker>();
        kicker->target.Reset(boxes[0]);
        return kicker;
    }

    // Records `frames` frames; `device` plays the player on Input before each frame.
    static RunResult Record(int64_t frames, const std::function<void(int64_t)>& device = {}) {
        // A test may run several sessions in one process, and each has to start from the same
        // clock.
        Time::Reset();
        Screen::SetWindowSize(SCREEN_W, SCREEN_H);
        RecordingHeader header;
        // The frame rate stays at its default and the driver below is given none. Replay passes
        // the header's rate to its driver, so the two defaults have to agree or the replay would
        // step by a different time.
        header.seed = 1234;
        header.buildVersion = "test";
        header.catalogue = "boxes";
        header.checksumInterval = INTERVAL;
        // Declared outside the block so that it outlives the scene, whose kicker holds a callback
        // referring to it.
        Recorder recorder(header);
        RunResult result;
        {
            Scene scene("Record");
            Kicker* kicker = Build();
            kicker->report = [&](int64_t f, const std::string& kind, const std::string& detail) {
                recorder.AddOutcome(f, kind, detail);
            };
            HeadlessDriver driver(scene);
            // The order counts: the input frame begins, the device acts, then the recorder looks.
            // That way a button set for frame 10 is recorded under frame 10.
            driver.beforeFrame = [&](int64_t frame) {
                currentFrame = frame;
                // What the window driver does before its beforeFrame.
                Input::BeginFrame();
                if (device) device(frame);
                recorder.OnFrameStart(frame, scene);
            };
            driver.Run(frames);
            // Frames count from 0, so a run of 120 steps frames 0 to 119; the checksum for frame
            // 120 describes the state after the last of them and needs the scene still alive.
            recorder.Finish(driver.FramesRun(), scene);
            // Copied inside the block, while the kicker still exists.
            result.log = kicker->log;
        }
        result.recording = recorder.GetRecording();
        Input::Reset();
        return result;
    }

    // Replays with no device input at all; `perturb` may disturb the run before a frame.
    static RunResult Replay(const Recording& recording,
                            const std::function<void(int64_t, Kicker&)>& perturb = {}) {
        Time::Reset();
        Screen::SetWindowSize(SCREEN_W, SCREEN_H);
        Replayer replayer(recording);
        RunResult result;
        {
            Scene scene("Replay");
            Kicker* kicker = Build();
            kicker->report = [&](int64_t f, const std::string& kind, const std::string& detail) {
                replayer.AddOutcome(f, kind, detail);
            };
            HeadlessDriver driver(scene, recording.header.frameRate);
            driver.beforeFrame = [&](int64_t frame) {
                currentFrame = frame;
                // Comes before the replayer looks and before the frame is stepped, so a change
                // made at frame 37 already acts on that frame.
                if (perturb) perturb(frame, *kicker);
                replayer.OnFrameStart(frame, scene);
            };
            // The replayer sets the length. With the recorded frames edited down to 45 the run
            // stops there, and the checksum recorded for frame 50 is the first one missed.
            driver.Run(replayer.FrameCount());
            replayer.Finish(driver.FramesRun(), scene);
            result.log = kicker->log;
        }
        result.matched = replayer.Matched();
        result.firstDifference = replayer.FirstDifference();
        result.checksumsCompared = replayer.ChecksumsCompared();
        result.summary = replayer.Summary();
        return result;
    }

    // The player: a mouse drag from frame 10 to 15, and a finger tap from frame 20 to 22.
    static void Player(int64_t frame) {
        // The press is at x = 100, frames 11 to 14 move to 110, 120, 130 and 140, and frame 15
        // releases without moving. That makes six mouse events, ahead of the finger's three.
        if (frame == 10) {
            Input::SetMousePosition({100, 200});
            Input::SetMouseButton(0, true);
        }
        if (frame > 10 && frame < 15) Input::SetMousePosition({100.0f + 10.0f * float(frame - 10), 200});
        if (frame == 15) Input::SetMouseButton(0, false);
        if (frame == 20) Input::SetTouch(3, {400, 500}, TouchPhase::Began);
        if (frame == 21) Input::SetTouch(3, {410, 505}, TouchPhase::Moved);
        if (frame == 22) Input::SetTouch(3, {410, 505}, TouchPhase::Ended);
    }
};

TEST_F(ReplayTest, FallingBoxesRunTwice_GiveTheSameChecksumEveryIntervalAndTheReplayMatches) {
    const RunResult first = Record(120);
    const RunResult second = Record(120);

    const auto& checksums = first.recording.checksums;
    // Frames 0, 10 and so on up to 120: twelve intervals plus the state before the first frame.
    ASSERT_EQ(checksums.size(), 13u);
    for (size_t i = 0; i < checksums.size(); ++i) EXPECT_EQ(checksums[i].frame, int64_t(i * INTERVAL));
    EXPECT_EQ(second.recording.checksums, checksums);
    // The boxes move, so a checksum that ignored them would show here as repeated values.
    std::set<uint64_t> distinct;
    for (const FrameChecksum& c : checksums) distinct.insert(c.value);
    // Up to five repeats are allowed, since boxes that have come to rest keep the same checksum.
    EXPECT_GE(distinct.size(), 8u);

    const RunResult replay = Replay(first.recording);
    EXPECT_TRUE(replay.matched) << replay.summary;
    EXPECT_EQ(replay.checksumsCompared, checksums.size());
}

TEST_F(ReplayTest, PlayerInput_IsRecordedAndReplayedOnTheSameFramesToTheSameOutcome) {
    const RunResult live = Record(60, Player);
    const Recording& rec = live.recording;

    // Down, four moves and up of the mouse; down, move and up of the finger.
    ASSERT_EQ(rec.events.size(), 9u);
    EXPECT_EQ(rec.events.front(),
              (PointerEvent{
                  10, EventSystem::MOUSE_POINTER_ID, PointerAction::Down, {100, 200}, SCREEN_W, SCREEN_H}));
    EXPECT_EQ(rec.events[6], (PointerEvent{20, 3, PointerAction::Down, {400, 500}, SCREEN_W, SCREEN_H}));
    EXPECT_EQ(rec.events.back(), (PointerEvent{22, 3, PointerAction::Up, {410, 505}, SCREEN_W, SCREEN_H}));
    ASSERT_EQ(rec.outcomes.size(), 2u);
    EXPECT_EQ(rec.outcomes[0], (RecordedOutcome{15, "released", "-1"}));

    // Used only to look events up by frame; no scene runs with it. At frame 13 the drag has
    // reached 100 + 10 * 3 = 130, and frame 16 lies between the drag and the tap.
    Replayer lookup(rec);
    EXPECT_EQ(lookup.EventsAt(10).size(), 1u);
    EXPECT_EQ(lookup.EventsAt(13).front().position, Vector2(130, 200));
    EXPECT_TRUE(lookup.EventsAt(16).empty());

    const RunResult replay = Replay(rec);
    EXPECT_TRUE(replay.matched) << replay.summary;
    // The handlers heard the same presses, drags and releases on the same frames and pixels.
    EXPECT_EQ(replay.log, live.log);
    // Two empty logs would be equal as well, so one drag line and one press line are looked up by
    // their text.
    EXPECT_NE(std::find(replay.log.begin(), replay.log.end(), "13 held -1 130,200"), replay.log.end());
    EXPECT_NE(std::find(replay.log.begin(), replay.log.end(), "20 down 3 400,500"), replay.log.end());
}

// One way to spoil a replay, with the frame and words the report must give. Either function may be
// empty and is then not called.
struct PerturbCase {
    const char* name;
    // Applied to the recording before the replay.
    std::function<void(Recording&)> edit;
    // Applied to the replayed run before each frame.
    std::function<void(int64_t, Kicker&)> perturb;
    // The frame where the difference is noticed, which can be later than its cause. A moved press
    // at frame 10 shows only at 20, because the checksum for frame 10 is taken before the press
    // has its effect.
    int64_t firstDifferingFrame;
    const char* says;
};

class PerturbedReplayTest : public ReplayTest, public ::testing::WithParamInterface<PerturbCase> {};

TEST_P(PerturbedReplayTest, ReportsTheFirstFrameThatDiffers) {
    Recording rec = Record(60, Player).recording;
    const PerturbCase& c = GetParam();
    if (c.edit) c.edit(rec);
    const RunResult replay = Replay(rec, c.perturb);
    EXPECT_FALSE(replay.matched);
    ASSERT_TRUE(replay.firstDifference);
    EXPECT_EQ(replay.firstDifference->frame, c.firstDifferingFrame) << replay.summary;
    EXPECT_NE(replay.summary.find("frame " + std::to_string(c.firstDifferingFrame)), std::string::npos)
        << replay.summary;
    EXPECT_NE(replay.summary.find(c.says), std::string::npos) << replay.summary;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PerturbedReplayTest,
    ::testing::Values(
        // Nudged before frame 37: the state differs from frame 38 on, first checked at 40.
        PerturbCase{"BodyNudged",
                    {},
                    [](int64_t frame, Kicker& k) {
                        if (frame == 37) k.target->SetPosition(k.target->Position() + Vector3(0.1f, 0, 0));
                    },
                    40,
                    "state checksum"},
        // The finger's press is lost: its release never reports, so frame 22 differs first.
        PerturbCase{"PressDropped",
                    [](Recording& r) {
                        // Removes the finger's down, move and up, but leaves its recorded outcome
                        // in place. The missing release at frame 22 is noticed before the next
                        // checksum, at frame 30, could show the missing kick.
                        std::erase_if(r.events, [](const PointerEvent& e) { return e.pointerId == 3; });
                    },
                    {},
                    22,
                    "did not happen"},
        // The mouse pressed elsewhere kicks the box another way: the outcome agrees, the state not.
        PerturbCase{
            "PressMoved", [](Recording& r) { r.events.front().position.x = 500; }, {}, 20, "state checksum"},
        PerturbCase{"ReplayCutShort", [](Recording& r) { r.frames = 45; }, {}, 50, "ended at frame 45"},
        // A file cut after its header, or stripped of what it checks, proves nothing.
        PerturbCase{"NothingLeftToCompare",
                    [](Recording& r) {
                        // The frame count stays at 60, so the run reaches its end and the lack of
                        // anything to compare is reported there.
                        r.events.clear();
                        r.checksums.clear();
                        r.outcomes.clear();
                    },
                    {},
                    60,
                    "no checksum or outcome"}),
    [](const ::testing::TestParamInfo<PerturbCase>& info) { return std::string(info.param.name); });

TEST_F(ReplayTest, ReplayStoppingBeforeTheRecordedEnd_DoesNotMatch) {
    Recording rec = Record(60).recording;
    // Without later checksums only the frame count tells that the session went on.
    std::erase_if(rec.checksums, [](const FrameChecksum& c) { return c.frame > INTERVAL * 2; });
    Replayer replayer(rec);
    Scene scene("Replay");
    Build();
    HeadlessDriver driver(scene, rec.header.frameRate);
    driver.beforeFrame = [&](int64_t frame) { replayer.OnFrameStart(frame, scene); };
    // Stopped by a quit, say, at a frame that happens to have its checksum recorded.
    driver.Run(INTERVAL * 2);
    replayer.Finish(driver.FramesRun(), scene);
    EXPECT_FALSE(replayer.Matched());
    EXPECT_NE(replayer.Summary().find("stopped at frame 20 before the recorded session's end at frame 60"),
              std::string::npos)
        << replayer.Summary();
}

// Two poses, and whether their hashes have to agree.
struct PoseCase {
    const char* name;
    Vector3 positionA;
    Quaternion rotationA;
    Vector3 positionB;
    Quaternion rotationB;
    bool same;
};

class PoseChecksumTest : public ::testing::TestWithParam<PoseCase> {};

// Both hashes start from the same value, so only the poses can make them differ. They must agree
// where the numbers differ but the pose does not: -0.0 has other bits than 0.0, and a quaternion
// and its negative are the same rotation. A shift of 0.0001 or a turn of 0.001 radians must still
// show.
TEST_P(PoseChecksumTest, QuantisedPoseHashesAgreeOnlyForTheSamePose) {
    const PoseCase& c = GetParam();
    const uint64_t a = StateChecksum::AddPose(StateChecksum::FNV_OFFSET, c.positionA, c.rotationA);
    const uint64_t b = StateChecksum::AddPose(StateChecksum::FNV_OFFSET, c.positionB, c.rotationB);
    EXPECT_EQ(a == b, c.same);
}

const Quaternion ID(1, 0, 0, 0);
const Quaternion TURN = glm::angleAxis(0.7f, Vector3(0, 1, 0));
// NaN compares unequal even to itself, yet its hash has to repeat and has to differ from that of
// 0.
const float NaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, PoseChecksumTest,
    ::testing::Values(
        PoseCase{"SignOfZero", {0, -0.0f, 0}, Quaternion(1, -0.0f, 0, 0), {0, 0, 0}, ID, true},
        PoseCase{"NoiseBelowMicrometre", {1, 2.5f, -3}, TURN, {1.0000004f, 2.4999996f, -3}, TURN, true},
        PoseCase{"OppositeQuaternion", {1, 2, 3}, TURN, {1, 2, 3}, -TURN, true},
        PoseCase{"TenthOfAMillimetre", {1, 2, 3}, ID, {1, 2, 3.0001f}, ID, false},
        PoseCase{"SmallTurn", {1, 2, 3}, TURN, {1, 2, 3}, glm::angleAxis(0.701f, Vector3(0, 1, 0)), false},
        PoseCase{"SwappedAxes", {1, 2, 3}, ID, {2, 1, 3}, ID, false},
        PoseCase{"NaNIsStable", {NaN, 0, 0}, ID, {NaN, 0, 0}, ID, true},
        PoseCase{"NaNIsNotZero", {NaN, 0, 0}, ID, {0, 0, 0}, ID, false}),
    [](const ::testing::TestParamInfo<PoseCase>& info) { return std::string(info.param.name); });

TEST_F(ReplayTest, SceneChecksum_FollowsHierarchyOrderAndCountsInactiveBodies) {
    Time::Reset();
    Scene scene("Order");
    // Gravity is off so that the bodies stay where place() puts them while the world steps;
    // otherwise returning to the first poses could not give the first checksum.
    auto body = [](const char* name, Vector3 p, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name, parent);
        go->transform()->SetPosition(p);
        go->AddComponent<Rigidbody>()->SetUseGravity(false);
        return go;
    };
    GameObject* a = body("A", {1, 0, 0});
    GameObject* b = body("B", {0, 5, 0});
    const uint64_t before = StateChecksum::Compute(scene);
    EXPECT_EQ(StateChecksum::Compute(scene), before);

    // The world takes moved transforms in at its next step; the checksum reads the simulated pose.
    auto place = [&](Vector3 pa, Vector3 pb) {
        a->transform()->SetPosition(pa);
        b->transform()->SetPosition(pb);
        PhysicsWorld::Get(&scene)->Simulate(Time::fixedDeltaTime());
    };
    // Same set of poses, other order: a different state of the game.
    place({0, 5, 0}, {1, 0, 0});
    EXPECT_NE(StateChecksum::Compute(scene), before);
    place({1, 0, 0}, {0, 5, 0});
    // Two steps have passed since the first checksum, so the value follows the poses and not the
    // number of steps that led there.
    EXPECT_EQ(StateChecksum::Compute(scene), before);

    GameObject* child = body("Child", {0, 0, 9}, a->transform());
    const uint64_t withChild = StateChecksum::Compute(scene);
    EXPECT_NE(withChild, before);
    child->SetActive(false);
    // Switching the child off moves nothing, so the value holds only if inactive bodies are still
    // counted.
    EXPECT_EQ(StateChecksum::Compute(scene), withChild);
}

} // namespace
