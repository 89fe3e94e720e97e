/*
 * Reads material and mesh JSON into engine assets and registers the render types with the data
 * system. A registered loader calls LoadJsonAsset, which parses the file, passes the document to
 * ReadMaterial or ReadMesh, logs the collected errors and fills in a missing name. Both readers
 * keep going after many errors, so one load can report several problems, but they return null if
 * their context recorded any. Inside a reader, the shared ReadContext carries the errors, and
 * PointerScope objects mark which key an error belongs to while they are alive.
 */
#include "engine/render/RenderTypes.h"

#include "engine/core/Log.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace engine {
namespace {

// Reports every key of `object` not in `allowed`.
void RefuseUnknownKeys(const Json& object, std::initializer_list<const char*> allowed, ReadContext& c) {
    // Does not stop at the first stray key, so several misspellings show up in one load.
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* name : allowed) known = known || key == name;
        if (known) continue;
        PointerScope s(c, key);
        c.Error("unknown key");
    }
}

// Reads the optional key `name` of `object` into `out` with the field codecs.
template <class T>
void ReadOptional(const Json& object, const char* name, T& out, ReadContext& c) {
    // A missing key leaves `out` untouched, so the value the caller put there beforehand is the
    // default.
    auto it = object.find(name);
    if (it == object.end()) return;
    PointerScope s(c, name);
    Codec<T>::Read(*it, out, c);
}

// "kind", when given, must name what the file is.
void CheckKind(const Json& document, const char* kind, ReadContext& c) {
    auto it = document.find("kind");
    if (it == document.end()) return;
    PointerScope s(c, "kind");
    // The type is tested first because get<std::string> throws on a value that is not a string.
    if (!it->is_string() || it->get<std::string>() != kind) c.Error(std::string("expected \"") + kind + "\"");
}

// The shader decides how a value is read: the name is looked up among its properties and the
// declared type picks the codec. The material must already have a shader.
void ReadProperty(Material& material, const std::string& name, const Json& value, ReadContext& c) {
    const std::shared_ptr<Shader>& shader = material.shader();
    const int index = shader->PropertyIndex(name);
    if (index < 0) return c.Error("shader " + shader->Name() + " has no property " + name);
    switch (shader->Properties()[index].type) {
    case ShaderPropertyType::Float: {
        float f = 0;
        // Compares error counts rather than asking Failed(), which would also be true for an
        // earlier mistake elsewhere in the file. Only a value that itself read without error is
        // stored.
        size_t before = c.errors.size();
        Codec<float>::Read(value, f, c);
        if (c.errors.size() == before) material.SetFloat(name, f);
        break;
    }
    case ShaderPropertyType::Color: {
        Color color;
        size_t before = c.errors.size();
        detail::ReadColor(value, color, c);
        if (c.errors.size() == before) material.SetColor(name, color);
        break;
    }
    case ShaderPropertyType::Texture:
        c.Error("texture properties cannot be set from material files");
        break;
    }
}

