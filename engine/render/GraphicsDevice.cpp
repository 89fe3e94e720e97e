/*
 * Draws a prepared frame with OpenGL 3.3. Init() links the programs and builds the shared vertex
 * arrays; Submit() then deletes queued names, renders each view into an offscreen target (shadows
 * first, then opaque, sky and transparent geometry), resolves and scales the image to the output,
 * and lays the UI on top. Meshes and textures are uploaded when first drawn and again when their
 * version or the context epoch changes. GL state carries over from step to step, so the order of
 * the calls matters. The context must be current throughout.
 */
#include "engine/render/GraphicsDevice.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/GpuGarbage.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace engine {

namespace {

// The coverage measure keys every material named in the comma-separated list, and the renderers'
// instances of them ("Name (Instance)").
bool IsCoverageKeyed(const std::string& name, const std::string& list) {
    // Walks the list entry by entry. With the list "Tree,Rock", the names "Tree" and "Tree
    // (Instance)" match but "TreeTop" does not. Spaces are not trimmed, so they count as part of
    // an entry.
    size_t begin = 0;
    while (begin < list.size()) {
        size_t end = list.find(',', begin);
        if (end == std::string::npos) end = list.size();
        const std::string_view entry(list.data() + begin, end - begin);
        // Empty entries, as in "A,,B", are skipped; otherwise an empty entry would match a name
        // that starts with " (".
        if (!entry.empty() && name.size() >= entry.size() && name.compare(0, entry.size(), entry) == 0 &&
            (name.size() == entry.size() || name.compare(entry.size(), 2, " (") == 0))
            return true;
        begin = end + 1;
    }
    return false;
}

// Goes up once when Init() has linked its programs and once more in the destructor, so names made
// in one context never pass for names of the next.
uint32_t currentEpoch = 0;
bool deviceAlive = false;
// File-wide queues that serve one live device at a time. There is no lock, so a release must not
// run at the same time as Submit(). Vertex and index buffers share a queue because one GL call
// deletes both.
std::vector<GLuint> deadVaos, deadBuffers, deadTextures;

} // namespace

namespace gpu {
uint32_t Epoch() {
    return currentEpoch;
}
// GL reuses numbers, so a name from an earlier context may now belong to another object; the epoch
// test keeps that object from being deleted. Zero names were never created and are left out.
void ReleaseMesh(uint32_t epoch, uint32_t vao, uint32_t vbo, uint32_t ibo) {
    if (!deviceAlive || epoch != currentEpoch) return;
    if (vao) deadVaos.push_back(vao);
    if (vbo) deadBuffers.push_back(vbo);
    if (ibo) deadBuffers.push_back(ibo);
}
// Same rule as ReleaseMesh(): a name is queued only while the context that made it is alive.
void ReleaseTexture(uint32_t epoch, uint32_t name) {
    if (deviceAlive && epoch == currentEpoch && name) deadTextures.push_back(name);
}
} // namespace gpu

namespace {

// Passes the world position on, since the fragment stage needs it for the view direction, shadow
// lookup, near fade and burn noise. Normals use their own matrix, because a non-uniform scale
// would tilt them if they went through uModel.
const char* LIT_VS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorldPos = w.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUV = aUV;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";

const char* LIT_FS = R"(#version 330 core
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 uBaseColor;
uniform vec3 uEmission;
uniform float uBurn;
uniform float uFresnel;
uniform float uThreshold;
uniform float uTeary;
uniform float uSmoothness;
uniform float uMetallic;
uniform vec2 uNearFade;
uniform int uKey;
uniform int uUseMap;
uniform sampler2D uBaseMap;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
uniform vec3 uCameraPos;
uniform vec3 uCameraForward;
uniform int uShadowOn;
uniform int uReceive;
uniform int uSoft;
uniform sampler2DShadow uShadowMap;
uniform mat4 uShadowMat[2];
uniform float uCascadeFar[2];
uniform float uNormalBias[2];
uniform float uDepthBias[2];
uniform int uCascades;
uniform float uShadowStrength;
uniform float uShadowDistance;
uniform vec2 uShadowTexel;

vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toGamma(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
float hash(vec3 p) {
    p = fract(p * 0.3183099 + 0.1);
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float noise(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x), mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x), mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}
float shadowFactor(vec3 N, float NdotL) {
    if (uShadowOn == 0 || uReceive == 0) return 1.0;
    float depth = dot(vWorldPos - uCameraPos, uCameraForward);
    if (depth > uShadowDistance) return 1.0;
    int c = (uCascades > 1 && depth > uCascadeFar[0]) ? 1 : 0;
    vec3 p = vWorldPos + N * uNormalBias[c] * (1.0 - 0.5 * NdotL) - uLightDir * uDepthBias[c];
    vec4 s = uShadowMat[c] * vec4(p, 1.0);
    float lit;
    if (uSoft == 1) {
        lit = 0.0;
        for (int x = -1; x <= 1; x += 2)
            for (int y = -1; y <= 1; y += 2)
                lit += texture(uShadowMap, vec3(s.xy + vec2(x, y) * uShadowTexel * 0.75, s.z));
        lit *= 0.25;
    } else {
        lit = texture(uShadowMap, s.xyz);
    }
    float fade = clamp((uShadowDistance - depth) / (0.1 * uShadowDistance), 0.0, 1.0);
    return mix(1.0, lit, uShadowStrength * fade);
}
// Ordered 4x4 threshold: a surface fading out keeps a stable screen-door pattern instead of noise.
float bayer4(vec2 p) {
    ivec2 i = ivec2(mod(p, 4.0));
    int m[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
    return (float(m[i.y * 4 + i.x]) + 0.5) / 16.0;
}
void main() {
    // Thin surfaces out as they come close to the camera, so a swing past the lens never
    // covers the screen; the shadow pass keeps them whole.
    if (uNearFade.y > uNearFade.x) {
        float a = clamp((length(vWorldPos - uCameraPos) - uNearFade.x) / (uNearFade.y - uNearFade.x), 0.0, 1.0);
        if (a < bayer4(gl_FragCoord.xy)) discard;
    }
    if (uKey == 1) {
        fragColor = vec4(1.0, 0.0, 1.0, 1.0);
        return;
    }
    vec3 N = normalize(vNormal);
    if (!gl_FrontFacing) N = -N;
    vec3 V = normalize(uCameraPos - vWorldPos);
    vec3 L = -uLightDir;
    vec4 tex = uUseMap == 1 ? texture(uBaseMap, vUV) : vec4(1.0);
    vec3 albedo = toLinear(uBaseColor.rgb * vColor.rgb * tex.rgb);
    vec3 emission = toLinear(uEmission);
    float smoothness = uSmoothness;
    if (uBurn > 0.0) {
        // Char spreads through a noise field as the burn grows; the fringe glows.
        float n = noise(vWorldPos * 5.0) * 0.65 + noise(vWorldPos * 19.0) * 0.35;
        float m = smoothstep(n - 0.08, n + 0.08, uBurn * 3.0);
        albedo = mix(albedo, vec3(0.018, 0.014, 0.012), 0.92 * m);
        emission += vec3(1.0, 0.32, 0.04) * 2.5 * m * (1.0 - m);
        smoothness *= 1.0 - m;
    }
    if (uThreshold > 0.0) {
        float d = length(vUV - vec2(0.5));
        float r = 0.2 * uThreshold;
        albedo = mix(albedo, vec3(0.01), 1.0 - smoothstep(r - 0.015, r + 0.015, d));
    }
    if (uTeary > 0.0) {
        albedo = mix(albedo, albedo * vec3(0.75, 0.85, 1.1), uTeary * (1.0 - smoothstep(0.2, 0.6, vUV.y)));
        smoothness = mix(smoothness, 0.95, uTeary);
    }
    float NdotL = max(dot(N, L), 0.0);
    float sh = shadowFactor(N, NdotL);
    vec3 ambient = mix(uAmbGround, uAmbSky, N.y * 0.5 + 0.5);
    vec3 H = normalize(L + V);
    float specPower = exp2(2.0 + smoothness * 9.0);
    float specular = pow(max(dot(N, H), 0.0), specPower) * smoothness * smoothness * (specPower + 8.0) / 25.0;
    // Metal: darker diffuse, a highlight tinted by its own colour, and the sky mirrored in it.
    vec3 specColor = mix(vec3(0.08), albedo * 1.5, uMetallic);
    vec3 R = reflect(-V, N);
    vec3 mirrored = mix(uAmbGround, uAmbSky, smoothstep(-0.3, 0.3, R.y)) * albedo * uMetallic * smoothness;
    vec3 color = albedo * (1.0 - 0.55 * uMetallic) * (ambient + uLightColor * NdotL * sh) +
                 uLightColor * specular * sh * NdotL * specColor + mirrored;
    float rim = pow(1.0 - max(dot(N, V), 0.0), 4.0);
    color += rim * uFresnel * vec3(1.0);
    color += emission;
    // Soft shoulder so bright light does not clip to flat white.
    color = color / (1.0 + 0.25 * max(color - 0.8, vec3(0.0)));
    fragColor = vec4(toGamma(color), uBaseColor.a);
}
)";

// Reads locations 0, 2 and 3, which mean the same in the mesh and the dynamic vertex arrays, so
// one program draws both. Location 1, the normal, is not used.
const char* UNLIT_VS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = uViewProj * uModel * vec4(aPos, 1.0);
}
)";

