/*
 * Checks how power passes between touching conductors, how the bolts between them are drawn and
 * reused, and how links are cut. Tests call the trigger handlers directly instead of moving
 * bodies, then step frames so the conductors can update, draw bolts and set their glow. Every
 * conductor gets the same bolt template and the same container object, which lets a test count the
 * bolts in one place.
 */
#include "PropsTestKit.h"

#include "bench/AllocationCount.h"

#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Shader.h"
#include "props/Conductor.h"
#include "props/Lightning.h"
#include "props/PropTypes.h"

#include <memory>

namespace {

class ConductorTest : public PropsTest {
protected:
    void SetUp() override {
        PropsTest::SetUp();
        // A bolt's copy points at its own line and spark only with the types' fields known.
        RegisterPropTypes();
        // Builds the template in the template scene, apart from the running level, and makes the
        // spark a child of the bolt so that both are copied together.
        auto* root = engine::Resources::TemplateScene().CreateObject("Bolt");
        root->AddComponent<engine::LineRenderer>();
        auto* bolt = root->AddComponent<Lightning>();
        bolt->lineRenderer.Reset(root->GetComponent<engine::LineRenderer>());
        auto* spark = engine::Resources::TemplateScene().CreateObject("Spark");
        spark->transform()->SetParent(root->transform(), false);
        bolt->enterEffect.Reset(spark->AddComponent<engine::ParticleSystem>());
        boltTemplate = std::make_shared<engine::Prefab>(root);
    }

    // A conductor with a body collider the neighbours' triggers see and a lit material.
    Conductor* Make(const char* name, bool selfPowered, engine::Vector3 position = engine::Vector3(0.0f)) {
        // Qualified because the fixture's own Body, declared below, hides the base class function
        // of that name.
        engine::Rigidbody* body = PropsTest::Body(name, position);
        auto* go = body->gameObject();
        auto* renderer = go->AddComponent<engine::MeshRenderer>();
        auto material = std::make_shared<engine::Material>(engine::Shader::Find("Lit"));
        // Starts between off (0) and on (1), so either state must be written by the conductor to
        // be seen. Each conductor has its own material, which keeps one glow from changing
        // another.
        material->SetFloat(Conductor::POWER_ON_PROPERTY_NAME, 0.5f);
        renderer->SetSharedMaterial(material);
        auto* conductor = go->AddComponent<Conductor>();
        conductor->meshRenderer.Reset(renderer);
        conductor->lightningTemplate = boltTemplate;
        // Bolts live apart from the bodies, so a body's end does not take them along by itself.
        if (!bolts) bolts = engine::GameObject::Create("Bolts");
        conductor->lightningContainer.Reset(bolts);
        conductor->isSelfPowerGeneration = selfPowered;
        return conductor;
    }
    static engine::Collider* Body(Conductor* c) { return c->GetComponent<engine::Collider>(); }
    // Reports the contact to both sides, as two overlapping triggers would; one call alone would
    // make only one of them know its neighbour.
    static void Touch(Conductor* a, Conductor* b) {
        a->HandleTriggerEnter(Body(b));
        b->HandleTriggerEnter(Body(a));
    }
    static float Glow(Conductor* c) {
        return c->GetComponent<engine::MeshRenderer>()->materials()[0]->GetFloat(
            Conductor::POWER_ON_PROPERTY_NAME);
    }

    std::shared_ptr<engine::Prefab> boltTemplate;
    engine::GameObject* bolts = nullptr;
};

} // namespace

