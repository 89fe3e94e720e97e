/*
 * Follows a slash through a single rig and then through the pool that hands out rigs. A rig places
 * itself from the slash data, swings, waits and flies off, then switches its modules off and
 * reports that it has finished; the manager takes it back only then. Modules built by BuildRig
 * write to a shared log, which lets the tests check the order of these steps. The pool tests keep
 * their prefabs in the template scene and must destroy them themselves.
 */
#include "SlashTestKit.h"

#include "engine/core/Log.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/render/ParticleSystem.h"
#include "slash/ChainSystem.h"
#include "slash/SlashManager.h"
#include "slash/SlashTypes.h"

#include <gtest/gtest.h>

using engine::Vector3;

namespace {

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The sign of a quaternion does not change its rotation, so the dot product is compared by
// absolute value.
void ExpectSameRotation(const engine::Quaternion& a, const engine::Quaternion& b) {
    EXPECT_NEAR(std::fabs(engine::Quat::Dot(a, b)), 1.0f, 1e-4f);
}

// Origin1 is the start point of a down slash. The direction has length 8, not 1, so a rig that
// exits 30 units along it must not depend on that length.
SlashData DownSlash(Vector3 origin, float dragRatio) {
    SlashData d;
    d.Origin1 = origin;
    d.Direction = {0, 0, -8};
    d.Rotation = engine::Quat::LookRotation({0, 0, -1});
    d.DragRatio = dragRatio;
    d.IsDownSlash = true;
    return d;
}

} // namespace

class SlashManFrames : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        man = BuildRig(engine::GameObject::Create("SlashMan"), log);
        man->downSlashToRotation = {90, 0, 0};
        // Records the moment as well as the event; finishedAt stays at -1 until then.
        man->OnFinished().Add([this](SlashMan*) {
            log->push_back("finished");
            finishedAt = engine::Time::time();
        });
    }
    // Runs 60 Hz frames until `seconds` of game time have passed since the fixture started.
    void RunUntil(float seconds) {
        while (engine::Time::time() < seconds - 1e-4f) scene.Step(1.0f / 60.0f);
    }

    engine::Scene scene;
    RecordingFeedback feedback;
    // Shared with the rig's modules, so their entries and the fixture's own end up in one
    // sequence.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    SlashMan* man = nullptr;
    float finishedAt = -1;
};

// x is held within -10..10, and the hold time is 0.5 + 0.8 * drag: a drag of 0.5 gives 0.5 + 0.4 =
// 0.9. The same rig takes the rows one after another, so a new slash must replace the placement of
// the last.
TEST_F(SlashManFrames, Placement_ClampsXAndSetsHoldFromDrag) {
    struct Case {
        float originX, dragRatio, placedX, hold;
    };
    const Case cases[] = {{14, 1, 10, 1.3f}, {-12, 0.028571429f, -10, 0.522857f}, {3, 0.5f, 3, 0.9f}};
    for (const Case& c : cases) {
        man->HandleSlash(DownSlash({c.originX, 1, 6}, c.dragRatio));
        ExpectNear(man->positionLayer->transform()->Position(), {c.placedX, 1, 6});
        // The exit is measured from the clamped position, not from the origin the slash came with.
        ExpectNear(man->ExitPosition(), {c.placedX, 1, 6 - 30});
        EXPECT_NEAR(man->waitDuration, c.hold, 1e-5f);
        EXPECT_NEAR(man->exitDuration, c.hold, 1e-5f);
        ExpectSameRotation(man->rotationLayer->transform()->Rotation(),
                           engine::Quat::LookRotation({0, 0, -1}));
    }
}

TEST_F(SlashManFrames, Sweep_ExitsAlongMinusZ_RigUnrotated) {
    SlashData d = DownSlash({0, 0, 0}, 1);
    d.IsDownSlash = false;
    d.IsRightSweep = true;
    // A sweep starts from Origin3, so its exit lies at z 5 - 30 = -25. The down-slash rotation
    // still set in d must be ignored.
    d.Origin3 = {2, 3, 5};
    man->HandleSlash(d);
    ExpectNear(man->ExitPosition(), {2, 3, -25});
    ExpectSameRotation(man->rotationLayer->transform()->Rotation(), engine::Quat::Identity);
}