// Multiplies the colours as stored, with no step to linear space and back, so an unlit white
// surface comes out exactly white.
const char* UNLIT_FS = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 uBaseColor;
uniform int uUseMap;
uniform sampler2D uBaseMap;
void main() {
    vec4 tex = uUseMap == 1 ? texture(uBaseMap, vUV) : vec4(1.0);
    fragColor = uBaseColor * vColor * tex;
}
)";

// Turns pixels into clip space: on a 1920x1080 screen, (960, 270) becomes (0, -0.5). Pixel y grows
// upwards as clip y does, so nothing is flipped.
const char* UI_VS = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Has no switch for missing textures; DrawUI() binds the white texture instead, which leaves the
// vertex colour unchanged.
const char* UI_FS = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uBaseMap;
void main() { fragColor = vColor * texture(uBaseMap, vUV); }
)";

// Makes one triangle from the vertex number alone: (-1,-1), (3,-1) and (-1,3), which covers the
// whole viewport. With z equal to w the depth is 1, the far plane, so the sky shows only where
// nothing nearer was drawn.
const char* SKY_VS = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Unprojects the pixel onto the far plane to get a view direction, then blends by its height:
// horizon to top above 0, horizon to ground below. The sun is full inside 0.6 of uSunSize, taken
// as an angle in radians, and fades to its edge. The step() hides sun and glow once the direction
// dips more than 0.02 below the horizon.
const char* SKY_FS = R"(#version 330 core
in vec2 vNdc;
out vec4 fragColor;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunSize;
uniform float uExposure;
void main() {
    vec4 w = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(w.xyz / w.w - uCameraPos);
    float t = dir.y;
    vec3 c = t > 0.0 ? mix(uHorizon, uTop, pow(t, 0.55)) : mix(uHorizon, uGround, pow(min(-t * 3.0, 1.0), 0.6));
    float s = max(dot(dir, uSunDir), 0.0);
    float disc = smoothstep(cos(uSunSize), cos(uSunSize * 0.6), s);
    c += uSunColor * (disc * 2.0 + pow(s, 24.0) * 0.25 + pow(s, 4.0) * 0.06) * step(0.0, t + 0.02);
    fragColor = vec4(pow(max(c * uExposure, vec3(0.0)), vec3(1.0 / 2.2)), 1.0);
}
)";

// Transforms positions only; the shadow pass passes the cascade's matrix as uViewProj.
const char* DEPTH_VS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); }
)";

// Has no output because depth is written without it.
const char* DEPTH_FS = R"(#version 330 core
void main() {}
)";

// Returns a shader the caller must delete, or 0 after logging the compiler's message. A log longer
// than the buffer is cut off.
GLuint Compile(GLenum type, const char* source, const char* name) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Error(std::string("Renderer: shader ") + name + " does not compile: " + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns a program the caller owns, or 0 after the reason has been logged, so Init() only has to
// test for zero.
GLuint Link(const char* vs, const char* fs, const char* name) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, name);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, name);
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Shaders attached to a program are only marked here; GL frees them when the program goes.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Log::Error(std::string("Renderer: program ") + name + " does not link: " + log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// The lit and sky shaders calculate in linear space and take light, ambient and sky colours as
// they are, so these are converted here. Base colour and emission are converted in the shader
// instead and must not go through this. Alpha is dropped.
Vector3 Linear(const Color& c) {
    const Color l = c.ToLinear();
    return {l.r, l.g, l.b};
}

// Interleaved layout of the mesh vertex buffer, 36 bytes: position at 0, normal at 12, uv at 24,
// colour at 32. UploadMesh() describes it to GL with offsetof, so a new field also needs an
// attribute there.
struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
};

// Offscreen colour + depth target, optionally multisampled.
struct Target {
    // GL names, with 0 for none. There is no destructor to free them, so Release() has to run
    // while the context is current.
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;

    // Does nothing while size and sample count stay the same; otherwise it rebuilds everything and
    // leaves the new framebuffer bound. A sample count of 0 or 1 gives plain storage.
    void Ensure(int w, int h, int s) {
        if (fbo && w == width && h == height && s == samples) return;
        Release();
        width = w;
        height = h;
        samples = s;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Renderbuffers are enough, because the image is only drawn to and blitted, never sampled
        // by a shader.
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        if (s > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        if (s > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // An incomplete target is logged but kept, so the message appears once per rebuild and not
        // once per frame.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Error("Renderer: incomplete render target " + std::to_string(w) + "x" + std::to_string(h));
    }
    // Zeroes names and sizes so that a repeated call does nothing and the next Ensure() builds
    // afresh.
    void Release() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        fbo = color = depth = 0;
        width = height = samples = 0;
    }
};

} // namespace