TEST_F(ConductorTest, TwoSources_AreJoinedByOneBoltDrawnByTheFirstToUpdate) {
    Conductor* a = Make("A", true);
    Conductor* b = Make("B", true, {1, 0, 0});
    Frames(1);
    Touch(a, b);
    // Its own body inside its own trigger is no neighbour.
    a->HandleTriggerEnter(Body(a));
    EXPECT_EQ(a->StayerCount(), 1);
    Frames(3);

    EXPECT_EQ(a->LightningCount() + b->LightningCount(), 1);
    // Which of the two draws depends on update order, so the roles are looked up rather than
    // assumed.
    Conductor* drawer = a->IsConnected() ? a : b;
    Conductor* fed = drawer == a ? b : a;
    EXPECT_TRUE(fed->CheckSupplied(drawer));
    // Both make their own power, but only the one at the far end of the bolt counts as supplied.
    EXPECT_FALSE(drawer->IsSupplied());
    Lightning* bolt = drawer->LightningTo(fed);
    ASSERT_NE(bolt, nullptr);
    EXPECT_TRUE(bolt->gameObject()->ActiveSelf());
    // Compares the transforms themselves, not positions: the bolt holds on to the entry points of
    // both bodies.
    EXPECT_EQ(bolt->StartPoint(), drawer->EntryPoint());
    EXPECT_EQ(bolt->EndPoint(), fed->EntryPoint());
    EXPECT_FLOAT_EQ(Glow(a), 1.0f);
    EXPECT_FLOAT_EQ(Glow(b), 1.0f);
}