// Builds a generated shape; the caller must have checked that "builtin" is present. Allowed keys
// differ by shape, so "radius" on a Cube is reported as unknown. A mesh may be returned even after
// such errors, and ReadMesh then discards it.
std::shared_ptr<Mesh> BuiltinMesh(const Json& document, ReadContext& c) {
    const Json& kind = document["builtin"];
    // A value that is not a string becomes an empty name, matches no shape and ends in the error
    // at the bottom.
    const std::string shape = kind.is_string() ? kind.get<std::string>() : std::string();
    if (shape == "Cube") {
        RefuseUnknownKeys(document, {"kind", "builtin", "size"}, c);
        float size = 1.0f;
        ReadOptional(document, "size", size, c);
        return Mesh::CreateCube(size);
    }
    if (shape == "Sphere") {
        RefuseUnknownKeys(document, {"kind", "builtin", "radius", "segments"}, c);
        float radius = 0.5f;
        int segments = 24;
        ReadOptional(document, "radius", radius, c);
        ReadOptional(document, "segments", segments, c);
        return Mesh::CreateSphere(radius, segments);
    }
    if (shape == "Plane") {
        RefuseUnknownKeys(document, {"kind", "builtin", "width", "depth"}, c);
        float width = 10.0f, depth = 10.0f;
        ReadOptional(document, "width", width, c);
        ReadOptional(document, "depth", depth, c);
        return Mesh::CreatePlane(width, depth);
    }
    if (shape == "Capsule") {
        RefuseUnknownKeys(document, {"kind", "builtin", "radius", "height", "segments"}, c);
        float radius = 0.5f, height = 2.0f;
        int segments = 24;
        ReadOptional(document, "radius", radius, c);
        ReadOptional(document, "height", height, c);
        ReadOptional(document, "segments", segments, c);
        return Mesh::CreateCapsule(radius, height, segments);
    }
    if (shape == "ChainLink") {
        RefuseUnknownKeys(document, {"kind", "builtin", "length", "width", "wire", "segments"}, c);
        float length = 0.56f, width = 0.26f, wire = 0.05f;
        int segments = 4;
        ReadOptional(document, "length", length, c);
        ReadOptional(document, "width", width, c);
        ReadOptional(document, "wire", wire, c);
        ReadOptional(document, "segments", segments, c);
        return Mesh::CreateChainLink(length, width, wire, segments);
    }
    PointerScope s(c, "builtin");
    c.Error("unknown built-in mesh '" + shape + "' (expected Cube, Sphere, Plane, Capsule or ChainLink)");
    return nullptr;
}

// A per-vertex list must have one entry per vertex.
template <class T>
bool MatchesVertices(const Json& document, const char* name, const std::vector<T>& list, size_t vertexCount,
                     ReadContext& c) {
    // An absent list passes, but one that is present must match exactly: an empty "normals" list
    // with three vertices is an error.
    if (!document.contains(name) || list.size() == vertexCount) return true;
    PointerScope s(c, name);
    c.Error("has " + std::to_string(list.size()) + " entries for " + std::to_string(vertexCount) +
            " vertices");
    return false;
}

// Works in stages: read the lists, check that they agree, and only then build the mesh. Later
// stages rely on earlier ones, so Failed() is tested between them.
std::shared_ptr<Mesh> VertexMesh(const Json& document, ReadContext& c) {
    RefuseUnknownKeys(document,
                      {"kind", "name", "vertices", "normals", "uv", "colors", "triangles", "subMeshes"}, c);
    if (!document.contains("vertices")) {
        c.Error("a mesh file needs \"builtin\" or \"vertices\"");
        return nullptr;
    }
    std::vector<Vector3> vertices, normals;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    std::vector<std::vector<uint32_t>> subMeshes;
    std::vector<uint32_t> triangles;
    std::string name;
    ReadOptional(document, "name", name, c);
    ReadOptional(document, "vertices", vertices, c);
    ReadOptional(document, "normals", normals, c);
    ReadOptional(document, "uv", uv, c);
    ReadOptional(document, "colors", colors, c);
    // Equal answers mean both keys or neither are present, and both cases are refused.
    if (document.contains("triangles") == document.contains("subMeshes")) {
        c.Error("a mesh file needs either \"triangles\" or \"subMeshes\"");
        return nullptr;
    }
    const char* indexKey = document.contains("triangles") ? "triangles" : "subMeshes";
    if (document.contains("triangles")) {
        ReadOptional(document, "triangles", triangles, c);
        // A plain triangle list becomes sub-mesh 0, so the checks and the building below handle a
        // single form.
        subMeshes.push_back(std::move(triangles));
    } else {
        ReadOptional(document, "subMeshes", subMeshes, c);
    }
    // Stops before comparing counts, since a list that was only partly read would produce
    // misleading follow-up errors.
    if (c.Failed()) return nullptr;
    MatchesVertices(document, "normals", normals, vertices.size(), c);
    MatchesVertices(document, "uv", uv, vertices.size(), c);
    MatchesVertices(document, "colors", colors, vertices.size(), c);
    // Reached by an empty "subMeshes" array; the "triangles" form has one entry even when its list
    // is empty.
    if (subMeshes.empty()) {
        PointerScope s(c, indexKey);
        c.Error("expected at least one sub-mesh");
    }
    for (size_t i = 0; i < subMeshes.size(); ++i) {
        PointerScope s(c, indexKey);
        // The element number joins the error location only for "subMeshes", as "triangles" has no
        // outer array. Declared after `s`, it is destroyed first, so the scopes close in reverse
        // order.
        std::optional<PointerScope> item;
        if (document.contains("subMeshes")) item.emplace(c, i);
        // Seven indices, for example, make two triangles and leave one index over.
        if (subMeshes[i].size() % 3 != 0) c.Error("a triangle list needs a multiple of 3 indices");
        for (uint32_t index : subMeshes[i])
            if (index >= vertices.size()) {
                // One report per sub-mesh is enough, so a wrong vertex list does not flood the
                // log. Valid indices run from 0 to the vertex count minus one: with 4 vertices, 4
                // is already refused.
                c.Error("index " + std::to_string(index) + " is past the " + std::to_string(vertices.size()) +
                        " vertices");
                break;
            }
    }
    if (c.Failed()) return nullptr;

    auto mesh = std::make_shared<Mesh>(name);
    mesh->SetVertices(std::move(vertices));
    // The range constructor converts the colours read from the file to Color32 one by one.
    if (!colors.empty()) mesh->SetColors(std::vector<Color32>(colors.begin(), colors.end()));
    if (!uv.empty()) mesh->SetUV(std::move(uv));
    // Set before the triangles so that the sub-mesh numbers passed below exist.
    mesh->SetSubMeshCount(static_cast<int>(subMeshes.size()));
    for (size_t i = 0; i < subMeshes.size(); ++i)
        mesh->SetTriangles(std::move(subMeshes[i]), static_cast<int>(i));
    // Comes last because computed normals depend on both the vertices and the triangles.
    if (normals.empty())
        mesh->RecalculateNormals();
    else
        mesh->SetNormals(std::move(normals));
    return mesh;
}