// Holds the device's GL names, uniform locations and scratch buffers, which keeps GL types out of
// the class itself. The methods share the bound program, textures and blend state: a material
// setter, for example, writes to whichever program is current.
struct GraphicsDevice::Impl {
    GLuint litProgram = 0, unlitProgram = 0, uiProgram = 0, skyProgram = 0, depthProgram = 0;
    // Init() fills this by position, so the order here must match the list of names there.
    // Swapping two members would send values to the wrong uniforms without any error.
    struct LitUniforms {
        GLint model, normalMatrix, viewProj, baseColor, emission, burn, fresnel, threshold, teary, smoothness,
            metallic, nearFade, key, useMap, baseMap, lightDir, lightColor, ambSky, ambGround, cameraPos,
            cameraForward, shadowOn, receive, soft, shadowMap, shadowMat, cascadeFar, normalBias, depthBias,
            cascades, shadowStrength, shadowDistance, shadowTexel;
    } lit{};
    // Filled by position in Init(), like LitUniforms.
    struct UnlitUniforms {
        GLint model, viewProj, baseColor, useMap, baseMap;
    } unlit{};
    GLint uiScreen = -1, uiBaseMap = -1;
    // Filled by position in Init(), like LitUniforms.
    struct SkyUniforms {
        GLint invViewProj, cameraPos, top, horizon, ground, sunDir, sunColor, sunSize, exposure;
    } sky{};
    GLint depthModel = -1, depthViewProj = -1;

    // The sky triangle has no vertex data, but a core profile context still needs some vertex
    // array bound to draw.
    GLuint emptyVao = 0;
    GLuint dynVao = 0, dynVbo = 0, dynIbo = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowWidth = 0, shadowHeight = 0;
    Target msaaTarget, sceneTarget;
    // Reused from one mesh upload to the next, so their memory grows to the largest mesh and
    // stays.
    std::vector<MeshVertex> scratchVertices;
    std::vector<uint32_t> scratchIndices;
    // One entry of the far-to-near list. The index points into the frame's items when dynamic is
    // false and into the view's dynamic batches when it is true.
    struct Transparent {
        float distance;
        bool dynamic;
        uint32_t index;
    };
    std::vector<Transparent> transparents;
    // The material drawn in the key colour (the coverage measure).
    std::string coverageMaterial;

    void UploadMesh(Mesh& mesh);
    void UploadTexture(Texture2D& texture);
    void BindTexture(GLint useMapLoc, const std::shared_ptr<Texture2D>& texture);
    void EnsureShadowAtlas(int width, int height);
    void DrawMesh(const DrawItem& item, RenderStats& stats);
    void SetLitMaterial(const Material& m);
    void SetUnlitMaterial(const Material& m);
    void SetBlend(BlendMode blend);
    void DrawShadows(RenderSystem::Frame& frame, CameraView& view, RenderStats& stats);
    void DrawView(RenderSystem::Frame& frame, CameraView& view, float scale, RenderStats& stats);
    void DrawDynamic(const DynamicDrawContext& ctx, const DynamicBatch& batch, RenderStats& stats);
    void UploadDynamic(const DynamicDrawContext& ctx);
    void DrawUI(const DynamicDrawContext& ctx, int width, int height, RenderStats& stats);
};

// Makes no GL call; a context is needed only from Init() on.
GraphicsDevice::GraphicsDevice() : impl_(new Impl) {}

// Needs the context current if Init() got as far as linking the lit program. Queued names go too,
// since no later Submit() will delete them.
GraphicsDevice::~GraphicsDevice() {
    Impl& d = *impl_;
    // Without a lit program nothing else was built. After a partly failed Init() some names are 0,
    // which the GL delete calls ignore.
    if (d.litProgram) {
        glDeleteProgram(d.litProgram);
        glDeleteProgram(d.unlitProgram);
        glDeleteProgram(d.uiProgram);
        glDeleteProgram(d.skyProgram);
        glDeleteProgram(d.depthProgram);
        glDeleteVertexArrays(1, &d.emptyVao);
        glDeleteVertexArrays(1, &d.dynVao);
        glDeleteVertexArrays(1, &d.uiVao);
        const GLuint buffers[4] = {d.dynVbo, d.dynIbo, d.uiVbo, d.uiIbo};
        glDeleteBuffers(4, buffers);
        if (d.shadowFbo) glDeleteFramebuffers(1, &d.shadowFbo);
        if (d.shadowTex) glDeleteTextures(1, &d.shadowTex);
        d.msaaTarget.Release();
        d.sceneTarget.Release();
        if (!deadVaos.empty()) glDeleteVertexArrays(GLsizei(deadVaos.size()), deadVaos.data());
        if (!deadBuffers.empty()) glDeleteBuffers(GLsizei(deadBuffers.size()), deadBuffers.data());
        if (!deadTextures.empty()) glDeleteTextures(GLsizei(deadTextures.size()), deadTextures.data());
    }
    deadVaos.clear();
    deadBuffers.clear();
    deadTextures.clear();
    // Meshes and textures still holding names of this context re-upload in the next one.
    deviceAlive = false;
    // The raised epoch tells surviving meshes and textures that their names are void; deviceAlive
    // being false stops them from queueing those names.
    ++currentEpoch;
    delete impl_;
}

