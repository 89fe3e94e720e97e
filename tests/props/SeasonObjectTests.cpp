/*
 * Tests a spot that shows one decoration out of a list, picked by its mode and the loop count. The
 * fixture stands in for the game: it supplies the loop count and turns list entries into effect
 * paths. A test makes a spot, sets its fields, then calls Init, or BindLevel when a level's random
 * numbers are needed, and looks at the index and the name of what appeared. The two can differ,
 * since an entry may be chosen and still show nothing.
 */
#include "PropsTestKit.h"

#include "engine/data/DataTypes.h"
#include "engine/data/Resources.h"
#include "engine/render/ParticleSystem.h"
#include "framework/AbstractLevel.h"
#include "presentation/PresentationTypes.h"
#include "props/PropTypes.h"
#include "props/SeasonObject.h"

#include <string>
#include <vector>

namespace {

// Adds nothing of its own; it gives the tests a level that can be created and asked for random
// numbers.
struct TestLevel : Corvane::AbstractLevel {};

using Corvane::TemplateList;

// Three decorations, each a small effect prefab whose root name tells which entry was shown.
class SeasonObjectTest : public PropsTest {
protected:
    void SetUp() override {
        PropsTest::SetUp();
        engine::RegisterDataTypes();
        engine::ParticleSystem::RegisterTypes();
        RegisterPresentationTypes();
        RegisterPropTypes();
        // The count is read through this at the time of the call, so a test changes loopCount and
        // needs no new environment. Entries outside the three cases have no template.
        SeasonObject::SetEnvironment({[this] { return loopCount; },
                                      [](TemplateList entry) -> std::string {
                                          switch (entry) {
                                          case TemplateList::TemplatesBombLocal:
                                              return "Effects/Flash";
                                          case TemplateList::TemplatesCannonLocal:
                                              return "Effects/Smoke";
                                          case TemplateList::TemplatesConductorBallLocal:
                                              return "Effects/Sparks";
                                          default:
                                              return "";
                                          }
                                      }});
    }
    void TearDown() override {
        // The environment holds a pointer to this fixture, so it must go before the fixture does.
        SeasonObject::SetEnvironment({});
        PropsTest::TearDown();
    }
    // Does not initialise the spot, so the caller can still change its fields. It stands off the
    // origin to make the placement check mean something.
    SeasonObject* Make(SeasonObject::Mode mode) {
        auto* go = engine::GameObject::Create("Spot");
        go->transform()->SetPosition({2, 0, 3});
        auto* spot = go->AddComponent<SeasonObject>();
        spot->listC = {TemplateList::TemplatesBombLocal, TemplateList::TemplatesCannonLocal,
                       TemplateList::TemplatesConductorBallLocal};
        spot->mode = mode;
        return spot;
    }
    // The entry the spot shows, by its template's name; "" when empty.
    static std::string Shown(const SeasonObject* spot) {
        const engine::GameObject* current = spot->Current();
        return current ? current->Name() : "";
    }

    int loopCount = 0;
};

// Names of the instances, in the same order as listC in Make(), so a list index picks the expected
// name.
const char* const NAMES[] = {"Flash(Clone)", "Smoke(Clone)", "Sparks(Clone)"};

} // namespace

TEST_F(SeasonObjectTest, Modes_ChooseTheEntryFromTheLoopCount) {
    struct Case {
        SeasonObject::Mode mode;
        std::vector<int> expected;
    };
    // For five passes over three entries, Loop wraps, so pass 4 gives 4 % 3 = 1, while Sequential
    // stays on the last entry, so pass 4 gives 2.
    const Case cases[] = {
        {SeasonObject::Mode::Loop, {0, 1, 2, 0, 1}},
        {SeasonObject::Mode::Sequential, {0, 1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        for (int n = 0; n < 5; ++n) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " loop " + std::to_string(n));
            loopCount = n;
            SeasonObject* spot = Make(c.mode);
            spot->Init();
            EXPECT_EQ(spot->Index(), c.expected[static_cast<size_t>(n)]);
            EXPECT_EQ(Shown(spot), NAMES[c.expected[static_cast<size_t>(n)]]);
            // Placed on the spot, at its scale.
            EXPECT_EQ(spot->Current()->transform()->Position(), spot->transform()->Position());
        }
    }
    // Random: entry 0 on the first pass, afterwards any entry, drawn from the level's numbers.
    TestLevel* level = engine::GameObject::Create("Level")->AddComponent<TestLevel>();
    // Counts how often an entry was picked. After the fixed first pass 39 draws remain; if they
    // are even, the chance of missing a given entry is (2/3)^39, about one in seven million.
    std::vector<int> seen(3, 0);
    for (int n = 0; n < 40; ++n) {
        loopCount = n;
        SeasonObject* spot = Make(SeasonObject::Mode::Random);
        // Takes the place of Init here: the index is already chosen when it returns. All spots
        // share one level, so its sequence carries on from spot to spot.
        spot->BindLevel(level);
        ASSERT_GE(spot->Index(), 0);
        ASSERT_LT(spot->Index(), 3);
        if (n == 0) {
            EXPECT_EQ(spot->Index(), 0);
        }
        seen[static_cast<size_t>(spot->Index())] += 1;
    }
    for (int count : seen) EXPECT_GT(count, 0);
}