// Reads and parses one asset file; false with the problem in `errors`.
bool ParseFile(const AssetFile& file, Json& document, std::vector<LoadError>& errors) {
    ReadContext c;
    c.file = file.displayName;
    std::ifstream in(file.file, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // Reading through stream-buffer iterators does not set the stream's end or fail flags, so this
    // catches a file that could not be opened, while an empty file goes on to the parser.
    if (!in) c.Error("cannot be read");
    bool parsed = !c.Failed() && ParseJson(text, document, c);
    // Copied whether or not parsing worked, so the caller can log the problem; `c` starts empty
    // and its failure state concerns this file alone.
    errors.insert(errors.end(), c.errors.begin(), c.errors.end());
    return parsed;
}

template <class A>
std::shared_ptr<A> LoadJsonAsset(const AssetFile& file,
                                 std::shared_ptr<A> (*read)(const Json&, const std::string&,
                                                            std::vector<LoadError>&)) {
    std::vector<LoadError> errors;
    Json document;
    std::shared_ptr<A> asset;
    // The reader runs only on a document that parsed; otherwise the asset stays null and just the
    // errors are logged.
    if (ParseFile(file, document, errors)) asset = read(document, file.displayName, errors);
    for (const LoadError& e : errors) Log::Error(e.Text());
    // The fallback is the last part of the path, so "props/crate" is named "crate".
    if (asset && asset->Name().empty()) asset->SetName(std::filesystem::path(file.path).filename().string());
    return asset;
}

} // namespace