// Returns false if the context is too old or a program fails to build, and the device must not be
// used then. Program and vertex array bindings are cleared on success.
bool GraphicsDevice::Init() {
    // Epoxy reports the version as major times ten plus minor, so 3.3 reads as 33.
    if (epoxy_gl_version() < 33) {
        Log::Error("Renderer: OpenGL 3.3 is needed, the context offers " +
                   std::to_string(epoxy_gl_version()));
        return false;
    }
    Impl& d = *impl_;
    d.litProgram = Link(LIT_VS, LIT_FS, "lit");
    d.unlitProgram = Link(UNLIT_VS, UNLIT_FS, "unlit");
    d.uiProgram = Link(UI_VS, UI_FS, "ui");
    d.skyProgram = Link(SKY_VS, SKY_FS, "sky");
    d.depthProgram = Link(DEPTH_VS, DEPTH_FS, "depth");
    if (!d.litProgram || !d.unlitProgram || !d.uiProgram || !d.skyProgram || !d.depthProgram) return false;
    // Raised only once the programs exist, so a failed start leaves objects of the current epoch
    // alone.
    ++currentEpoch;
    deviceAlive = true;

    const GLuint p = d.litProgram;
    // Gives -1 for a uniform the GLSL compiler removed; GL ignores writes to that location.
    auto u = [&](const char* name) { return glGetUniformLocation(p, name); };
    d.lit = {u("uModel"),          u("uNormalMatrix"),   u("uViewProj"),   u("uBaseColor"), u("uEmission"),
             u("uBurn"),           u("uFresnel"),        u("uThreshold"),  u("uTeary"),     u("uSmoothness"),
             u("uMetallic"),       u("uNearFade"),       u("uKey"),        u("uUseMap"),    u("uBaseMap"),
             u("uLightDir"),       u("uLightColor"),     u("uAmbSky"),     u("uAmbGround"), u("uCameraPos"),
             u("uCameraForward"),  u("uShadowOn"),       u("uReceive"),    u("uSoft"),      u("uShadowMap"),
             u("uShadowMat"),      u("uCascadeFar"),     u("uNormalBias"), u("uDepthBias"), u("uCascades"),
             u("uShadowStrength"), u("uShadowDistance"), u("uShadowTexel")};
    // Sampler units are stored in the program, so setting them once is enough. The base map and
    // the shadow map need different units, because two sampler types may not read one unit in the
    // same draw.
    glUseProgram(p);
    glUniform1i(d.lit.baseMap, 0);
    glUniform1i(d.lit.shadowMap, 1);
    const GLuint q = d.unlitProgram;
    d.unlit = {glGetUniformLocation(q, "uModel"), glGetUniformLocation(q, "uViewProj"),
               glGetUniformLocation(q, "uBaseColor"), glGetUniformLocation(q, "uUseMap"),
               glGetUniformLocation(q, "uBaseMap")};
    glUseProgram(q);
    glUniform1i(d.unlit.baseMap, 0);
    d.uiScreen = glGetUniformLocation(d.uiProgram, "uScreen");
    d.uiBaseMap = glGetUniformLocation(d.uiProgram, "uBaseMap");
    glUseProgram(d.uiProgram);
    glUniform1i(d.uiBaseMap, 0);
    const GLuint s = d.skyProgram;
    auto su = [&](const char* name) { return glGetUniformLocation(s, name); };
    d.sky = {su("uInvViewProj"), su("uCameraPos"), su("uTop"),     su("uHorizon"), su("uGround"),
             su("uSunDir"),      su("uSunColor"),  su("uSunSize"), su("uExposure")};
    d.depthModel = glGetUniformLocation(d.depthProgram, "uModel");
    d.depthViewProj = glGetUniformLocation(d.depthProgram, "uViewProj");
    glUseProgram(0);

    glGenVertexArrays(1, &d.emptyVao);
    GLuint buffers[4];
    glGenBuffers(4, buffers);
    d.dynVbo = buffers[0];
    d.dynIbo = buffers[1];
    d.uiVbo = buffers[2];
    d.uiIbo = buffers[3];
    glGenVertexArrays(1, &d.dynVao);
    glBindVertexArray(d.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.dynVbo);
    // The vertex array records this binding, so binding dynVao later also selects the index
    // buffer. The array buffer is not recorded that way; only the attribute pointers remember it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.dynIbo);
    const GLsizei dstride = sizeof(DynamicVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, dstride, (void*)offsetof(DynamicVertex, position));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, dstride, (void*)offsetof(DynamicVertex, uv));
    glEnableVertexAttribArray(3);
    // GL_TRUE scales the bytes to 0..1, so 255 arrives as 1.0.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, dstride, (void*)offsetof(DynamicVertex, color));
    // Dynamic vertices have no normal. Attribute 1 stays disabled here, so a shader reading it
    // would get this constant up vector.
    glVertexAttrib3f(1, 0, 1, 0);
    glGenVertexArrays(1, &d.uiVao);
    glBindVertexArray(d.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.uiIbo);
    const GLsizei ustride = sizeof(UIVertex);
    // The UI numbers its attributes 0, 1 and 2 without a gap, unlike the 3D layouts, to match the
    // locations in UI_VS.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, ustride, (void*)offsetof(UIVertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, ustride, (void*)offsetof(UIVertex, uv));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, ustride, (void*)offsetof(UIVertex, color));
    glBindVertexArray(0);
    return true;
}

// Brings the GL copy up to date and returns at once if it already is. After an upload the mesh's
// vertex array stays bound, but on the early return nothing is bound, so DrawMesh() binds it
// itself.
void GraphicsDevice::Impl::UploadMesh(Mesh& mesh) {
    if (mesh.glVao && mesh.glEpoch == currentEpoch && mesh.glVersion == mesh.Version()) return;
    // Names from another epoch are forgotten rather than deleted, since their context is gone and
    // the numbers may be in use again.
    if (mesh.glEpoch != currentEpoch) mesh.glVao = mesh.glVbo = mesh.glIbo = 0;
    if (!mesh.glVao) {
        glGenVertexArrays(1, &mesh.glVao);
        glGenBuffers(1, &mesh.glVbo);
        glGenBuffers(1, &mesh.glIbo);
        glBindVertexArray(mesh.glVao);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.glVbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.glIbo);
        const GLsizei stride = sizeof(MeshVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, position));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, normal));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, uv));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(MeshVertex, color));
    } else {
        // The vertex array brings its index buffer with it, so only the vertex buffer needs
        // binding by hand.
        glBindVertexArray(mesh.glVao);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.glVbo);
    }
    const auto& pos = mesh.vertices();
    const auto& nrm = mesh.normals();
    const auto& uv = mesh.uv();
    const auto& col = mesh.colors();
    scratchVertices.resize(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
        MeshVertex& v = scratchVertices[i];
        std::memcpy(v.position, &pos[i], sizeof v.position);
        // Normals, uvs and colours may be shorter than the positions. Missing ones become an up
        // normal, uv (0, 0) and white, so each vertex is complete.
        const Vector3 n = i < nrm.size() ? nrm[i] : Vector3(0, 1, 0);
        std::memcpy(v.normal, &n, sizeof v.normal);
        const Vector2 t = i < uv.size() ? uv[i] : Vector2(0.0f);
        std::memcpy(v.uv, &t, sizeof v.uv);
        const Color32 c = i < col.size() ? col[i] : Color32(255, 255, 255, 255);
        v.color[0] = c.r;
        v.color[1] = c.g;
        v.color[2] = c.b;
        v.color[3] = c.a;
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratchVertices.size() * sizeof(MeshVertex)),
                 scratchVertices.data(), GL_STATIC_DRAW);
    // Submeshes are joined in order into one index buffer. DrawMesh() relies on this order to find
    // where a submesh starts.
    scratchIndices.clear();
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& idx = mesh.GetTriangles(s);
        scratchIndices.insert(scratchIndices.end(), idx.begin(), idx.end());
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scratchIndices.size() * sizeof(uint32_t)),
                 scratchIndices.data(), GL_STATIC_DRAW);
    // Recorded last, so the next call for an unchanged mesh returns early.
    mesh.glVersion = mesh.Version();
    mesh.glEpoch = currentEpoch;
}

