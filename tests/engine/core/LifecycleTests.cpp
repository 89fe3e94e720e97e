/*
 * Drives small scenes through creation, activation, destruction and frame steps, and compares the
 * order of component callbacks with a table. Recorder components and the case scripts append to
 * one shared list, the scripts adding "--" as a divider, so an expected list also fixes the phase
 * in which a call arrives. The comparison waits until the scene is gone, which is why the lists
 * end with teardown calls. A separate test checks the callback mask worked out from a component's
 * type.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace engine;

namespace {

// Shared by the recorders and the scripts. It is cleared before a case runs, and some scripts
// clear it again to drop the calls of a warm-up frame.
std::vector<std::string> g_calls;

// Records every lifecycle call as "<tag>.<call>".
class Recorder : public Component {
public:
    explicit Recorder(std::string tag = "r") : tag(std::move(tag)) {}
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override {
        Note("Update");
        // The hook runs after the note, so whatever it triggers is listed behind this component's
        // own Update.
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Note(const char* what) { g_calls.push_back(tag + "." + what); }

    std::string tag;
    // Empty unless a script sets it. It receives the recorder, so a hook can reach its object
    // without capturing a pointer.
    std::function<void(Recorder&)> onUpdate;
};

// Fixed step equal to the frame so every frame runs exactly one fixed step.
constexpr float FRAME = 0.02f;

// The name also becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
struct LifecycleCase {
    const char* name;
    std::function<void(Scene&)> run;
    std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const LifecycleCase& c, std::ostream* os) {
    *os << c.name;
}

class LifecycleTest : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleTest, CallsArriveInEngineOrder) {
    // Time is static state, so what an earlier case left behind must not change how many fixed
    // steps run here.
    Time::Reset();
    g_calls.clear();
    {
        // The inner block destroys the scene before the comparison; without it the closing
        // OnDisable and OnDestroy would be absent from the list.
        Scene scene;
        GetParam().run(scene);
    }
    EXPECT_EQ(g_calls, GetParam().expected);
}

const LifecycleCase CASES[] = {
    {"AddToActiveObject_AwakeEnableAtOnce_StartBeforeFirstUpdate",
     [](Scene& scene) {
         GameObject::Create("a")->AddComponent<Recorder>("a");
         g_calls.push_back("--");
         scene.Step(FRAME);
         g_calls.push_back("--");
     },
     {"a.Awake", "a.OnEnable", "--", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate", "--",
      "a.OnDisable", "a.OnDestroy"}},
    {"InactiveObject_NothingUntilActivated",
     [](Scene& scene) {
         GameObject* go = GameObject::Create("a");
         // Deactivated before the component is added, because adding to an active object calls
         // Awake at once.
         go->SetActive(false);
         go->AddComponent<Recorder>("a");
         scene.Step(FRAME);
         g_calls.push_back("--");
         go->SetActive(true);
         scene.Step(FRAME);
         g_calls.push_back("--");
     },
     {"--", "a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate", "--",
      "a.OnDisable", "a.OnDestroy"}},
    {"ParentDeactivated_ChildDisabledAndStopsUpdating",
     [](Scene& scene) {
         GameObject* parent = GameObject::Create("p");
         GameObject* child = GameObject::Create("c", parent->transform());
         child->AddComponent<Recorder>("c");
         scene.Step(FRAME);
         g_calls.push_back("--");
         // Only the parent is switched, yet the child gets OnDisable and the step adds nothing.
         // Switching back brings OnEnable without a second Awake or Start.
         parent->SetActive(false);
         scene.Step(FRAME);
         g_calls.push_back("--");
         parent->SetActive(true);
         scene.Step(FRAME);
         g_calls.push_back("--");
     },
     {"c.Awake", "c.OnEnable", "c.Start", "c.FixedUpdate", "c.Update", "c.LateUpdate", "--", "c.OnDisable",
      "--", "c.OnEnable", "c.FixedUpdate", "c.Update", "c.LateUpdate", "--", "c.OnDisable", "c.OnDestroy"}},
    {"DisabledComponent_AwakeButNoStartUntilEnabled",
     [](Scene& scene) {
         GameObject* go = GameObject::Create("a");
         // The object is inactive while the component is disabled; otherwise OnEnable would
         // already have run. Activation then yields Awake alone.
         go->SetActive(false);
         auto* r = go->AddComponent<Recorder>("a");
         r->SetEnabled(false);
         go->SetActive(true);
         scene.Step(FRAME);
         g_calls.push_back("--");
         r->SetEnabled(true);
         scene.Step(FRAME);
         g_calls.push_back("--");
     },
     {"a.Awake", "--", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate", "--",
      "a.OnDisable", "a.OnDestroy"}},
    {"DestroyDuringUpdate_RestOfFrameRunsThenDisableAndDestroyAtFrameEnd",
     [](Scene& scene) {
         auto* a = GameObject::Create("a")->AddComponent<Recorder>("a");
         auto* b = GameObject::Create("b")->AddComponent<Recorder>("b");
         scene.Step(FRAME);
         g_calls.clear();
         // This hook runs again in the second step, after b has been destroyed, so it holds a
         // handle that can be tested instead of a raw pointer.
         a->onUpdate = [target = Handle<GameObject>(b->gameObject())](Recorder&) {
             if (GameObject* g = target.Get()) Destroy(g);
         };
         scene.Step(FRAME);
         g_calls.push_back("--");
         scene.Step(FRAME);
         g_calls.push_back("--");
     },
     {"a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate", "b.OnDisable",
      "b.OnDestroy", "--", "a.FixedUpdate", "a.Update", "a.LateUpdate", "--", "a.OnDisable", "a.OnDestroy"}},
    {"ComponentAddedDuringUpdate_AwakeAtOnceUpdatesFromNextFrame",
     [](Scene& scene) {
         auto* a = GameObject::Create("a")->AddComponent<Recorder>("a");
         scene.Step(FRAME);
         g_calls.clear();
         a->onUpdate = [added = false](Recorder& self) mutable {
             // The exchange returns false once and true from then on, so a single "n" is added
             // although the hook runs in both steps.
             if (std::exchange(added, true)) return;
             self.gameObject()->AddComponent<Recorder>("n");
         };
         scene.Step(FRAME);
         g_calls.push_back("--");
         scene.Step(FRAME);
         g_calls.push_back("--");
     },
     {"a.FixedUpdate", "a.Update", "n.Awake", "n.OnEnable", "a.LateUpdate", "--", "n.Start", "a.FixedUpdate",
      "n.FixedUpdate", "a.Update", "n.Update", "a.LateUpdate", "n.LateUpdate", "--", "a.OnDisable",
      "n.OnDisable", "a.OnDestroy", "n.OnDestroy"}},
    {"DestroyedComponentOnly_ObjectKeepsOthers",
     [](Scene& scene) {
         GameObject* go = GameObject::Create("a");
         auto* first = go->AddComponent<Recorder>("x");
         go->AddComponent<Recorder>("y");
         scene.Step(FRAME);
         g_calls.clear();
         // Destroyed between frames, x still runs the whole next frame and goes at its end.
         Destroy(first);
         scene.Step(FRAME);
         g_calls.push_back("--");
     },
     {"x.FixedUpdate", "y.FixedUpdate", "x.Update", "y.Update", "x.LateUpdate", "y.LateUpdate", "x.OnDisable",
      "x.OnDestroy", "--", "y.OnDisable", "y.OnDestroy"}},
};

INSTANTIATE_TEST_SUITE_P(Table, LifecycleTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {
class Ticker : public Component {
public:
    void Update() override { ++ticks; }
    int ticks = 0;
};
class Plain : public Component {};
} // namespace

// The mask is computed from the type without an instance. Recorder also overrides Awake, Start and
// others, but only the three per-frame callbacks have bits in its expected mask.
TEST(Lifecycle, OnlyComponentsThatOverrideUpdateAreListed) {
    EXPECT_EQ(Component::CallbacksOf<Ticker>(), Component::UPDATE);
    EXPECT_EQ(Component::CallbacksOf<Plain>(), 0);
    EXPECT_EQ(Component::CallbacksOf<Recorder>(),
              Component::UPDATE | Component::FIXED_UPDATE | Component::LATE_UPDATE);
}