TEST_F(SeasonObjectTest, FirstPassRules_AndNextReplacesTheDecoration) {
    SeasonObject* spot = Make(SeasonObject::Mode::Loop);
    // With the loop count at 0 this keeps the spot empty; on pass 1 the same spot shows entry 1.
    spot->isFirstNoInstantiate = true;
    spot->Init();
    EXPECT_EQ(Shown(spot), "");
    loopCount = 1;
    spot->Init();
    EXPECT_EQ(Shown(spot), NAMES[1]);

    // Next steps on from the shown entry and replaces it.
    loopCount = 0;
    spot->isFirstNoInstantiate = false;
    spot->uniformScale = 0.5f;
    // Goes from entry 1 to 2 even though the loop count is back at 0.
    spot->Next();
    // Gives the old decoration a frame to go away, so that the child count below is 1.
    Frames(1);
    EXPECT_EQ(Shown(spot), NAMES[2]);
    EXPECT_EQ(spot->Current()->transform()->LocalScale(), engine::Vector3(0.5f));
    EXPECT_EQ(spot->transform()->ChildCount(), 1u);
    // Past the last entry it wraps: 2 is followed by 0.
    spot->Next();
    EXPECT_EQ(spot->Index(), 0);

    // An entry without a template, or no list at all, shows nothing.
    SeasonObject* bare = Make(SeasonObject::Mode::Loop);
    bare->listC = {TemplateList::TemplatesSuperBallLocal};
    bare->Init();
    // The entry is still chosen; only an empty list gives -1.
    EXPECT_EQ(bare->Index(), 0);
    EXPECT_EQ(Shown(bare), "");
    bare->listC.clear();
    bare->Init();
    EXPECT_EQ(bare->Index(), -1);
    EXPECT_EQ(bare->Count(), 0);

    engine::GameObject* decoration = spot->Current();
    ASSERT_NE(decoration, nullptr);
    // The handle turns false once the object is destroyed, which a raw pointer could not tell.
    engine::Handle<engine::GameObject> kept(decoration);
    // Destroys the component only, yet its decoration has to go with it.
    engine::Destroy(spot);
    Frames(1);
    EXPECT_FALSE(kept);
}

TEST_F(SeasonObjectTest, Probability_ShowsTheDecorationOnlyWhenTheLevelDrawsAtMostIt) {
    TestLevel* level = engine::GameObject::Create("Level")->AddComponent<TestLevel>();
    loopCount = 1;
    int shown = 0, hidden = 0;
    for (int i = 0; i < 30; ++i) {
        SeasonObject* spot = Make(SeasonObject::Mode::Loop);
        spot->instantiateProbability = 0.25f;
        // The value the level will hand out next, read from a copy of its sequence.
        Corvane::Randomize probe = level->Random();
        // Drawn from the copy, so the level still has this number to give to the spot.
        const float next = probe.Value();
        spot->BindLevel(level);
        SCOPED_TRACE(next);
        // The limit itself counts as shown, hence <= and not <.
        EXPECT_EQ(Shown(spot) != "", next <= 0.25f);
        (Shown(spot) != "" ? shown : hidden) += 1;
    }
    // Guards against a run that tried one side only. At 0.25 about 7 or 8 of the 30 spots should
    // show.
    EXPECT_GT(shown, 0);
    EXPECT_GT(hidden, 0);

    // At 1 no number is drawn, so the level's sequence does not move.
    SeasonObject* sure = Make(SeasonObject::Mode::Loop);
    Corvane::Randomize before = level->Random();
    sure->BindLevel(level);
    EXPECT_EQ(Shown(sure), NAMES[1]);
    // The copy was taken before binding; equal next values mean the spot drew nothing in between.
    EXPECT_EQ(before.Value(), level->Random().Value());
}