// Leaves the texture bound to the active unit, uploaded or not, so the caller has to choose the
// unit first. A version change sends the whole image again.
void GraphicsDevice::Impl::UploadTexture(Texture2D& t) {
    if (t.glName && t.glEpoch == currentEpoch && t.glVersion == t.Version()) {
        glBindTexture(GL_TEXTURE_2D, t.glName);
        return;
    }
    if (t.glEpoch != currentEpoch) t.glName = 0;
    if (!t.glName) glGenTextures(1, &t.glName);
    glBindTexture(GL_TEXTURE_2D, t.glName);
    // Rows are tightly packed. With GL's default alignment of 4, an A8 image 5 pixels wide would
    // be read as if its rows were 8 bytes long.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (t.Format() == TextureFormat::A8) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t.Width(), t.Height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     t.Pixels().data());
        // Stores the single channel as red and reads it back as white with that alpha, so shaders
        // treat it like an RGBA texture and the vertex colour tints it.
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.Width(), t.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     t.Pixels().data());
    }
    const GLint filter = t.Filter() == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    // No mipmaps are made, and GL's default minifying filter needs them; without this line the
    // texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const GLint wrap = t.Wrap() == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    t.glVersion = t.Version();
    t.glEpoch = currentEpoch;
}

// Writes to the current program, so the location must belong to that one. A null texture still
// binds white, which keeps an old image off the unit, and sets the switch to 0 so that the shader
// skips the lookup.
void GraphicsDevice::Impl::BindTexture(GLint useMapLoc, const std::shared_ptr<Texture2D>& texture) {
    glActiveTexture(GL_TEXTURE0);
    if (texture) {
        UploadTexture(*texture);
        if (useMapLoc >= 0) glUniform1i(useMapLoc, 1);
    } else {
        UploadTexture(*Texture2D::White());
        if (useMapLoc >= 0) glUniform1i(useMapLoc, 0);
    }
}

// Rebuilds the depth texture only when the size changes; the framebuffer is kept and gets the new
// texture attached. The texture is bound on the active unit, and the framebuffer stays bound after
// a rebuild.
void GraphicsDevice::Impl::EnsureShadowAtlas(int width, int height) {
    if (shadowTex && width == shadowWidth && height == shadowHeight) return;
    if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a lookup return the result of a depth comparison, as sampler2DShadow requires: 1 where
    // the reference depth is at most the stored one, which means lit. Linear filtering then blends
    // neighbouring results.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    // The framebuffer has no colour attachment, so drawing and reading colour are switched off. GL
    // keeps both settings with the framebuffer, so they need no repeat.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    shadowWidth = width;
    shadowHeight = height;
}

// Leaves program, material and matrices to the caller. It counts triangles only, because the
// shadow pass and the view pass count their draw calls separately.
void GraphicsDevice::Impl::DrawMesh(const DrawItem& item, RenderStats& stats) {
    Mesh& mesh = *item.mesh;
    UploadMesh(mesh);
    glBindVertexArray(mesh.glVao);
    size_t offset = 0;
    // Sums the submeshes before this one: with 36 and 12 indices, submesh 1 starts at index 36,
    // which is byte 144.
    for (int s = 0; s < item.subMesh; ++s) offset += mesh.GetTriangles(s).size();
    const size_t count = mesh.GetTriangles(item.subMesh).size();
    glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT, (void*)(offset * sizeof(uint32_t)));
    stats.triangles += int64_t(count / 3);
}

// The lit program must be current. Values are copied to uniforms here, and DrawView() skips the
// call while the material stays the same.
void GraphicsDevice::Impl::SetLitMaterial(const Material& m) {
    const Color base = m.GetColor("_BaseColor");
    glUniform4f(lit.baseColor, base.r, base.g, base.b, base.a);
    const Color e = m.GetColor("_Emission");
    // A material without an emission colour emits nothing, whatever GetColor() gives for a missing
    // name.
    glUniform3f(lit.emission, m.HasColor("_Emission") ? e.r : 0.0f, m.HasColor("_Emission") ? e.g : 0.0f,
                m.HasColor("_Emission") ? e.b : 0.0f);
    glUniform1f(lit.burn, m.GetFloat("_BurnProgress"));
    glUniform1f(lit.fresnel, m.GetFloat("_FresnelAlpha"));
    glUniform1f(lit.threshold, m.GetFloat("_ThresholdProgress"));
    glUniform1f(lit.teary, m.GetFloat("_TearyProgress"));
    glUniform1f(lit.smoothness, m.GetFloat("_Smoothness"));
    glUniform1f(lit.metallic, m.GetFloat("_Metallic"));
    // The shader fades only if the end is greater than the start, so equal values turn the effect
    // off.
    glUniform2f(lit.nearFade, m.GetFloat("_NearFadeStart"), m.GetFloat("_NearFadeEnd"));
    const bool key = IsCoverageKeyed(m.Name(), coverageMaterial);
    glUniform1i(lit.key, key ? 1 : 0);
    BindTexture(lit.useMap, m.HasTexture("_BaseMap") ? m.GetTexture("_BaseMap") : nullptr);
}

// The unlit program must be current. DrawDynamic() overwrites the same base colour and texture, so
// the material has to be set again after it.
void GraphicsDevice::Impl::SetUnlitMaterial(const Material& m) {
    const Color base = m.GetColor("_BaseColor");
    glUniform4f(unlit.baseColor, base.r, base.g, base.b, base.a);
    BindTexture(unlit.useMap, m.GetTexture("_BaseMap"));
}

// Also decides depth writing, so code that needs depth writes, such as a depth clear, must come
// after the opaque mode has been restored.
void GraphicsDevice::Impl::SetBlend(BlendMode blend) {
    if (blend == BlendMode::Opaque) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        return;
    }
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    // Alpha has its own factors so that the target stays opaque: additive leaves it alone, and
    // blending a source alpha of 0.5 over 1 gives 0.5 + 1 * 0.5 = 1.
    if (blend == BlendMode::Additive)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Draws the view's casters into its cascades' tiles of the atlas. The atlas is cleared and reused
