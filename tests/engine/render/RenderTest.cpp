/*
 * Draws a small lit scene into an offscreen framebuffer, reads the pixels back and judges them by
 * colour and brightness at chosen world points. The fixture builds the camera, sun, ground and
 * cube; a test then changes a setting, calls Render to step the scene by one frame and samples the
 * returned Image. WorldToScreenPoint turns world positions into sample positions, so screen and
 * image must share one size. Time, Screen, GraphicsSettings and the dynamic source list are
 * reached statically, so their state can outlive a test. Two further tests need no graphics
 * context.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/DynamicDraw.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/OffscreenContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

namespace {

// Window, framebuffer and expected image size all come from these two, which lets a screen point
// serve directly as a pixel position.
constexpr int W = 180;
constexpr int H = 320;

struct Image {
    // Four bytes per pixel in r, g, b, a order, top row first, with no padding between rows.
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // Pixel at screen coordinates (y up from the bottom), as the camera reports them.
    Color32 At(float x, float y) const {
        const int px = std::clamp(int(x), 0, width - 1);
        // Screen points count up from the bottom but rows count down from the top, hence the flip:
        // with height 320, y = 10 reads row 309 and y = 317 reads row 2. A point outside the image
        // clamps to the nearest edge pixel, so a stray probe gets a colour rather than an error.
        const int py = std::clamp(height - 1 - int(y), 0, height - 1);
        const uint8_t* p = rgba.data() + (size_t(py) * width + px) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The weights sum to 1, so the result stays on the channels' 0 to 255 scale and the tests'
    // tolerances are in those levels.
    float Luma(float x, float y) const {
        const Color32 c = At(x, y);
        return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    }
};

// Red must lead both other channels by more than 60, whatever the brightness: (100, 25, 20)
// passes, while a ground grey such as (190, 186, 172) fails.
bool IsRed(const Color32& c) {
    return c.r > c.g + 60 && c.r > c.b + 60;
}

// A red lit cube on a grey ground plane, lit from the front left and above, so its shadow falls to the right
// and back.
class OffscreenRender : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Screen::Reset();
        Screen::SetWindowSize(W, H);
        GraphicsSettings::SetRenderPipelineAsset(nullptr);
        // A skip returns from SetUp at this point and the test body does not run, but TearDown
        // still does, with renderer null.
        if (!context.Create()) GTEST_SKIP() << "no EGL surfaceless context here";
        renderer = static_cast<RenderSystem*>(scene.AddSystem(std::make_unique<RenderSystem>()));
        ASSERT_TRUE(renderer->AttachContext());
        renderer->SetOutput(context.EnsureFramebuffer(W, H), W, H);

        GameObject* camObject = GameObject::Create("Main Camera");
        camObject->SetTag("MainCamera");
        camObject->transform()->SetPosition({0, 4.5f, -7});
        camObject->transform()->LookAt({0, 0.5f, 0});
        camera = camObject->AddComponent<Camera>();
        camera->SetFieldOfView(50);

        GameObject* sun = GameObject::Create("Sun");
        sun->transform()->SetRotation(Quat::Euler(45, 55, 0));
        light = sun->AddComponent<Light>();
        light->intensity = 1.1f;

        GameObject* ground = GameObject::Create("Ground");
        ground->AddComponent<MeshFilter>(Mesh::CreatePlane(40, 40));
        auto* groundRenderer = ground->AddComponent<MeshRenderer>();
        auto groundMaterial = Material::Create("Lit");
        groundMaterial->SetColor(Color(0.78f, 0.76f, 0.70f));
        groundRenderer->SetSharedMaterial(groundMaterial);

        cube = GameObject::Create("Cube");
        // Half of the 1.5 side, so the cube stands on the ground plane at y = 0.
        cube->transform()->SetPosition({0, 0.75f, 0});
        cube->AddComponent<MeshFilter>(Mesh::CreateCube(1.5f));
        auto* cubeRenderer = cube->AddComponent<MeshRenderer>();
        auto red = Material::Create("Lit");
        red->SetColor(Color(0.85f, 0.18f, 0.16f));
        cubeRenderer->SetSharedMaterial(red);
    }
    void TearDown() override {
        // Null after a skipped SetUp. Detaching here happens while the context member is still
        // alive.
        if (renderer) renderer->DetachContext();
        GraphicsSettings::SetRenderPipelineAsset(nullptr);
    }

    // Advances the scene by one frame and returns what that frame drew, so a setting changed
    // beforehand shows in the result. Game time moves on by 1/60 s with each call.
    Image Render(const char* screenshot = nullptr) {
        scene.Step(1.0f / 60.0f);
        Image img;
        EXPECT_TRUE(renderer->ReadPixels(img.rgba, img.width, img.height));
        // Images are written only when the environment variable names a folder; a normal run
        // leaves no files.
        if (screenshot && std::getenv("RENDER_TEST_SHOTS"))
            renderer->SaveScreenshot(std::string(std::getenv("RENDER_TEST_SHOTS")) + "/" + screenshot);
        return img;
    }

    // Pixels around the cube's silhouette that are neither cube-red nor clearly background.
    int MixedEdgePixels(const Image& img) const {
        // The window is 90 by 90 pixels around the projected cube centre, so it follows the cube
        // if the camera setup changes.
        const Vector3 c = camera->WorldToScreenPoint(cube->transform()->Position());
        int mixed = 0;
        for (int y = int(c.y) - 45; y < int(c.y) + 45; ++y)
            for (int x = int(c.x) - 45; x < int(c.x) + 45; ++x) {
                const Color32 p = img.At(float(x), float(y));
                // Redness is the lead of red over the stronger of the other two channels. A cube
                // pixel of (200, 60, 50) gives 140 and a ground pixel of (190, 186, 172) gives 4,
                // both outside the band; an even blend of the two, (195, 123, 111), gives 72 and
                // is counted.
                const int redness = int(p.r) - int(std::max(p.g, p.b));
                if (redness > 15 && redness < 80) ++mixed;
            }
        return mixed;
    }

    // Declared before the scene, so it is destroyed after the scene and the systems in it.
    OffscreenContext context;
    Scene scene;
    // This and the pointers below are borrowed: the scene took over the render system through the
    // unique_ptr handed to AddSystem.
    RenderSystem* renderer = nullptr;
    Camera* camera = nullptr;
    Light* light = nullptr;
    GameObject* cube = nullptr;
};

// Ground points one and a half units from the cube's foot, downwind and upwind of the light.
void GroundProbes(const Light* light, Vector3& shadowed, Vector3& lit) {
    // Dropping the height leaves the light's direction along the ground, which must not be zero,
    // so the light may not point straight down. The probes are measured from the world origin,
    // where the cube stands. At 1.6 they clear its footprint, whose corners are about 1.06 away,
    // and a light pitched at 45 degrees throws a shadow about 1.5 long, enough to cover the far
    // one.
    Vector3 d = light->transform()->Forward();
    d.y = 0;
    d = Vec3::Normalized(d);
    shadowed = d * 1.6f;
    lit = -d * 1.6f;
}

} // namespace

TEST_F(OffscreenRender, LitCubeOnGround_CubeColourWhereItProjectsAndShadowOnTheFarSide) {
    const Image img = Render("scene.png");
    const Vector3 centre = camera->WorldToScreenPoint(cube->transform()->Position());
    EXPECT_TRUE(IsRed(img.At(centre.x, centre.y)));
    // The top of the frame is sky: bright and bluish.
    const Color32 sky = img.At(W / 2.0f, H - 3.0f);
    EXPECT_GT(sky.b, sky.r);
    EXPECT_GT(sky.b, 150);

    Vector3 shadowed, lit;
    GroundProbes(light, shadowed, lit);
    const Vector3 s = camera->WorldToScreenPoint(shadowed), l = camera->WorldToScreenPoint(lit);
    // Both probes must show ground; if the cube hid one, the brightness comparison would be
    // between different surfaces.
    ASSERT_FALSE(IsRed(img.At(s.x, s.y)));
    ASSERT_FALSE(IsRed(img.At(l.x, l.y)));
    // A relative limit, so it does not depend on exposure: with a lit side of 180 the shadowed
    // side must stay below 135.
    EXPECT_LT(img.Luma(s.x, s.y), 0.75f * img.Luma(l.x, l.y));
    EXPECT_GT(renderer->Stats().shadowDrawCalls, 0);

    // The darkening comes from the shadow map: without shadows both sides match.
    light->shadows = LightShadows::None;
    const Image flat = Render();
    EXPECT_NEAR(flat.Luma(s.x, s.y), flat.Luma(l.x, l.y), 12.0f);

    // Two cascades keep the shadow.
    light->shadows = LightShadows::Soft;
    GraphicsSettings::renderPipelineAsset()->SetShadowCascadeCount(2);
    const Image cascaded = Render("cascades.png");
    EXPECT_LT(cascaded.Luma(s.x, s.y), 0.75f * cascaded.Luma(l.x, l.y));
}

// Compares the count of blended edge pixels against a plain render. The margin of 20 keeps a few
// stray pixels from passing as smoothing.
TEST_F(OffscreenRender, MsaaAndRenderScale_SoftenEdgesButKeepTheImageInPlace) {
    const Image sharp = Render();
    const int sharpMixed = MixedEdgePixels(sharp);

    GraphicsSettings::renderPipelineAsset()->SetMsaaSampleCount(4);
    const Image msaa = Render("msaa4.png");
    EXPECT_GT(MixedEdgePixels(msaa), sharpMixed + 20);

    // Multisampling goes back to one sample so that the softer edges below can come only from the
    // render scale.
    GraphicsSettings::renderPipelineAsset()->SetMsaaSampleCount(1);
    GraphicsSettings::renderPipelineAsset()->SetRenderScale(0.25f);
    const Image small = Render("scale025.png");
    // The output keeps its full size at the lower scale, so the same screen coordinates still find
    // the cube.
    EXPECT_EQ(small.width, W);
    EXPECT_EQ(small.height, H);
    const Vector3 centre = camera->WorldToScreenPoint(cube->transform()->Position());
    EXPECT_TRUE(IsRed(small.At(centre.x, centre.y)));
    EXPECT_GT(MixedEdgePixels(small), sharpMixed + 20);
}

namespace {
// Draws a green UI square in the bottom-left corner and an additive white quad in the world.
struct TestOverlay : DynamicDrawSource {
    int worldCalls = 0;
    void DrawWorld(DynamicDrawContext& ctx) override {
        ++worldCalls;
        // The cube's front face is at z = -0.75, so the quad's centre sits 0.01 in front of it.
        // The quad faces a camera that looks down, so its upper edge leans back to about z =
        // -0.61, behind the face; the test therefore samples the centre.
        const Vector3 c(0, 0.75f, -0.76f);
        const Vector3 r = ctx.CameraRight() * 0.3f, u = ctx.CameraUp() * 0.3f;
        const DynamicVertex v[4] = {{c - r - u, {0, 0}, {255, 255, 255, 255}},
                                    {c + r - u, {1, 0}, {255, 255, 255, 255}},
                                    {c + r + u, {1, 1}, {255, 255, 255, 255}},
                                    {c - r + u, {0, 1}, {255, 255, 255, 255}}};
        const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
        ctx.DrawTriangles(v, 4, idx, 6, BlendMode::Additive);
    }
    void DrawScreen(DynamicDrawContext& ctx) override {
        // Positions are in pixels from the bottom-left corner, so the square covers 30 by 30 and
        // the test's sample at (10, 10) falls well inside.
        const UIVertex v[4] = {{{0, 0}, {0, 0}, {40, 200, 60, 255}},
                               {{30, 0}, {1, 0}, {40, 200, 60, 255}},
                               {{30, 30}, {1, 1}, {40, 200, 60, 255}},
                               {{0, 30}, {0, 1}, {40, 200, 60, 255}}};
        const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
        ctx.DrawUI(v, 4, idx, 6);
    }
};
} // namespace

TEST_F(OffscreenRender, DynamicSources_WorldQuadsBlendAndUIDrawsOnTop) {
    const Image before = Render();
    TestOverlay overlay;
    RenderSystem::AddDynamicSource(&overlay);
    const Image after = Render("dynamic.png");
    // The source was registered by address and lives on this stack frame, so it has to be removed
    // before the test ends. No check that could return early stands between adding and removing
    // it.
    RenderSystem::RemoveDynamicSource(&overlay);
    EXPECT_EQ(overlay.worldCalls, 1);
    const Color32 ui = after.At(10, 10);
    EXPECT_GT(ui.g, 150);
    EXPECT_LT(ui.r, 80);
    // Additive white over the red cube's face brightens green and blue.
    const Vector3 p = camera->WorldToScreenPoint({0, 0.75f, -0.76f});
    EXPECT_GT(after.At(p.x, p.y).g, before.At(p.x, p.y).g + 40);
}

// The camera at z = -10 keeps its default rotation and looks along +z, so the box at the origin is
// in view and the one at z = -20 is behind it. Stepping without a context leaves the statistics at
// zero; calling BuildFrame directly runs the culling and fills them in.
TEST(RenderSystemHeadless, WithoutContext_FramesRunAndTheDrawListStillBuilds) {
    Time::Reset();
    Screen::Reset();
    Scene scene;
    auto* renderer = static_cast<RenderSystem*>(scene.AddSystem(std::make_unique<RenderSystem>()));
    GameObject* cam = GameObject::Create("cam");
    cam->transform()->SetPosition({0, 0, -10});
    cam->AddComponent<Camera>();
    GameObject* box = GameObject::Create("box");
    box->AddComponent<MeshFilter>(Mesh::CreateCube());
    box->AddComponent<MeshRenderer>()->SetSharedMaterial(Material::Create("VertexLit"));
    GameObject* behind = GameObject::Create("behind");
    behind->transform()->SetPosition({0, 0, -20});
    behind->AddComponent<MeshFilter>(Mesh::CreateCube());
    behind->AddComponent<MeshRenderer>()->SetSharedMaterial(Material::Create("VertexLit"));
    scene.Step(1 / 60.f);
    EXPECT_FALSE(renderer->HasContext());
    EXPECT_EQ(renderer->Stats().cameras, 0) << "no context, no rendering";
    std::vector<uint8_t> pixels;
    int w, h;
    EXPECT_FALSE(renderer->ReadPixels(pixels, w, h));
    renderer->BuildFrame();
    EXPECT_EQ(renderer->Stats().cameras, 1);
    EXPECT_EQ(renderer->Stats().visibleRenderers, 1) << "the cube behind the camera is culled";
}

// The cube is about 8 units from the camera. A near fade thins it only inside its range, and the
// coverage measure counts what is left of it on screen.
TEST_F(OffscreenRender, NearFade_ThinsSurfacesCloseToTheCamera_CoverageCountsWhatShows) {
    // The second argument is the name that MeasureCoverage matches. This material replaces the
    // fixture's red one on the cube.
    auto chain = Material::Create("Lit", "Chain");
    cube->GetComponent<MeshRenderer>()->SetSharedMaterial(chain);
    renderer->MeasureCoverage("Chain", "");
    struct Case {
        float start, end;
        float minCoverage, maxCoverage;
    };
    // Set by the first case and compared against by the later ones, so the unfaded case has to
    // stay first.
    float whole = 0;
    const Case cases[] = {
        {0, 0, 0.02f, 0.5f},    // no fade: the whole cube
        {1, 2, 0.02f, 0.5f},    // fade ends before the cube: whole
        {20, 30, 0.0f, 0.0f},   // the cube lies inside the fully faded range: gone
        {6, 10.5f, 0.0f, 0.5f}, // partly faded: a share of the pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        chain->SetFloat("_NearFadeStart", c.start);
        chain->SetFloat("_NearFadeEnd", c.end);
        Render();
        const float coverage = renderer->LastCoverage();
        EXPECT_GE(coverage, c.minCoverage);
        EXPECT_LE(coverage, c.maxCoverage);
        if (c.end == 0) whole = coverage;
        if (c.start == 1) {
            EXPECT_NEAR(coverage, whole, 1e-4f);
        }
        // The camera is about 7.94 from the cube's centre, some 43 percent of the way from 6 to
        // 10.5. The wide band of 0.15 to 0.85 accepts any clearly partial result without fixing
        // the exact fade curve.
        if (c.start == 6) {
            EXPECT_GT(coverage, 0.15f * whole);
            EXPECT_LT(coverage, 0.85f * whole);
        }
    }
    // A list keys each material named in it.
    chain->SetFloat("_NearFadeStart", 0);
    chain->SetFloat("_NearFadeEnd", 0);
    renderer->MeasureCoverage("Other,Chain", "");
    Render();
    EXPECT_NEAR(renderer->LastCoverage(), whole, 1e-4f);
    renderer->MeasureCoverage("Chai,Other", "");
    Render();
    EXPECT_EQ(renderer->LastCoverage(), 0.0f) << "a name's prefix is not the name";
    // Another material is never keyed; stopping the measure draws the cube in its colour again.
    renderer->MeasureCoverage("Other", "");
    Render();
    EXPECT_EQ(renderer->LastCoverage(), 0.0f);
    renderer->MeasureCoverage("", "");
    chain->SetFloat("_NearFadeEnd", 0);
    // The new material was never given a colour, so it needs the fixture's red before IsRed can
    // recognise the cube.
    chain->SetColor(Color(0.85f, 0.18f, 0.16f));
    const Image img = Render();
    const Vector3 centre = camera->WorldToScreenPoint(cube->transform()->Position());
    EXPECT_TRUE(IsRed(img.At(centre.x, centre.y)));
}

// Five pixels of four bytes each. The pure key (255, 0, 255) and the blended edge (160, 40, 170)
// count, while the pink (255, 95, 176) must not, giving 2 / 5 = 0.4. An empty image gives 0 rather
// than a division by zero.
TEST(RenderSystemCoverage, KeyCoverage_CountsMostlyMagentaPixels) {
    // Key, blended key edge, pink prop, white, dark.
    const std::vector<uint8_t> rgba = {255, 0,   255, 255, 160, 40,  170, 255, 255, 95,
                                       176, 255, 255, 255, 255, 255, 20,  20,  20,  255};
    EXPECT_FLOAT_EQ(RenderSystem::KeyCoverage(rgba), 2.0f / 5.0f);
    EXPECT_EQ(RenderSystem::KeyCoverage({}), 0.0f);
}
