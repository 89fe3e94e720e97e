// A character's per-frame work allocates nothing once it runs. Counting replaces the global
// operator new for this test binary (not under the address sanitizer, which keeps its own).
#include "CharacterTestKit.h"

#include "characters/Eyes.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

#include "bench/CountingNew.h"

namespace {

class CharacterAllocationTest : public CharacterTest {
protected:
    void SetUp() override {
        if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
        CharacterTest::SetUp();
    }
};

// The pupil and tear values go to the eyeball's material every frame under names longer than a
// short string holds.
TEST_F(CharacterAllocationTest, EyesUpdate_WritesTheEyeballMaterialWithoutAllocating) {
    auto* face = engine::GameObject::Create("Face")->AddComponent<Eyes>();
    auto* eyeball = engine::GameObject::Create("Eyeball", face->transform());
    eyeball->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(engine::Material::Create("Lit"));
    face->eyeballs.emplace_back(eyeball);
    Frames(1);
    face->pupilsProgress = 0.25f;
    face->tearyProgress = 0.5f;
    face->Update();
    engine::Material* material = face->EyeballMaterial(eyeball);
    ASSERT_NE(material, nullptr);
    const uint64_t before = bench::Allocations();
    for (int i = 0; i < 10; ++i) {
        face->pupilsProgress = 0.1f * static_cast<float>(i);
        face->Update();
    }
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_FLOAT_EQ(material->GetFloat(Eyes::THRESHOLD_PROGRESS_NAME), 0.9f);
    EXPECT_FLOAT_EQ(material->GetFloat(Eyes::TEARY_PROGRESS_NAME), 0.5f);
}

} // namespace