// per view, so a view must be drawn before the next one's shadows. The shadow framebuffer stays
// bound.
void GraphicsDevice::Impl::DrawShadows(RenderSystem::Frame& frame, CameraView& view, RenderStats& stats) {
    const int w = frame.shadowResolution;
    // Two cascades use an atlas half as high: at resolution 2048 it is 2048x1024, room for two
    // 1024 tiles side by side.
    const int h = frame.cascadeCount == 2 ? frame.shadowResolution / 2 : frame.shadowResolution;
    EnsureShadowAtlas(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, w, h);
    // A clear obeys the scissor box and the depth mask, so both are opened first. Otherwise parts
    // of the last view's depth would remain.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // Both sides of a triangle cast a shadow, so open or one-sided meshes do not let light through
    // from behind.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth slightly away from the light, more on steep surfaces, so a lit
    // surface does not shadow itself in stripes.
    glPolygonOffset(1.5f, 4.0f);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glUseProgram(depthProgram);
    glEnable(GL_SCISSOR_TEST);
    for (const ShadowCascade& c : view.cascades) {
        // Maps the cascade onto its own tile, and the scissor box keeps its pixels inside.
        glViewport(c.x, c.y, c.size, c.size);
        glScissor(c.x, c.y, c.size, c.size);
        glUniformMatrix4fv(depthViewProj, 1, GL_FALSE, &c.viewProjection[0][0]);
        for (uint32_t i : c.casters) {
            const DrawItem& item = frame.items[i];
            glUniformMatrix4fv(depthModel, 1, GL_FALSE, &item.model[0][0]);
            DrawMesh(item, stats);
            ++stats.shadowDrawCalls;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    // DrawView() does not reset the polygon offset, so leaving it on would shift the depth of the
    // visible scene.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Sends the view's dynamic vertices and indices in one go and must run before DrawDynamic().
// Replacing the whole buffer lets the driver hand out new memory instead of waiting for earlier
// draws that still read the old data.
void GraphicsDevice::Impl::UploadDynamic(const DynamicDrawContext& ctx) {
    glBindVertexArray(dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ctx.Vertices().size() * sizeof(DynamicVertex)),
                 ctx.Vertices().data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ctx.Indices().size() * sizeof(uint32_t)),
                 ctx.Indices().data(), GL_STREAM_DRAW);
}

// Expects the unlit program with its matrices set and UploadDynamic() done for this context. It
// changes blend mode, base colour and texture, so callers must forget the material they had set.
void GraphicsDevice::Impl::DrawDynamic(const DynamicDrawContext& ctx, const DynamicBatch& b,
                                       RenderStats& stats) {
    (void)ctx;
    SetBlend(b.blend);
    glUniform4f(unlit.baseColor, 1, 1, 1, 1);
    BindTexture(unlit.useMap, b.texture);
    glBindVertexArray(dynVao);
    // GL adds firstVertex to each index: with firstVertex 4, index 2 fetches vertex 6. Batches can
    // thus keep local indices in a shared buffer.
    glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT,
                             (void*)(size_t(b.firstIndex) * sizeof(uint32_t)), GLint(b.firstVertex));
    ++stats.drawCalls;
    stats.triangles += b.indexCount / 3;
}

