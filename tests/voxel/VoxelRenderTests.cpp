// Chunk meshes wind faces 0 and 1 one way and faces 2 to 5 the other; the voxel material must
// draw and light both the way an ordinary cube is drawn. Rendered offscreen.
#include "VoxelTestKit.h"

#include "engine/data/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/OffscreenContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"

namespace {

constexpr int W = 160;
constexpr int H = 160;

// Renders one unit cell offscreen and samples three of its faces, so a voxel chunk can be compared
// with a plain cube under the same camera and sun.
class VoxelRenderTest : public VoxelTest {
protected:
    void SetUp() override {
        VoxelTest::SetUp();
        engine::Screen::Reset();
        engine::Screen::SetWindowSize(W, H);
        engine::GraphicsSettings::SetRenderPipelineAsset(nullptr);
        // Skipping leaves SetUp here, yet GoogleTest still calls TearDown, which is why that
        // method checks the renderer for null.
        if (!context.Create()) GTEST_SKIP() << "no EGL surfaceless context here";
        renderer =
            static_cast<engine::RenderSystem*>(scene.AddSystem(std::make_unique<engine::RenderSystem>()));
        ASSERT_TRUE(renderer->AttachContext());
        renderer->SetOutput(context.EnsureFramebuffer(W, H), W, H);
        auto* cam = engine::GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        // Above, to the right and in front of the cell, so that its top, +x and -z faces all show.
        cam->transform()->SetPosition({1.6f, 3.2f, -3.4f});
        cam->transform()->LookAt({0, 0.5f, 0});
        camera = cam->AddComponent<engine::Camera>();
        auto* sun = engine::GameObject::Create("Sun");
        sun->transform()->SetRotation(engine::Quat::Euler(50, -30, 0));
        sun->AddComponent<engine::Light>()->intensity = 1.1f;
    }
    void TearDown() override {
        // The renderer belongs to the scene in the base fixture, which is destroyed after this
        // class's context. Detaching here releases the context while it still exists.
        if (renderer) renderer->DetachContext();
        engine::GraphicsSettings::SetRenderPipelineAsset(nullptr);
        VoxelTest::TearDown();
    }
    // Luma at the centres of the top, front (-z) and right (+x) faces of the unit cell at the origin.
    std::vector<float> FaceLumas() {
        // A new step draws the current state, so objects or material values changed since the last
        // call show up in the pixels.
        scene.Step(1.0f / 60.0f);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        // ASSERT macros need a function that returns void, so a failed read is reported with
        // EXPECT instead.
        EXPECT_TRUE(renderer->ReadPixels(rgba, w, h));
        std::vector<float> out;
        for (const engine::Vector3 p : {engine::Vector3(0.5f, 1, 0.5f), engine::Vector3(0.5f, 0.5f, 0),
                                        engine::Vector3(1, 0.5f, 0.5f)}) {
            const engine::Vector3 s = camera->WorldToScreenPoint(p);
            // Screen y counts up from the bottom while rows are read from the top, so s.y = 0
            // becomes row 159 of 160. Clamping keeps the index inside the image.
            const int px = std::clamp(int(s.x), 0, w - 1), py = std::clamp(h - 1 - int(s.y), 0, h - 1);
            const uint8_t* c = rgba.data() + (size_t(py) * size_t(w) + size_t(px)) * 4;
            // The weights add up to 1, so luma stays on the 0 to 255 scale of the channels.
            out.push_back(0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]);
        }
        return out;
    }

    engine::OffscreenContext context;
    engine::RenderSystem* renderer = nullptr;
    engine::Camera* camera = nullptr;
};

} // namespace

TEST_F(VoxelRenderTest, ChunkWithTheVoxelMaterial_LooksLikeAnOrdinaryCubeFromEverySide) {
    const engine::Color32 orange{255, 138, 61, 255};
    // The reference: the engine's cube with outward winding and its own normals.
    auto* cube = engine::GameObject::Create("Cube");
    // The cube is centred on its position, so 0.5 makes it fill 0 to 1 on each axis, the same
    // space as the voxel at the origin.
    cube->transform()->SetPosition({0.5f, 0.5f, 0.5f});
    cube->AddComponent<engine::MeshFilter>(engine::Mesh::CreateCube(1.0f, orange));
    cube->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(engine::Material::Create("Lit"));
    const std::vector<float> reference = FaceLumas();
    // Removed at once, or the next render would show both cubes in the same place.
    engine::DestroyImmediate(cube);

    auto material = engine::Resources::Load<engine::Material>("Materials/Voxel");
    ASSERT_NE(material, nullptr);
    auto* go = engine::GameObject::Create("Figure");
    go->SetActive(false);
    auto* generator = go->AddComponent<VoxelGenerator>();
    std::array<engine::Color32, 256> palette{};
    palette[0] = orange;
    engine::VoxModel model;
    model.size = engine::Vector3Int(1);
    model.voxels = {{engine::Vector3Int(0), 1, {}}};
    generator->_voxDataJson = std::make_shared<engine::BytesAsset>();
    generator->_voxDataJson->bytes = engine::VoxWriter::Write(model, &palette);
    // A copy, so that turning _TwoSided off below leaves the loaded material unchanged.
    generator->_voxelMaterialB = std::make_shared<engine::Material>(*material);
    go->SetActive(true);

    const std::vector<float> twoSided = FaceLumas();
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_NEAR(twoSided[i], reference[i], 6.0f) << "face " << i;

    // Drawn one-sided, the inward-wound faces vanish and the inside shows through: the check bites.
    generator->_voxelMaterialB->SetFloat("_TwoSided", 0);
    const std::vector<float> oneSided = FaceLumas();
    float worst = 0;
    for (size_t i = 0; i < reference.size(); ++i)
        worst = std::max(worst, std::fabs(oneSided[i] - reference[i]));
    // One face that is off by more than 15, well over the tolerance of 6, is enough, because faces
    // wound the usual way look the same when drawn one-sided.
    EXPECT_GT(worst, 15.0f);
}