TEST_F(SlashManFrames, FullSlash_SwingsWaitsExits_DeactivatesBeforeFinished) {
    man->HandleSlash(DownSlash({14, 0, 6}, 1));
    // The sound is due inside HandleSlash, before a frame has run.
    ASSERT_EQ(feedback.sounds.size(), 1u);
    EXPECT_EQ(feedback.sounds[0].name, "Lab/chain-drag2");
    EXPECT_FLOAT_EQ(feedback.sounds[0].volume, -10);
    EXPECT_FLOAT_EQ(feedback.sounds[0].pitch, 0.5f);
    RunUntil(0.45f);
    // Swing over, still waiting in place.
    EXPECT_FALSE(man->IsSlashing());
    ExpectSameRotation(man->slashLayer->transform()->LocalRotation(), engine::Quat::Euler(90, 0, 0));
    ExpectNear(man->positionLayer->transform()->Position(), {10, 0, 6});
    // Swing and wait end at 0.3 + 1.3 = 1.6 s, so this looks just before the exit begins.
    RunUntil(1.55f);
    EXPECT_FALSE(man->IsExiting());
    RunUntil(2.25f);
    // Halfway through the 1.3 s exit flight along the stroke.
    ASSERT_TRUE(man->IsExiting());
    // Halfway along a 30 unit flight would be z 6 - 15 = -9; the wide bounds accept an eased
    // motion too but rule out a rig that still stands or has arrived.
    const float z = man->positionLayer->transform()->Position().z;
    EXPECT_LT(z, 6 - 5.0f);
    EXPECT_GT(z, 6 - 25.0f);
    EXPECT_EQ(finishedAt, -1);
    RunUntil(3.2f);
    // 0.3 s swing, 1.3 s wait, 1.3 s exit, give or take a fixed step.
    EXPECT_NEAR(finishedAt, 2.9f, 0.06f);
    // Formats the ratio with to_string as the expected log entry does, and the order shows that
    // the modules are off before listeners hear of the end.
    const std::vector<std::string> expected = {"activate " + std::to_string(1.0f), "deactivate", "finished"};
    EXPECT_EQ(*log, expected);
    // The layers must be back at zero, or the next slash on this rig would start from the old
    // pose.
    ExpectNear(man->positionLayer->transform()->Position(), {0, 0, 0});
    ExpectSameRotation(man->slashLayer->transform()->LocalRotation(), engine::Quat::Identity);
    ExpectSameRotation(man->rotationLayer->transform()->LocalRotation(), engine::Quat::Identity);
}

TEST_F(SlashManFrames, MissingLayer_IgnoresTheSlash) {
    man->rootObject = nullptr;
    man->HandleSlash(DownSlash({0, 0, 6}, 1));
    // Longer than a full slash of about 2.9 s, so a late effect would show as well.
    RunUntil(3.5f);
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(feedback.sounds.empty());
}

// A manager whose rig template and crack effect are prefabs in the template scene.
class SlashManagerPool : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        RegisterSlashTypes();
        engine::Scene& templates = engine::Resources::TemplateScene();
        auto* rigRoot = templates.CreateObject("Rig");
        BuildRig(rigRoot, log);
        // A second module beside the logging one, here a real chain system, which is why the tests
        // expect two modules per rig.
        rigRoot->transform()
            ->Find("Position/Rotation/Slash/Root/Module")
            ->gameObject()
            ->AddComponent<ChainSystem>();
        auto* crackRoot = templates.CreateObject("Crack");
        crackRoot->AddComponent<engine::ParticleSystem>();
        rigTemplate = std::make_shared<engine::Prefab>(rigRoot);
        crackTemplate = std::make_shared<engine::Prefab>(crackRoot);

        auto* go = engine::GameObject::Create("SlashManager");
        containerObject = engine::GameObject::Create("Container");
        manager = go->AddComponent<SlashManager>();
        manager->container = containerObject;
        manager->slashTemplate = rigTemplate;
        manager->crackEffectTemplate = crackTemplate;
        // The manager fills its pool when it starts, and that takes a frame.
        scene.Step(1.0f / 60.0f);
    }
    // The template scene is not the fixture's own, so the prefab roots would stay behind for later
    // tests.
    void TearDown() override {
        if (rigTemplate) engine::DestroyImmediate(rigTemplate->Root());
        if (crackTemplate) engine::DestroyImmediate(crackTemplate->Root());
    }
    // Counts each rig's own active flag, not that of its parents.
    int ActiveRigs() const {
        int n = 0;
        for (engine::Transform* child : containerObject->transform()->Children())
            n += child->gameObject()->ActiveSelf();
        return n;
    }
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) scene.Step(1.0f / 60.0f);
    }
    int Count(const std::string& entry) const { return int(std::count(log->begin(), log->end(), entry)); }

    engine::Scene scene;
    RecordingFeedback feedback;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<engine::Prefab> rigTemplate, crackTemplate;
    engine::GameObject* containerObject = nullptr;
    SlashManager* manager = nullptr;
};

// The slashes begin 0.1 s apart and a full one lasts about 2.9 s, so the first rig is still busy
// when the fifth slash comes at 0.4 s. With no free rig that slash is dropped, not queued, and the
// activation count stays at 4.
TEST_F(SlashManagerPool, FiveSlashesAtOnce_FourFly_FifthDropped_RigsReused) {
    for (int i = 0; i < 5; ++i) {
        manager->HandleSlash(DownSlash({float(i), 0, 6}, 1));
        Run(0.1f);
    }
    // Count is the number of rigs made, whether in use or idle, so it stays at 4 after they
    // return.
    EXPECT_EQ(manager->SlashPool()->Count(), 4);
    EXPECT_EQ(containerObject->transform()->ChildCount(), 4u);
    EXPECT_EQ(ActiveRigs(), 4);
    EXPECT_EQ(
        containerObject->transform()->GetChild(0)->gameObject()->GetComponent<SlashMan>()->ModuleCount(), 2u);
    EXPECT_EQ(Count("activate " + std::to_string(1.0f)), 4);
    // The last accepted slash began at about 0.3 s and ends near 3.2 s; this runs to about 3.5 s.
    Run(3.0f);
    // Released only after the exit: all back in the pool, inactive, modules off.
    EXPECT_EQ(ActiveRigs(), 0);
    EXPECT_EQ(Count("deactivate"), 4);
    manager->HandleSlash(DownSlash({0, 0, 6}, 1));
    EXPECT_EQ(manager->SlashPool()->Count(), 4);
    EXPECT_EQ(ActiveRigs(), 1);
}

