/*
 * Turns the scene into a per-frame draw list and hands it to the GL device. OnRender calls
 * BuildFrame, which copies the pipeline, ambient and sun settings, makes one shared list of draw
 * items, then gives each camera sorted index lists into it, shadow cascades and a batch of dynamic
 * geometry; SubmitFrame then draws that same frame. Building needs no GL context, so it can be run
 * and timed alone. Dynamic sources sit in one static list used by all instances, while the frame,
 * statistics, output target and coverage measurement belong to the instance.
 */
#include "engine/render/RenderSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Screen.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace engine {

namespace {
// The pointers are not owned, and the list is built on first use, so a source can register even
// during static initialisation.
std::vector<DynamicDrawSource*>& Sources() {
    static std::vector<DynamicDrawSource*> sources;
    return sources;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Six clip planes taken from the rows of the view-projection matrix; a point is inside a plane
// where its expression is zero or more. glm stores columns, hence the transpose, after which m[3]
// is the w row. The planes are not normalised, which does not matter because both sides of the
// test scale alike.
struct Frustum {
    Vector4 planes[6];
    explicit Frustum(const Matrix4x4& vp) {
        const Matrix4x4 m = glm::transpose(vp);
        planes[0] = m[3] + m[0];
        planes[1] = m[3] - m[0];
        planes[2] = m[3] + m[1];
        planes[3] = m[3] - m[1];
        planes[4] = m[3] + m[2];
        planes[5] = m[3] - m[2];
    }
    bool Visible(const Vector3& center, const Vector3& extents) const {
        for (const Vector4& p : planes) {
            // Reach of the box along the plane normal. With plane (1, 0, 0, 5) and extents of 2, r
            // is 2: a centre at x = -8 gives -3 and is culled, one at x = -6 gives -1 and is kept.
            const float r = std::abs(p.x) * extents.x + std::abs(p.y) * extents.y + std::abs(p.z) * extents.z;
            if (p.x * center.x + p.y * center.y + p.z * center.z + p.w < -r) return false;
        }
        // A box outside a corner but not wholly behind a single plane still passes, so the test
        // may keep something unseen.
        return true;
    }
};
} // namespace

RenderSystem::RenderSystem() : frame_(std::make_unique<Frame>()) {}

RenderSystem::~RenderSystem() {
    if (coverageFile_) std::fclose(coverageFile_);
}

void RenderSystem::AddDynamicSource(DynamicDrawSource* source) {
    auto& s = Sources();
    // Null and repeated registrations are ignored, so a source is not drawn twice in one view.
    if (source && std::find(s.begin(), s.end(), source) == s.end()) s.push_back(source);
}

void RenderSystem::RemoveDynamicSource(DynamicDrawSource* source) {
    std::erase(Sources(), source);
}

bool RenderSystem::AttachContext() {
    // Held locally until Init succeeds, so a failed attach leaves device_ as it was and does not
    // start coverage.
    auto device = std::make_unique<GraphicsDevice>();
    if (!device->Init()) return false;
    device_ = std::move(device);
    const char* coverageMaterial = std::getenv("ENGINE_COVERAGE_MATERIAL");
    const char* coverageFile = std::getenv("ENGINE_COVERAGE_FILE");
    if (coverageMaterial && *coverageMaterial && coverageFile && *coverageFile)
        MeasureCoverage(coverageMaterial, coverageFile);
    return true;
}

void RenderSystem::MeasureCoverage(std::string material, const std::string& csvPath) {
    if (coverageFile_) std::fclose(coverageFile_);
    coverageFile_ = nullptr;
    // Set before the path check, so with an empty path, or a file that cannot be opened, coverage
    // is still measured and readable through LastCoverage.
    coverageMaterial_ = std::move(material);
    coverageFrame_ = 0;
    if (coverageMaterial_.empty() || csvPath.empty()) return;
    coverageFile_ = std::fopen(csvPath.c_str(), "w");
    if (!coverageFile_) {
        Log::Error("Renderer: cannot write the coverage file " + csvPath);
        return;
    }
    std::fprintf(coverageFile_, "frame,coverage\n");
}

float RenderSystem::KeyCoverage(const std::vector<uint8_t>& rgba) {
    const size_t pixels = rgba.size() / 4;
    if (pixels == 0) return 0.0f;
    size_t keyed = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &rgba[i * 4];
        // Red and blue must reach 128 and green stay below 64: (200, 40, 180) counts, (200, 90,
        // 180) does not. One such pixel in four gives 0.25.
        if (p[0] >= 128 && p[2] >= 128 && p[1] < 64) ++keyed;
    }
    return float(keyed) / float(pixels);
}

