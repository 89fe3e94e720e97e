/*
 * Checks material properties and the way renderers hand out their own copies of a shared material.
 * The first test sets values by name and reads them back, with declared and undeclared names kept
 * apart. The second gives two renderers the same shared material, tints them through their
 * accessors, copies one and destroys it. At each stage it looks at who sees which colour and when
 * an instance is freed.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Material, Properties_HasFollowsTheShaderAndValuesRoundTrip) {
    auto lit = Material::Create("Lit");
    ASSERT_TRUE(lit);
    for (const char* name : {"_BaseColor", "_Emission", "_BurnProgress", "_FresnelAlpha",
                             "_ThresholdProgress", "_TearyProgress"})
        EXPECT_TRUE(lit->HasProperty(name)) << name;
    EXPECT_TRUE(lit->HasColor("_BaseColor"));
    // The typed questions also check the kind: a colour property is not reported as a float.
    EXPECT_FALSE(lit->HasFloat("_BaseColor"));
    auto unlit = Material::Create("Unlit");
    EXPECT_FALSE(unlit->HasProperty("_BurnProgress"));

    lit->SetFloat("_BurnProgress", 0.15f);
    lit->SetColor("_Emission", Color(0, 0, 0, 1));
    lit->SetColor(Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_FLOAT_EQ(lit->GetFloat("_BurnProgress"), 0.15f);
    // SetColor without a name writes _BaseColor, so the value is read back under that name.
    EXPECT_EQ(lit->GetColor("_BaseColor"), Color(0.2f, 0.4f, 0.6f, 1));
    // A value the shader does not declare is kept but not advertised.
    unlit->SetFloat("_BurnProgress", 0.5f);
    EXPECT_FLOAT_EQ(unlit->GetFloat("_BurnProgress"), 0.5f);
    EXPECT_FALSE(unlit->HasProperty("_BurnProgress"));
    EXPECT_EQ(Material::Create("NoSuchShader"), nullptr);
}

TEST(Material, RendererInstances_TintingOneCopyNeverChangesAnotherOrTheShared) {
    Time::Reset();
    Scene scene;
    auto shared = Material::Create("Lit");
    shared->SetColor(Color::White);
    auto make = [&](const char* name) {
        GameObject* go = GameObject::Create(name);
        go->AddComponent<MeshFilter>(Mesh::CreateCube());
        auto* r = go->AddComponent<MeshRenderer>();
        // The same material fills both slots, so the test can show that slots get separate
        // instances, not just separate renderers.
        r->SetSharedMaterials({shared, shared});
        return r;
    };
    MeshRenderer* a = make("a");
    MeshRenderer* b = make("b");
    // Asking for materials() gives the renderer its own instances. This pointer is kept to compare
    // with later calls.
    std::shared_ptr<Material> aFirst = a->materials()[0];
    aFirst->SetColor(Color::Red);
    a->materials()[1]->SetColor(Color::Green);
    b->material()->SetColor(Color::Blue);

    EXPECT_EQ(a->materials()[0], aFirst) << "a renderer hands out the same instances every time";
    // Once instances exist, sharedMaterials() returns them in place of the original, so the tints
    // show here too.
    EXPECT_EQ(a->sharedMaterials()[0]->color(), Color::Red);
    EXPECT_EQ(a->sharedMaterials()[1]->color(), Color::Green);
    EXPECT_EQ(b->sharedMaterials()[0]->color(), Color::Blue);
    EXPECT_EQ(shared->color(), Color::White);
    EXPECT_NE(aFirst->InstanceId(), shared->InstanceId());

    // Instantiating a tinted renderer shares its current look but owns no instances.
    GameObject* copy = Instantiate(a->gameObject());
    auto* c = copy->GetComponent<MeshRenderer>();
    EXPECT_FALSE(c->IsInstance(0));
    // The copy still refers to the first renderer's material, so asking for its own must create a
    // new instance, or the yellow would show up in aFirst.
    c->material()->SetColor(Color::Yellow);
    EXPECT_EQ(aFirst->color(), Color::Red);

    // Instances go with their renderer.
    std::weak_ptr<Material> weak = aFirst;
    // The test's own reference has to go first, or it would keep the material alive whatever the
    // renderer does. The copy no longer counts, since it took its own instance for this slot.
    aFirst.reset();
    DestroyImmediate(a->gameObject());
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(shared->color(), Color::White);
}