// The rigs are made as the manager starts, so a stroke mid-level instantiates nothing.
TEST_F(SlashManagerPool, Start_MakesEveryRigIdle_TheFirstSlashTakesTheFirstMade) {
    ASSERT_EQ(containerObject->transform()->ChildCount(), 4u);
    EXPECT_EQ(manager->SlashPool()->Count(), 4);
    EXPECT_EQ(ActiveRigs(), 0);
    manager->HandleSlash(DownSlash({0, 0, 6}, 1));
    EXPECT_EQ(containerObject->transform()->ChildCount(), 4u);
    EXPECT_EQ(ActiveRigs(), 1);
    // An unused pool hands out the rig made first, which is child 0 of the container.
    EXPECT_TRUE(containerObject->transform()->GetChild(0)->gameObject()->ActiveSelf());
}

TEST_F(SlashManagerPool, NewRig_IsInactiveAtZero_ChainGetsCrackScaledByDrag) {
    manager->HandleSlash(DownSlash({0, 0, 6}, 1));
    ASSERT_EQ(containerObject->transform()->ChildCount(), 4u);
    auto* chain =
        containerObject->transform()->GetChild(0)->gameObject()->GetComponentInChildren<ChainSystem>();
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->CrackEffect(), nullptr);
    // The crack effect lives under the manager, not the rig.
    EXPECT_EQ(chain->CrackEffect()->transform()->Parent(), manager->transform());
    // The drag ratio of 1 gives the crack scale 2, so the ratio has reached the chain system
    // through the rig.
    ExpectNear(chain->CrackEffect()->transform()->LocalScale(), {2, 2, 2});
    Run(3.2f);
    engine::GameObject* rig = containerObject->transform()->GetChild(0)->gameObject();
    EXPECT_FALSE(rig->ActiveSelf());
    ExpectNear(rig->transform()->LocalPosition(), {0, 0, 0});
}

// The rigs sit under the container, a separate object that survives, so they vanish only if the
// manager destroys them itself.
TEST_F(SlashManagerPool, DestroyingTheManager_DestroysItsRigs) {
    manager->HandleSlash(DownSlash({0, 0, 6}, 1));
    manager->HandleSlash(DownSlash({0, 0, 6}, 1));
    engine::Destroy(manager->gameObject());
    scene.Step(1.0f / 60.0f);
    // A second frame lets destruction requested while the manager goes take effect.
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ(containerObject->transform()->ChildCount(), 0u);
}

// A pool size out of range is a data mistake: an error at start, and the manager still slashes
// with the default pool instead of allocating for it.
TEST_F(SlashManagerPool, MaxCountOutOfRange_LogsAnErrorAndUsesTheDefaultPool) {
    struct Row {
        int maxCount;
        int capacity;
        bool reported;
    };
    // The largest int, zero and a negative value fall back to 4, while 64 is the top of the valid
    // range and must be accepted without an error.
    for (const Row& row : {Row{2147483647, 4, true}, Row{0, 4, true}, Row{-5, 4, true}, Row{64, 64, false}}) {
        SCOPED_TRACE(row.maxCount);
        std::vector<std::string> errors;
        // Listens only around the first frame, where the manager reads maxCount, so errors from
        // elsewhere are not counted.
        const int id = engine::Log::Subscribe([&](const engine::LogMessage& m) {
            if (m.type == engine::LogType::Error) errors.push_back(m.text);
        });
        auto* other = engine::GameObject::Create("Other")->AddComponent<SlashManager>();
        other->slashTemplate = rigTemplate;
        other->maxCount = row.maxCount;
        scene.Step(1.0f / 60.0f);
        engine::Log::Unsubscribe(id);
        ASSERT_NE(other->SlashPool(), nullptr);
        EXPECT_EQ(other->SlashPool()->Capacity(), row.capacity);
        ASSERT_EQ(errors.size(), row.reported ? 1u : 0u);
        if (row.reported) {
            EXPECT_NE(errors[0].find("maxCount " + std::to_string(row.maxCount) + " is outside 1..64"),
                      std::string::npos)
                << errors[0];
        }
        other->HandleSlash(DownSlash({0, 0, 6}, 1));
        // The rigs up to the capacity were made at start, so the slash takes one of them and adds
        // none.
        EXPECT_EQ(other->SlashPool()->Count(), row.capacity);
        // Removed at once, so this manager is gone before the next row runs its frame.
        engine::DestroyImmediate(other->gameObject());
    }
}