// Draws one view into the bound framebuffer: clear, opaque meshes, opaque dynamic batches, sky,
// then see-through geometry. It ends with blending and culling off and depth writes on, which the
// next pass builds on.
void GraphicsDevice::Impl::DrawView(RenderSystem::Frame& frame, CameraView& view, float scale,
                                    RenderStats& stats) {
    const int vx = int(view.x * scale), vy = int(view.y * scale);
    // At least one pixel, so a tiny view at a low render scale still has a valid viewport.
    const int vw = std::max(1, int(view.width * scale)), vh = std::max(1, int(view.height * scale));
    glViewport(vx, vy, vw, vh);
    // The viewport does not limit a clear but the scissor box does, so a small view leaves the
    // rest of the image as it was.
    glScissor(vx, vy, vw, vh);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // With CameraClearFlags::Nothing the mask stays 0 and the view draws over the colour and depth
    // already there.
    GLbitfield clear = 0;
    if (view.clearFlags == CameraClearFlags::Skybox || view.clearFlags == CameraClearFlags::SolidColor) {
        glClearColor(view.background.r, view.background.g, view.background.b, view.background.a);
        clear |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    } else if (view.clearFlags == CameraClearFlags::Depth) {
        clear |= GL_DEPTH_BUFFER_BIT;
    }
    if (clear) glClear(clear);
    glDisable(GL_SCISSOR_TEST);

    const Matrix4x4 viewProj = view.projection * view.view;
    const Vector3 forward = view.camera ? view.camera->transform()->Forward() : Vector3(0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    // Less-or-equal is needed by the sky, whose depth of 1 equals the cleared depth.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Front faces wind clockwise seen from outside in the engine's left-handed world; the
    // view matrix mirrors z, so on screen they stay clockwise.
    glFrontFace(GL_CW);
    SetBlend(BlendMode::Opaque);

    // Frame-wide lighting state of the lit program.
    glUseProgram(litProgram);
    glUniformMatrix4fv(lit.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    const Vector3 ld = Vec3::Normalized(frame.lightDirection);
    glUniform3f(lit.lightDir, ld.x, ld.y, ld.z);
    // Without a light the colour is black, so the diffuse and highlight terms vanish and ambient
    // and emission remain.
    const Vector3 lc = frame.hasLight ? Linear(frame.lightColor) * frame.lightIntensity : Vector3(0.0f);
    glUniform3f(lit.lightColor, lc.x, lc.y, lc.z);
    const Vector3 as = Linear(frame.ambientSky), ag = Linear(frame.ambientGround);
    glUniform3f(lit.ambSky, as.x, as.y, as.z);
    glUniform3f(lit.ambGround, ag.x, ag.y, ag.z);
    glUniform3f(lit.cameraPos, view.position.x, view.position.y, view.position.z);
    glUniform3f(lit.cameraForward, forward.x, forward.y, forward.z);
    // A view without cascades turns the lookup off, so the shader never reads an atlas that was
    // not drawn for it.
    const bool shadows = frame.shadows && !view.cascades.empty();
    glUniform1i(lit.shadowOn, shadows ? 1 : 0);
    glUniform1i(lit.soft, frame.softShadows ? 1 : 0);
    if (shadows) {
        Matrix4x4 mats[2];
        float fars[2] = {0, 0}, biases[2] = {0, 0}, depthBiases[2] = {0, 0};
        // The shader's arrays hold two cascades. With only one, uCascades keeps the shader on
        // entry 0 and the second is not read.
        for (size_t c = 0; c < view.cascades.size() && c < 2; ++c) {
            const ShadowCascade& sc = view.cascades[c];
            // Clip space to the cascade's tile of the atlas.
            Matrix4x4 tile(1.0f);
            // Scales and shifts -1..1 into the tile. For x 1024 and size 1024 in a 2048 wide atlas
            // the scale is 0.25 and the offset 0.75, so x runs from 0.5 to 1. Depth goes to 0..1
            // in the same way.
            tile[0][0] = 0.5f * float(sc.size) / float(shadowWidth);
            tile[1][1] = 0.5f * float(sc.size) / float(shadowHeight);
            tile[2][2] = 0.5f;
            tile[3][0] = (float(sc.x) + 0.5f * sc.size) / float(shadowWidth);
            tile[3][1] = (float(sc.y) + 0.5f * sc.size) / float(shadowHeight);
            tile[3][2] = 0.5f;
            mats[c] = tile * sc.viewProjection;
            fars[c] = sc.farDistance;
            const float texelWorld = sc.texelWorld;
            // Both biases are in shadow texels, widened for the soft filter's spread.
            biases[c] = texelWorld * frame.shadowNormalBias * 1.5f;
            depthBiases[c] = texelWorld * frame.shadowBias * 1.5f;
        }
        glUniformMatrix4fv(lit.shadowMat, 2, GL_FALSE, &mats[0][0][0]);
        glUniform1fv(lit.cascadeFar, 2, fars);
        glUniform1fv(lit.normalBias, 2, biases);
        glUniform1fv(lit.depthBias, 2, depthBiases);
        glUniform1i(lit.cascades, int(view.cascades.size()));
        glUniform1f(lit.shadowStrength, frame.shadowStrength);
        // Shadows end where the last cascade does, and the shader's fade-out is measured back from
        // there.
        glUniform1f(lit.shadowDistance, view.cascades.back().farDistance);
        glUniform2f(lit.shadowTexel, 1.0f / float(shadowWidth), 1.0f / float(shadowHeight));
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        // Back to unit 0, because texture and mesh drawing that follows binds on the active unit
        // and would otherwise replace the shadow map.
        glActiveTexture(GL_TEXTURE0);
    }
    glUseProgram(unlitProgram);
    // Set once per view for the unlit meshes and the dynamic batches alike, since a program keeps
    // its uniforms while another is in use.
    glUniformMatrix4fv(unlit.viewProj, 1, GL_FALSE, &viewProj[0][0]);

    // These three remember what is set in GL so that repeated items skip it. Zero, null and -1
    // match no real value, so the first item sets everything.
    GLuint program = 0;
    const Material* material = nullptr;
    int receive = -1;
    // Draws one mesh item, changing only what differs from the last. Code that changes the program
    // or material uniforms outside it must update or reset these variables.
    auto drawItem = [&](const DrawItem& item) {
        const ShaderKind kind = item.material->shader()->Kind();
        const bool isLit = kind == ShaderKind::Lit || kind == ShaderKind::VertexLit;
        const GLuint want = isLit ? litProgram : unlitProgram;
        // The new program's uniforms may still hold another material's values, so a switch forces
        // the material and the shadow flag to be set again.
        if (want != program) {
            glUseProgram(want);
            program = want;
            material = nullptr;
            receive = -1;
        }
        if (item.material != material) {
            material = item.material;
            if (isLit)
                SetLitMaterial(*material);
            else
                SetUnlitMaterial(*material);
            // Blend and culling are set only along with a material, which is another reason to
            // clear the pointer after anything else has drawn.
            SetBlend(item.material->shader()->Blend());
            // Two-sided surfaces are lit from whichever side faces the camera (the shader flips
            // the normal of back faces).
            if (item.transparent || (isLit && material->GetFloat("_TwoSided") > 0.5f))
                glDisable(GL_CULL_FACE);
            else
                glEnable(GL_CULL_FACE);
        }
        if (isLit) {
            if (int(item.receiveShadows) != receive) {
                receive = item.receiveShadows;
                glUniform1i(lit.receive, receive);
            }
            glUniformMatrix4fv(lit.model, 1, GL_FALSE, &item.model[0][0]);
            glUniformMatrix3fv(lit.normalMatrix, 1, GL_FALSE, &item.normalMatrix[0][0]);
        } else {
            glUniformMatrix4fv(unlit.model, 1, GL_FALSE, &item.model[0][0]);
        }
        DrawMesh(item, stats);
        ++stats.drawCalls;
    };

    for (uint32_t i : view.opaque) drawItem(frame.items[i]);

    // Opaque dynamic geometry, then the sky behind everything drawn so far.
    const DynamicDrawContext& dyn = view.dynamic;
    const bool hasDynamic = !dyn.Batches().empty();
    // One upload serves both the opaque batches here and the see-through ones further down.
    if (hasDynamic) UploadDynamic(dyn);
    glUseProgram(unlitProgram);
    program = unlitProgram;
    material = nullptr;
    const Matrix4x4 identity(1.0f);
    // Dynamic vertices are already in world space, so the model matrix must be identity; an unlit
    // mesh may have left its own there.
    glUniformMatrix4fv(unlit.model, 1, GL_FALSE, &identity[0][0]);
    // Besides showing both sides of dynamic triangles, this lets the sky through: its triangle
    // winds counter-clockwise and would be culled as a back face.
    glDisable(GL_CULL_FACE);
    for (const DynamicBatch& b : dyn.Batches())
        if (b.blend == BlendMode::Opaque) DrawDynamic(dyn, b, stats);

    if (view.clearFlags == CameraClearFlags::Skybox && frame.sky && frame.sky->shader() &&
        frame.sky->shader()->Kind() == ShaderKind::Sky) {
        const Material& m = *frame.sky;
        SetBlend(BlendMode::Opaque);
        // The sky only paints colour, so the depth of the scene stays as it is for the see-through
        // pass.
        glDepthMask(GL_FALSE);
        glUseProgram(skyProgram);
        program = skyProgram;
        const Matrix4x4 inv = glm::inverse(viewProj);
        glUniformMatrix4fv(sky.invViewProj, 1, GL_FALSE, &inv[0][0]);
        glUniform3f(sky.cameraPos, view.position.x, view.position.y, view.position.z);
        const Vector3 top = Linear(m.GetColor("_TopColor")), hor = Linear(m.GetColor("_HorizonColor")),
                      gnd = Linear(m.GetColor("_GroundColor"));
        glUniform3f(sky.top, top.x, top.y, top.z);
        glUniform3f(sky.horizon, hor.x, hor.y, hor.z);
        glUniform3f(sky.ground, gnd.x, gnd.y, gnd.z);
        // The light direction points away from the sun, so the direction towards the sun is its
        // negative.
        glUniform3f(sky.sunDir, -ld.x, -ld.y, -ld.z);
        const Vector3 sun = frame.hasLight ? Linear(frame.lightColor) * frame.lightIntensity : Vector3(0.0f);
        glUniform3f(sky.sunColor, sun.x, sun.y, sun.z);
        glUniform1f(sky.sunSize, m.GetFloat("_SunSize"));
        glUniform1f(sky.exposure, m.GetFloat("_Exposure"));
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
        // Turned back on, since a clear in the next view would otherwise leave the depth buffer
        // untouched.
        glDepthMask(GL_TRUE);
    }

    // The coverage measure counts the keyed surfaces as if nothing see-through lay over them.
    if (!coverageMaterial.empty()) {
        // Leaves the same state behind as the normal end of the function.
        SetBlend(BlendMode::Opaque);
        glDisable(GL_CULL_FACE);
        return;
    }
    // Transparent meshes and dynamic batches together, far to near.
    transparents.clear();
    for (uint32_t i : view.transparent)
        transparents.push_back({glm::dot(frame.items[i].center - view.position, forward), false, i});
    for (uint32_t i = 0; i < dyn.Batches().size(); ++i)
        if (dyn.Batches()[i].blend != BlendMode::Opaque)
            transparents.push_back({dyn.Batches()[i].sortDistance, true, i});
    // A stable sort keeps equal distances in the order they were added, meshes before batches, so
    // overlapping surfaces do not swap places from frame to frame.
    std::stable_sort(transparents.begin(), transparents.end(),
                     [](const Transparent& a, const Transparent& b) { return a.distance > b.distance; });
    material = nullptr;
    for (const Transparent& t : transparents) {
        if (t.dynamic) {
            // After the sky this variable names the sky program, so the first entry, mesh or
            // batch, switches to its own.
            if (program != unlitProgram) {
                glUseProgram(unlitProgram);
                program = unlitProgram;
            }
            // Repeated for each batch, because an unlit mesh drawn in between sets its own model
            // matrix and may turn culling on.
            glUniformMatrix4fv(unlit.model, 1, GL_FALSE, &identity[0][0]);
            glDisable(GL_CULL_FACE);
            DrawDynamic(dyn, dyn.Batches()[t.index], stats);
            // Makes the next mesh set its material again, as DrawDynamic() has replaced the blend
            // mode, base colour and texture.
            material = nullptr;
        } else {
            drawItem(frame.items[t.index]);
        }
    }
    SetBlend(BlendMode::Opaque);
    glDisable(GL_CULL_FACE);
}

// Draws the UI straight to the output framebuffer bound by the caller, in the order of the
// batches. Depth testing is off, so later batches cover earlier ones.
void GraphicsDevice::Impl::DrawUI(const DynamicDrawContext& ctx, int width, int height, RenderStats& stats) {
    if (ctx.UIBatches().empty()) return;
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    SetBlend(BlendMode::Alpha);
    glUseProgram(uiProgram);
    // UI is laid out in screen pixels, which may differ from the output size.
    const float sw = ctx.PixelWidth() > 0 ? float(ctx.PixelWidth()) : float(width);
    const float sh = ctx.PixelHeight() > 0 ? float(ctx.PixelHeight()) : float(height);
    glUniform2f(uiScreen, sw, sh);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ctx.UIVertices().size() * sizeof(UIVertex)),
                 ctx.UIVertices().data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ctx.UIIndices().size() * sizeof(uint32_t)),
                 ctx.UIIndices().data(), GL_STREAM_DRAW);
    for (const DynamicBatch& b : ctx.UIBatches()) {
        if (b.clipRect.z > 0 && b.clipRect.w > 0) {
            glEnable(GL_SCISSOR_TEST);
            // The clip rectangle is in UI pixels but the scissor box in output pixels: with a 1920
            // wide UI on a 960 wide output, kx is 0.5 and x 200 becomes 100.
            const float kx = float(width) / sw, ky = float(height) / sh;
            glScissor(int(b.clipRect.x * kx), int(b.clipRect.y * ky), int(b.clipRect.z * kx),
                      int(b.clipRect.w * ky));
        } else {
            // Must be switched off again here, or a batch without a rectangle would be cut by the
            // one before it.
            glDisable(GL_SCISSOR_TEST);
        }
        glActiveTexture(GL_TEXTURE0);
        UploadTexture(b.texture ? *b.texture : *Texture2D::White());
        glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT,
                                 (void*)(size_t(b.firstIndex) * sizeof(uint32_t)), GLint(b.firstVertex));
        ++stats.drawCalls;
        stats.triangles += b.indexCount / 3;
    }
    // A scissor box left on would also cut the clears and blits of the next frame.
    glDisable(GL_SCISSOR_TEST);
    SetBlend(BlendMode::Opaque);
}