std::shared_ptr<Material> ReadMaterial(const Json& document, const std::string& displayName,
                                       std::vector<LoadError>& errors) {
    // A fresh context, so errors the caller already had in `errors` do not make this material
    // fail.
    ReadContext c;
    c.file = displayName;
    std::shared_ptr<Material> material;
    if (!document.is_object()) {
        c.Error("expected a material object {\"shader\", \"properties\"}");
    } else {
        CheckKind(document, "material", c);
        RefuseUnknownKeys(document, {"kind", "name", "shader", "renderQueue", "properties"}, c);
        std::string shaderName;
        if (!document.contains("shader")) c.Error("a material file needs \"shader\"");
        ReadOptional(document, "shader", shaderName, c);
        // An earlier error, even an unknown key, skips the lookup. Properties are then not checked
        // either, because their types are known only through the shader.
        std::shared_ptr<Shader> shader = c.Failed() ? nullptr : Shader::Find(shaderName);
        if (!c.Failed() && !shader) {
            PointerScope s(c, "shader");
            c.Error("unknown shader '" + shaderName +
                    "' (expected Lit, VertexLit, Unlit, Transparent, Additive or Sky)");
        }
        if (shader) {
            material = std::make_shared<Material>(shader);
            std::string name;
            ReadOptional(document, "name", name, c);
            material->SetName(name);
            // -1 stands for not given; a negative number in the file has the same effect and
            // leaves the material's queue as it was.
            int renderQueue = -1;
            ReadOptional(document, "renderQueue", renderQueue, c);
            if (renderQueue >= 0) material->SetRenderQueue(renderQueue);
            if (auto it = document.find("properties"); it != document.end()) {
                PointerScope s(c, "properties");
                if (!it->is_object())
                    c.Error("expected an object of property values");
                else
                    for (const auto& [property, value] : it->items()) {
                        // Opened anew for each property, so an error is tied to the one that
                        // caused it.
                        PointerScope p(c, property);
                        ReadProperty(*material, property, value, c);
                    }
            }
        }
    }
    errors.insert(errors.end(), c.errors.begin(), c.errors.end());
    // One bad property is enough to drop the whole material, so callers do not receive a
    // half-configured one.
    return c.Failed() ? nullptr : material;
}

std::shared_ptr<Mesh> ReadMesh(const Json& document, const std::string& displayName,
                               std::vector<LoadError>& errors) {
    ReadContext c;
    c.file = displayName;
    std::shared_ptr<Mesh> mesh;
    if (!document.is_object()) {
        c.Error("expected a mesh object {\"builtin\"} or {\"vertices\", \"triangles\"}");
    } else {
        CheckKind(document, "mesh", c);
        // "builtin" takes precedence: a file that also has "vertices" goes to BuiltinMesh, which
        // reports that key as unknown.
        mesh = document.contains("builtin") ? BuiltinMesh(document, c) : VertexMesh(document, c);
    }
    errors.insert(errors.end(), c.errors.begin(), c.errors.end());
    return c.Failed() ? nullptr : mesh;
}

// Makes the enums, asset loaders and components of this module known by name. The strings are
// lookup names, so renaming one affects data that uses it.
void RegisterRenderTypes() {
    RegisterEnum<CameraClearFlags>("CameraClearFlags", {{"Skybox", CameraClearFlags::Skybox},
                                                        {"SolidColor", CameraClearFlags::SolidColor},
                                                        {"Depth", CameraClearFlags::Depth},
                                                        {"Nothing", CameraClearFlags::Nothing}});
    RegisterEnum<GateFit>("GateFit", {{"Vertical", GateFit::Vertical}, {"Horizontal", GateFit::Horizontal}});
    RegisterEnum<LightShadows>(
        "LightShadows",
        {{"None", LightShadows::None}, {"Hard", LightShadows::Hard}, {"Soft", LightShadows::Soft}});
    RegisterEnum<ShadowCastingMode>("ShadowCastingMode",
                                    {{"Off", ShadowCastingMode::Off}, {"On", ShadowCastingMode::On}});
    // Materials and meshes both use .json, so the extension cannot tell them apart. An optional
    // "kind" in the file lets CheckKind report one that was loaded as the wrong type.
    Resources::RegisterLoader<Material>(
        {".json"}, [](const AssetFile& f) { return LoadJsonAsset<Material>(f, &ReadMaterial); });
    Resources::RegisterLoader<Mesh>({".json"},
                                    [](const AssetFile& f) { return LoadJsonAsset<Mesh>(f, &ReadMesh); });
    RegisterType<Camera>("Camera");
    RegisterType<Light>("Light");
    RegisterType<MeshFilter>("MeshFilter");
    RegisterType<MeshRenderer>("MeshRenderer");
    ParticleSystem::RegisterTypes();
    LineRenderer::RegisterTypes();
}

} // namespace engine
