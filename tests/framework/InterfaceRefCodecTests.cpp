// Interface references in data: the loader takes a component that implements the interface and
// refuses one that does not, and a copy points at the copied component.
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/data/Prefab.h"
#include "framework/InterfaceRefCodec.h"
#include "framework/PlayerInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The component a reference should resolve to. It has no fields to load, so Reflect is empty.
class TestShaker : public engine::Component, public Corvane::ICameraShaker {
public:
    void Shake(float, float) override {}
    static void Reflect(engine::TypeBuilder<TestShaker>&) {}
};

// A valid component without the interface, used as the target that must be refused.
class NotAShaker : public engine::Component {
public:
    static void Reflect(engine::TypeBuilder<NotAShaker>&) {}
};

class ShakeUser : public engine::Component {
public:
    Corvane::InterfaceRef<Corvane::ICameraShaker> shaker;
    // This name is the key used in the prefab text and the last part of the error pointer checked
    // below.
    static void Reflect(engine::TypeBuilder<ShakeUser>& t) { t.Field("shaker", &ShakeUser::shaker); }
};

class InterfaceRefCodec : public ::testing::Test {
protected:
    // Runs once for the whole suite. The names registered here are the ones the prefab text gives
    // as component types, so they must match it.
    static void SetUpTestSuite() {
        engine::RegisterType<TestShaker>("TestShaker");
        engine::RegisterType<NotAShaker>("NotAShaker");
        engine::RegisterType<ShakeUser>("ShakeUser");
    }
    // A root using `reference` and a child "Rig" holding a TestShaker and a NotAShaker.
    engine::GameObject* Load(const std::string& reference, std::vector<engine::LoadError>& errors) {
        // The reference is pasted in as raw JSON, so the caller supplies any quotes: "Rig" with
        // them, null without. NotAShaker stands before TestShaker on purpose: a plain path has to
        // pass over the first component to find the one that implements the interface.
        const std::string text = R"({"kind": "prefab", "root": {"name": "Root",
            "components": [{"type": "ShakeUser", "fields": {"shaker": )" +
                                 reference + R"(}}],
            "children": [{"name": "Rig", "components": [{"type": "NotAShaker"}, {"type": "TestShaker"}]}]}})";
        // The path only labels the text, which is passed in directly; it comes back as the file of
        // each error.
        return engine::ReadPrefabText(text, "Scenes/Test.json", errors, &scene);
    }
    engine::Scene scene{"InterfaceRef"};
};

TEST_F(InterfaceRefCodec, Reference_TakesAnImplementingComponentAndRefusesOthers) {
    struct Case {
        const char* reference;
        bool loads;
        const char* error;
    };
    // Three forms are covered: a plain path, which leaves the loader to pick the component, an
    // object that names the component, and null. Naming NotAShaker must fail even though a fitting
    // component sits on the same object.
    const Case cases[] = {
        {R"("Rig")", true, ""},
        {R"({"path": "Rig", "component": "TestShaker"})", true, ""},
        {"null", true, ""},
        {R"({"path": "Rig", "component": "NotAShaker"})", false, "does not implement"},
        {R"("")", false, "has no component implementing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        std::vector<engine::LoadError> errors;
        engine::GameObject* root = Load(c.reference, errors);
        ASSERT_EQ(root != nullptr, c.loads);
        if (!c.loads) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].file, "Scenes/Test.json");
            // A path into the JSON: the first component of the root, then its field.
            EXPECT_EQ(errors[0].pointer, "/root/components/0/fields/shaker");
            EXPECT_NE(errors[0].message.find(c.error), std::string::npos) << errors[0].message;
            // The root is null when loading fails, so the checks below must not be reached.
            continue;
        }
        auto* user = root->GetComponent<ShakeUser>();
        // A null reference loads without error but leaves the field empty.
        const bool named = std::string(c.reference) != "null";
        EXPECT_EQ(user->shaker.Get() != nullptr, named);
        if (named) {
            auto* rig = root->transform()->Find("Rig")->gameObject();
            EXPECT_EQ(user->shaker.AsComponent(), rig->GetComponent<TestShaker>());
        }
    }
}

TEST_F(InterfaceRefCodec, Copy_PointsAtTheCopiedComponent) {
    std::vector<engine::LoadError> errors;
    engine::GameObject* root = Load(R"("Rig")", errors);
    ASSERT_NE(root, nullptr);
    engine::GameObject* copy = engine::Instantiate(root);
    ASSERT_NE(copy, nullptr);
    // Looked up below the copy, so a reference still pointing at the original rig's shaker would
    // fail the comparison.
    auto* copiedShaker = copy->transform()->Find("Rig")->gameObject()->GetComponent<TestShaker>();
    EXPECT_EQ(copy->GetComponent<ShakeUser>()->shaker.AsComponent(), copiedShaker);
    // The interface is a second base of TestShaker, so its address can differ from the
    // component's. The cast makes the same adjustment before the pointers are compared.
    EXPECT_EQ(copy->GetComponent<ShakeUser>()->shaker.Get(),
              static_cast<Corvane::ICameraShaker*>(copiedShaker));
}

} // namespace