// Renders one frame and leaves the output framebuffer bound. The output width must be above 0,
// because the view scale is divided by it.
void GraphicsDevice::Submit(RenderSystem::Frame& frame, uint32_t outputFramebuffer, RenderStats& stats) {
    Impl& d = *impl_;
    // Deleting is done here because objects may be destroyed at times when no context is current,
    // whereas Submit() needs one anyway.
    if (!deadVaos.empty()) glDeleteVertexArrays(GLsizei(deadVaos.size()), deadVaos.data());
    if (!deadBuffers.empty()) glDeleteBuffers(GLsizei(deadBuffers.size()), deadBuffers.data());
    if (!deadTextures.empty()) glDeleteTextures(GLsizei(deadTextures.size()), deadTextures.data());
    deadVaos.clear();
    deadBuffers.clear();
    deadTextures.clear();

    d.coverageMaterial = frame.coverageMaterial;
    const int outW = frame.outputWidth, outH = frame.outputHeight;
    const float scale = frame.renderScale;
    // The scene is rendered at its own size: a 1920x1080 output at scale 0.5 gives 960x540.
    const int sceneW = std::max(1, int(std::lround(outW * scale)));
    const int sceneH = std::max(1, int(std::lround(outH * scale)));
    // Taken from the rounded width rather than from renderScale, so that the views match the
    // target's real size.
    const float viewScale = float(sceneW) / float(outW);
    // Needed with multisampling too, as the single-sampled image that the samples are resolved
    // into.
    d.sceneTarget.Ensure(sceneW, sceneH, 0);
    const bool msaa = frame.msaa > 1;
    if (msaa)
        d.msaaTarget.Ensure(sceneW, sceneH, frame.msaa);
    else
        d.msaaTarget.Release();

    const GLuint drawTarget = msaa ? d.msaaTarget.fbo : d.sceneTarget.fbo;
    glBindFramebuffer(GL_FRAMEBUFFER, drawTarget);
    glViewport(0, 0, sceneW, sceneH);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    // Areas that no view covers, and views that clear nothing, start from opaque black instead of
    // the last frame's image.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (size_t i = 0; i < frame.viewCount; ++i) {
        CameraView& view = frame.views[i];
        if (frame.shadows && !view.cascades.empty()) d.DrawShadows(frame, view, stats);
        // DrawShadows() leaves its own framebuffer bound, so the scene target is bound again
        // before the view is drawn.
        glBindFramebuffer(GL_FRAMEBUFFER, drawTarget);
        d.DrawView(frame, view, viewScale, stats);
    }
    // GL cannot resolve samples and scale in one blit, so this step keeps the size and the next
    // one does the scaling.
    if (msaa) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaaTarget.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.sceneTarget.fbo);
        glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, sceneW, sceneH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.sceneTarget.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outputFramebuffer);
    // An equal size is copied pixel for pixel; any other is smoothed. Blits obey the scissor box,
    // which DrawView() has already turned off.
    glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, outW, outH, GL_COLOR_BUFFER_BIT,
                      (sceneW == outW && sceneH == outH) ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
    // Drawn after scaling, so the UI keeps the full output resolution at any render scale. The
    // coverage measure leaves it out, as it would cover keyed pixels.
    if (d.coverageMaterial.empty()) d.DrawUI(frame.screen, outW, outH, stats);
    glBindVertexArray(0);
    glUseProgram(0);
}

// Fills rgba with width * height * 4 bytes, top row first, and leaves the framebuffer bound for
// reading. Both sizes must be positive.
bool GraphicsDevice::ReadPixels(uint32_t framebuffer, int width, int height, std::vector<uint8_t>& rgba) {
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows run bottom to top; images top to bottom.
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in: with a height of 5, rows 0 and 4, then 1 and 3, while row 2
    // stays in place.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + size_t(y) * row;
        uint8_t* b = rgba.data() + size_t(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    // GL keeps an error until it is asked for, so one raised by an earlier call also makes this
    // return false.
    return glGetError() == GL_NO_ERROR;
}

} // namespace engine