TEST_F(ConductorTest, PowerSpreadsAlongARow_AndDiesBackWhenTheSupplyIsLost) {
    Conductor* source = Make("Source", true);
    Conductor* middle = Make("Middle", false, {1, 0, 0});
    Conductor* end = Make("End", false, {2, 0, 0});
    Frames(1);
    Touch(source, middle);
    Touch(middle, end);
    Frames(3);
    ASSERT_TRUE(middle->CheckSupplied(source));
    ASSERT_TRUE(end->CheckSupplied(middle));
    // Power runs one way along the row, so the middle conductor has no bolt back to the one that
    // feeds it.
    EXPECT_FALSE(middle->CheckConnected(source));
    EXPECT_FLOAT_EQ(Glow(end), 1.0f);

    // The middle one leaves the source's trigger: its supply goes at once.
    source->HandleTriggerExit(Body(middle));
    // Checked before any frame has run: the exit handler itself cuts the supply and takes back the
    // bolt.
    EXPECT_FALSE(middle->IsPowerOn());
    EXPECT_EQ(source->LightningCount(), 0);
    // The loss travels down the row through updates. After one frame the end has no power, but its
    // glow is checked a frame later, because it may have updated before the middle one did.
    Frames(1);
    EXPECT_FALSE(middle->IsConnected());
    EXPECT_FALSE(end->IsPowerOn());
    EXPECT_FLOAT_EQ(Glow(middle), 0.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(Glow(end), 0.0f);
}

TEST_F(ConductorTest, DestroyedConductor_LeavesItsNeighboursAndTakesItsBoltsWithIt) {
    Conductor* source = Make("Source", true);
    Conductor* middle = Make("Middle", false, {1, 0, 0});
    Conductor* end = Make("End", false, {2, 0, 0});
    Frames(1);
    Touch(source, middle);
    Touch(middle, end);
    Frames(3);
    ASSERT_TRUE(end->IsPowerOn());
    // Handles turn false once their object is destroyed, so they can be tested after the frame
    // where a raw pointer could not.
    engine::Handle<engine::GameObject> middleBolt(middle->LightningTo(end)->gameObject());
    engine::Handle<engine::GameObject> sourceBolt(source->LightningTo(middle)->gameObject());

    engine::Destroy(middle->gameObject());
    Frames(1);
    // This bolt lives under the shared container and not under the middle body, so its conductor
    // has to destroy it.
    EXPECT_FALSE(middleBolt);
    EXPECT_FALSE(end->IsPowerOn());
    EXPECT_EQ(end->StayerCount(), 0);
    EXPECT_EQ(source->StayerCount(), 0);
    EXPECT_EQ(source->LightningCount(), 0);
    // The source's bolt went back to its pool, switched off and without ends.
    ASSERT_TRUE(sourceBolt);
    EXPECT_FALSE(sourceBolt->ActiveSelf());
    EXPECT_EQ(sourceBolt->GetComponent<Lightning>()->EndPoint(), nullptr);
    Frames(2);
    EXPECT_FLOAT_EQ(Glow(end), 0.0f);
}

TEST_F(ConductorTest, Lightning_ShortBoltsAreStraightBetweenTheirEnds) {
    auto* go = engine::GameObject::Create("Bolt");
    auto* line = go->AddComponent<engine::LineRenderer>();
    auto* bolt = go->AddComponent<Lightning>();
    bolt->lineRenderer.Reset(line);
    bolt->amplitude = 3;
    auto* from = engine::GameObject::Create("From");
    auto* to = engine::GameObject::Create("To");
    from->transform()->SetPosition({1, 2, 3});
    to->transform()->SetPosition({5, 2, 3});
    bolt->SetStartPoint(from->transform());
    bolt->SetEndPoint(to->transform());
    // Segment counts of 2 and below all give the same line of two points, the least that can join
    // both ends.
    for (int segments : {2, 1, 0}) {
        SCOPED_TRACE(segments);
        bolt->segments = segments;
        Frames(1);
        ASSERT_EQ(line->positionCount(), 2);
        EXPECT_EQ(line->GetPosition(0), from->transform()->Position());
        EXPECT_EQ(line->GetPosition(1), to->transform()->Position());
        EXPECT_TRUE(line->Enabled());
    }
    // Longer bolts jitter between fixed ends, within the line width range.
    bolt->segments = 10;
    Frames(1);
    ASSERT_EQ(line->positionCount(), 10);
    EXPECT_EQ(line->GetPosition(9), to->transform()->Position());
    // With 10 points, index 5 on a straight line would lie at x = 1 + 4 * 5 / 9 = 3.22. The point
    // has to be away from there, while the last one, index 9, stays exactly on the end.
    EXPECT_GT(glm::distance(line->GetPosition(5), engine::Vector3(1 + 4 * 5 / 9.0f, 2, 3)), 1e-3f);
    EXPECT_GE(line->startWidth, bolt->minLineWidth);
    EXPECT_LE(line->startWidth, bolt->maxLineWidth);
    // A missing end hides it.
    bolt->SetEndPoint(nullptr);
    Frames(1);
    EXPECT_FALSE(line->Enabled());
}

// Every operator new of this test binary is counted (CrushObjectAllocationTests.cpp replaces it).
TEST_F(ConductorTest, LinkPoweredInARunningLevel_TakesABoltMadeAtStart_WithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    Conductor* earlier = Make("EarlierSource", true, {0, 0, -10});
    Conductor* earlierDrain = Make("EarlierDrain", false, {2, 0, -10});
    Conductor* source = Make("Source", true);
    Conductor* drain = Make("Drain", false, {2, 0, 0});
    Frames(1);
    // Each of the four makes a bolt for each of the other three; none of them is awake yet.
    ASSERT_EQ(bolts->transform()->ChildCount(), 12u);
    for (size_t i = 0; i < bolts->transform()->ChildCount(); ++i)
        EXPECT_FALSE(bolts->transform()->GetChild(i)->gameObject()->ActiveSelf());
    // Another link powered and cut first: the scene's and the renderer's lists are warm.
    Touch(earlier, earlierDrain);
    Frames(2);
    earlier->HandleTriggerExit(Body(earlierDrain));
    Frames(1);
    // Read after the warm-up and right before the contact, so the difference covers just the
    // contact and the two frames that follow.
    const uint64_t before = bench::Allocations();
    Touch(source, drain);
    Frames(2);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    ASSERT_EQ(source->LightningCount(), 1);
    EXPECT_TRUE(source->LightningTo(drain)->gameObject()->ActiveSelf());
    EXPECT_EQ(bolts->transform()->ChildCount(), 12u) << "taken, not made";
}