void RenderSystem::DetachContext() {
    device_.reset();
}

void RenderSystem::SetOutput(uint32_t framebuffer, int width, int height) {
    outputFramebuffer_ = framebuffer;
    // From this call on BuildFrame uses the given size, at least one pixel each way; until then
    // both fields are 0 and it falls back to the Screen size.
    outputWidth_ = std::max(width, 1);
    outputHeight_ = std::max(height, 1);
}

void RenderSystem::OnRender() {
    if (!device_) return;
    BuildFrame();
    // Set before the submit so the device gets the material names with the frame it draws, which
    // is the image read back below.
    frame_->coverageMaterial = coverageMaterial_;
    SubmitFrame();
    if (coverageMaterial_.empty()) return;
    int w = 0, h = 0;
    // A failed read keeps the previous coverage and does not advance the frame number, so the CSV
    // numbering has no gaps.
    if (!ReadPixels(coveragePixels_, w, h)) return;
    lastCoverage_ = KeyCoverage(coveragePixels_);
    if (coverageFile_)
        std::fprintf(coverageFile_, "%lld,%.5f\n", static_cast<long long>(coverageFrame_), lastCoverage_);
    ++coverageFrame_;
}

void RenderSystem::BuildFrame() {
    const auto start = std::chrono::steady_clock::now();
    Frame& f = *frame_;
    f.items.clear();
    const RenderPipelineAsset& pipeline = *GraphicsSettings::renderPipelineAsset();
    f.msaa = pipeline.msaaSampleCount();
    f.renderScale = pipeline.renderScale();
    f.shadowResolution = pipeline.mainLightShadowmapResolution();
    f.cascadeCount = pipeline.shadowCascadeCount();
    f.shadowDistance = pipeline.shadowDistance();
    f.outputWidth = outputWidth_ > 0 ? outputWidth_ : Screen::width();
    f.outputHeight = outputHeight_ > 0 ? outputHeight_ : Screen::height();
    f.sky = RenderSettings::skybox();
    f.ambientSky = RenderSettings::ambientSkyColor * RenderSettings::ambientIntensity;
    f.ambientGround = RenderSettings::ambientGroundColor * RenderSettings::ambientIntensity;

    const Light* sun = Light::Sun();
    f.hasLight = sun != nullptr;
    if (sun) {
        f.lightDirection = sun->transform()->Forward();
        f.lightColor = sun->color;
        f.lightIntensity = sun->intensity;
        f.shadowStrength = sun->shadowStrength;
        f.shadowBias = sun->shadowBias;
        f.shadowNormalBias = sun->shadowNormalBias;
        f.softShadows = sun->shadows == LightShadows::Soft;
    }
    // A zero shadow distance also turns shadows off, which keeps the cascade fit below from
    // working on an empty range.
    f.shadows = sun && sun->shadows != LightShadows::None && pipeline.supportsMainLightShadows() &&
                f.shadowDistance > 0.0f;

    // One draw item per sub-mesh of every enabled mesh renderer with a mesh.
    for (MeshRenderer* r : MeshRenderer::All()) {
        const MeshFilter* filter = r->GetComponent<MeshFilter>();
        Mesh* mesh = filter ? filter->sharedMesh().get() : nullptr;
        if (!mesh || mesh->vertexCount() == 0) continue;
        const auto& materials = r->sharedMaterials();
        if (materials.empty()) continue;
        const Bounds b = r->bounds();
        const Matrix4x4& model = r->transform()->LocalToWorldMatrix();
        // The inverse transpose keeps normals perpendicular to surfaces under uneven scale: a
        // scale of (2, 1, 1) multiplies normals by (0.5, 1, 1).
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
        for (int s = 0; s < mesh->subMeshCount(); ++s) {
            if (mesh->GetTriangles(s).empty()) continue;
            // With fewer materials than sub-meshes the last one is reused: three sub-meshes and
            // two materials draw with 0, 1 and 1.
            const Material* m = materials[std::min<size_t>(s, materials.size() - 1)].get();
            if (!m || !m->shader()) continue;
            DrawItem& item = f.items.emplace_back();
            // Mesh and material are stored as raw pointers, so both must outlive the submit of
            // this frame.
            item.mesh = mesh;
            item.subMesh = s;
            item.material = m;
            item.model = model;
            item.normalMatrix = normalMatrix;
            item.center = b.center;
            // Half the diagonal of the bounds, giving a sphere around the box: extents (1, 2, 2)
            // give 3. Camera culling and caster selection both use it.
            item.radius = glm::length(b.extents);
            item.transparent = m->renderQueue() >= 2500;
            item.castShadows = r->shadowCastingMode == ShadowCastingMode::On && m->shader()->CastsShadows();
            item.receiveShadows = r->receiveShadows;
        }
    }

    std::vector<Camera*> cameras = Camera::AllCameras();
    // Lower depth comes first; the stable sort leaves cameras of equal depth in the order
    // AllCameras gave them.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    // The view list only grows, so its inner vectors keep their capacity between frames. Entries
    // from viewCount on are leftovers and must not be read.
    if (f.views.size() < cameras.size()) f.views.resize(cameras.size());
    f.viewCount = cameras.size();
    stats_ = RenderStats{};
    stats_.cameras = static_cast<int>(cameras.size());

    for (size_t ci = 0; ci < cameras.size(); ++ci) {
        const Camera* cam = cameras[ci];
        CameraView& v = f.views[ci];
        v.camera = cam;
        v.view = cam->worldToCameraMatrix();
        v.projection = cam->projectionMatrix();
        v.position = cam->transform()->Position();
        v.clearFlags = cam->clearFlags;
        v.background = cam->backgroundColor;
        // The camera rectangle is a fraction of the output: 0.5 of 1280 starts at pixel 640. The
        // sizes below are held to at least 1 so a tiny rectangle does not become empty.
        v.x = static_cast<int>(cam->rect.x * f.outputWidth);
        v.y = static_cast<int>(cam->rect.y * f.outputHeight);
        v.width = std::max(1, static_cast<int>(cam->rect.z * f.outputWidth));
        v.height = std::max(1, static_cast<int>(cam->rect.w * f.outputHeight));
        v.opaque.clear();
        v.transparent.clear();
        const Frustum frustum(v.projection * v.view);
        const Vector3 forward = cam->transform()->Forward();
        for (uint32_t i = 0; i < f.items.size(); ++i) {
            const DrawItem& item = f.items[i];
            // The sphere is tested as a cube with half-side equal to its radius, which can only
            // keep more than the sphere itself would.
            if (!frustum.Visible(item.center, Vector3(item.radius))) continue;
            (item.transparent ? v.transparent : v.opaque).push_back(i);
        }
        // Opaque: group by program, then material, then mesh, to change state least.
        std::sort(v.opaque.begin(), v.opaque.end(), [&](uint32_t a, uint32_t b) {
            const DrawItem& x = f.items[a];
            const DrawItem& y = f.items[b];
            const auto kx = x.material->shader()->Kind(), ky = y.material->shader()->Kind();
            if (kx != ky) return kx < ky;
            // Comparing addresses is enough to bring equal materials together; the order between
            // different ones means nothing and may change from run to run.
            if (x.material != y.material) return x.material < y.material;
            return x.mesh < y.mesh;
        });
        // Transparent: far to near.
        std::sort(v.transparent.begin(), v.transparent.end(), [&](uint32_t a, uint32_t b) {
            // Depth is measured along the camera's forward axis, not as straight-line distance, so
            // items side by side at one depth compare equal.
            return glm::dot(f.items[a].center - v.position, forward) >
                   glm::dot(f.items[b].center - v.position, forward);
        });
        stats_.visibleRenderers += static_cast<int>(v.opaque.size() + v.transparent.size());

        // Cleared even when shadows are off, because a reused view may still hold the cascades of
        // an earlier frame.
        v.cascades.clear();
        if (f.shadows) {
            const int cascades = f.cascadeCount;
            const float tanHalf = std::tan(cam->fieldOfView() * 0.5f * Mathf::DEG2RAD);
            const float aspect = cam->aspect();
            const float maxDistance = std::min(f.shadowDistance, cam->farClipPlane);
            // Two cascades share the map side by side: a resolution of 2048 gives tiles of 1024 at
            // x = 0 and x = 1024.
            const int tile = cascades == 2 ? f.shadowResolution / 2 : f.shadowResolution;
            float nearD = cam->nearClipPlane;
            const glm::quat rot = cam->transform()->Rotation();
            const Vector3 lightDir = Vec3::Normalized(f.lightDirection);
            // A nearly vertical light would be almost parallel to the usual up vector, and lookAt
            // could not build a stable basis from the two.
            const Vector3 up = std::abs(lightDir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
            const Matrix4x4 lightRot = glm::lookAt(Vector3(0.0f), lightDir, up);
            for (int c = 0; c < cascades; ++c) {
                // With a distance of 50 and a split of 0.25, the first slice ends at 12.5 and the
                // second runs from there to 50.
                const float farD =
                    (cascades == 2 && c == 0) ? maxDistance * pipeline.cascade2Split() : maxDistance;
                // Bounding sphere of the frustum slice, so the fit does not swim as the camera turns.
                Vector3 corners[8];
                int k = 0;
                for (float d : {nearD, farD})
                    for (float sx : {-1.0f, 1.0f})
                        for (float sy : {-1.0f, 1.0f})
                            corners[k++] =
                                v.position + rot * Vector3(sx * tanHalf * aspect * d, sy * tanHalf * d, d);
                Vector3 center(0.0f);
                for (const Vector3& p : corners) center += p;
                center /= 8.0f;
                float radius = 0.0f;
                for (const Vector3& p : corners) radius = std::max(radius, glm::length(p - center));
                // Rounding up to sixteenths hides small float differences that would change the
                // texel size between frames: 10.03 becomes 10.0625.
                radius = std::ceil(radius * 16.0f) / 16.0f;
                // Snap the centre to whole shadow texels in light space.
                const float texel = 2.0f * radius / float(tile);
                Vector3 lc = Vector3(lightRot * Vector4(center, 1.0f));
                // A radius of 16 on a 1024 tile gives texels of 0.03125, so x = 1.05 snaps to
                // 1.03125. Moving in whole texels stops shadow edges from shimmering as the camera
                // moves.
                lc.x = std::floor(lc.x / texel) * texel;
                lc.y = std::floor(lc.y / texel) * texel;
                ShadowCascade& sc = v.cascades.emplace_back();
                sc.casters.clear();
                // Casters anywhere toward the light still throw shadow into the slice.
                float minZ = lc.z - radius, maxZ = lc.z + radius;
                for (uint32_t i = 0; i < f.items.size(); ++i) {
                    const DrawItem& item = f.items[i];
                    if (!item.castShadows) continue;
                    const Vector3 p = Vector3(lightRot * Vector4(item.center, 1.0f));
                    // Keeps items whose sphere can touch the square footprint: with radius 10 and
                    // an item radius of 2, an offset of 11 stays and 13 is dropped.
                    if (std::abs(p.x - lc.x) > radius + item.radius ||
                        std::abs(p.y - lc.y) > radius + item.radius)
                        continue;
                    if (p.z - item.radius > lc.z + radius) continue;
                    maxZ = std::max(maxZ, p.z + item.radius);
                    sc.casters.push_back(i);
                }
                // The view looks down negative z, so near and far are the negated bounds with half
                // a unit of margin: z from -30 to -10 gives 9.5 and 30.5.
                const Matrix4x4 proj = glm::ortho(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius,
                                                  -maxZ - 0.5f, -minZ + 0.5f);
                sc.viewProjection = proj * lightRot;
                sc.size = tile;
                sc.x = c * tile;
                sc.y = 0;
                sc.farDistance = farD;
                sc.texelWorld = texel;
                nearD = farD;
            }
        }

        v.dynamic.Reset(cam);
        for (DynamicDrawSource* s : Sources()) {
            const int layer = s->Layer();
            // Layers outside 0 to 31 have no bit in the mask, so such a source is drawn by every
            // camera. The range test also keeps the shift valid.
            if (layer >= 0 && layer < 32 && !(cam->cullingMask & (1 << layer))) continue;
            s->DrawWorld(v.dynamic);
        }
    }

    f.screen.Reset(nullptr);
    // Sorted as a copy, so the registration order used by the world pass above stays unchanged;
    // equal sort orders keep that order here too.
    std::vector<DynamicDrawSource*> screenSources = Sources();
    std::stable_sort(screenSources.begin(), screenSources.end(),
                     [](const DynamicDrawSource* a, const DynamicDrawSource* b) {
                         return a->SortOrder() < b->SortOrder();
                     });
    for (DynamicDrawSource* s : screenSources) s->DrawScreen(f.screen);
    stats_.buildMs = MillisecondsSince(start);
}

void RenderSystem::SubmitFrame() {
    if (!device_) return;
    const auto start = std::chrono::steady_clock::now();
    device_->Submit(*frame_, outputFramebuffer_, stats_);
    stats_.submitMs = MillisecondsSince(start);
}

bool RenderSystem::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!device_) return false;
    width = outputWidth_;
    height = outputHeight_;
    return device_->ReadPixels(outputFramebuffer_, width, height, rgba);
}

bool RenderSystem::SaveScreenshot(const std::string& path) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadPixels(rgba, w, h)) {
        Log::Error("Screenshot: no rendered image to save (no GL context)");
        return false;
    }
    // Four channels and a stride of w * 4 mean the rows are expected tightly packed, without
    // padding.
    if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) {
        Log::Error("Screenshot: cannot write " + path);
        return false;
    }
    Log::Info("Screenshot: " + path);
    return true;
}

} // namespace engine
