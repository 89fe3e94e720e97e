// Reading and writing prefab, level and data asset documents. A prefab is built in two passes:
// first the objects, components and nested instances with their names, flags and transforms, then
// every field, so that references can name any object of the finished tree.
#include "engine/data/Prefab.h"

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Bounds on one read, nested prefab files included, so that a chain of files cannot overflow the
// stack and a few files instancing each other many times cannot exhaust memory.
constexpr int MAX_DEPTH = 64;
constexpr size_t MAX_OBJECTS = 50000;

// Shared by a read and the reads of the prefab files it instances, which run inside it.
struct NestedReads {
    // Reads in progress; the outermost one starts the object count.
    int active = 0;
    // Depth, in the outermost tree, of the instance whose prefab file is being read.
    int baseDepth = 0;
    // Objects the outermost read has created so far, templates of nested files included.
    size_t objects = 0;
    // The object budget ran out; reported once.
    bool exhausted = false;
};
// Reads nest on one call stack and share this without a lock, so they have to stay on a single
// thread.
NestedReads nestedReads;

// A block of field values waiting for the second pass.
struct FieldJob {
    // Points into the JSON document, which must outlive the job. ReadPrefab runs its jobs before
    // it returns, while the caller's document still exists.
    const Json* fields;
    // A copy of the error position, since the scopes that built it have ended by the time the
    // second pass runs.
    std::string pointer;
    const TypeInfo* type;
    // The component as its concrete type, obtained from type->fromComponent; the two must stay
    // paired.
    void* self;
};

// The state of reading one file. A nested prefab file gets a Build of its own with its own jobs,
// so its fields are read before the outer file copies the finished template.
struct Build {
    ReadContext& context;
    Scene& scene;
    std::vector<FieldJob> jobs;
    // Depth of this file's root in the outermost tree.
    int baseDepth = 0;
};

// False (with the error, once) when `count` more objects would exceed the budget of the read.
bool TakeObjects(size_t count, ReadContext& c) {
    // The limit itself is allowed: with 49999 objects taken, one more passes and two are refused.
    // A refused request adds nothing to the count.
    if (!nestedReads.exhausted && nestedReads.objects + count <= MAX_OBJECTS) {
        nestedReads.objects += count;
        return true;
    }
    if (!nestedReads.exhausted)
        c.Error("this load would create more than " + std::to_string(MAX_OBJECTS) +
                " objects, nested prefabs included");
    // Once set, every later request in this load fails silently, even a small one that would fit,
    // so the message appears once.
    nestedReads.exhausted = true;
    return false;
}

// An unknown key does not stop the read. The callers go on to find further mistakes, and the
// recorded error makes the document fail at the end.
bool CheckKeys(const Json& object, std::initializer_list<std::string_view> allowed, ReadContext& c) {
    bool ok = true;
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (std::string_view a : allowed) known = known || key == a;
        if (!known) {
            PointerScope s(c, key);
            c.Error("unknown key");
            ok = false;
        }
    }
    return ok;
}

void ReadName(const Json& object, GameObject& go, ReadContext& c) {
    auto it = object.find("name");
    if (it == object.end()) return;
    PointerScope s(c, "name");
    if (!it->is_string()) return c.Error("expected a string");
    go.SetName(it->get<std::string>());
}

// Name, active flag, layer, tag and transform: the parts objects and overrides share.
void ReadObjectSettings(const Json& object, GameObject& go, ReadContext& c) {
    ReadName(object, go, c);
    if (auto it = object.find("active"); it != object.end()) {
        PointerScope s(c, "active");
        if (!it->is_boolean())
            c.Error("expected true or false");
        else
            go.SetActive(it->get<bool>());
    }
    if (auto it = object.find("layer"); it != object.end()) {
        PointerScope s(c, "layer");
        if (!it->is_string()) {
            c.Error("expected a layer name");
        } else {
            int layer = Layers::NameToLayer(it->get_ref<const std::string&>());
            // A negative number is the answer for a name no layer has.
            if (layer < 0)
                c.Error("unknown layer '" + it->get<std::string>() + "'");
            else
                go.SetLayer(layer);
        }
    }
    if (auto it = object.find("tag"); it != object.end()) {
        PointerScope s(c, "tag");
        if (!it->is_string())
            c.Error("expected a string");
        else
            go.SetTag(it->get<std::string>());
    }
    if (auto it = object.find("transform"); it != object.end()) {
        PointerScope s(c, "transform");
        const Json& t = *it;
        if (!t.is_object()) return c.Error("expected an object {position, rotation, scale}");
        CheckKeys(t, {"position", "rotation", "scale"}, c);
        Transform* transform = go.transform();
        if (auto p = t.find("position"); p != t.end()) {
            PointerScope ps(c, "position");
            // Starts from the current value, so a failed read puts back what was there. Rotation
            // and scale work the same way.
            Vector3 v = transform->LocalPosition();
            Codec<Vector3>::Read(*p, v, c);
            transform->SetLocalPosition(v);
        }
        if (auto r = t.find("rotation"); r != t.end()) {
            PointerScope rs(c, "rotation");
            Quaternion q = transform->LocalRotation();
            Codec<Quaternion>::Read(*r, q, c);
            transform->SetLocalRotation(q);
        }
        if (auto sc = t.find("scale"); sc != t.end()) {
            PointerScope ss(c, "scale");
            Vector3 v = transform->LocalScale();
            Codec<Vector3>::Read(*sc, v, c);
            transform->SetLocalScale(v);
        }
    }
}

const TypeInfo* ComponentType(const Json& component, ReadContext& c) {
    auto it = component.find("type");
    // Opened before the check, so a missing "type" is reported at the same place as a wrong one.
    PointerScope s(c, "type");
    if (it == component.end() || !it->is_string()) {
        c.Error("a component needs a \"type\" name");
        return nullptr;
    }
    const std::string& name = it->get_ref<const std::string&>();
    const TypeInfo* info = TypeRegistry::Find(name);
    if (!info || info->kind != TypeKind::Component) {
        c.Error(name == "Transform" ? std::string("the Transform is set with \"transform\"")
                                    : "unknown component type '" + name + "'");
        return nullptr;
    }
    return info;
}

// The enabled flag is applied at once, but field values wait in jobs, because they may refer to
// objects that have not been built yet.
void ReadComponentSettings(const Json& component, const TypeInfo& type, Component& target, Build& b) {
    ReadContext& c = b.context;
    if (auto it = component.find("enabled"); it != component.end()) {
        PointerScope s(c, "enabled");
        if (!it->is_boolean())
            c.Error("expected true or false");
        else
            target.SetEnabled(it->get<bool>());
    }
    if (auto it = component.find("fields"); it != component.end()) {
        PointerScope s(c, "fields");
        b.jobs.push_back({&*it, c.pointer, &type, type.fromComponent(&target)});
    }
}

void ReadComponents(const Json& list, GameObject& go, Build& b) {
    ReadContext& c = b.context;
    PointerScope s(c, "components");
    if (!list.is_array()) return c.Error("expected an array of components");
    for (size_t i = 0; i < list.size(); ++i) {
        PointerScope item(c, i);
        const Json& component = list[i];
        if (!component.is_object()) {
            c.Error("expected a component {type, enabled, fields}");
            continue;
        }
        CheckKeys(component, {"type", "enabled", "fields"}, c);
        const TypeInfo* type = ComponentType(component, c);
        // ComponentType has already recorded the error, so the loop just moves on to the next
        // component.
        if (!type) continue;
        Component* added = type->addTo(go);
        if (added) ReadComponentSettings(component, *type, *added, b);
    }
}

GameObject* BuildObject(const Json& object, Transform* parent, Build& b, int depth);

// Changes objects inside one copied instance and leaves the shared template alone. Each path is
// relative to the instance's root, and a missing or empty one means that root. Faulty overrides
// are reported and skipped one by one.
void ReadOverrides(const Json& list, GameObject& instance, const std::string& prefabPath, Build& b) {
    ReadContext& c = b.context;
    PointerScope s(c, "overrides");
    if (!list.is_array()) return c.Error("expected an array of overrides");
    for (size_t i = 0; i < list.size(); ++i) {
        PointerScope item(c, i);
        const Json& o = list[i];
        if (!o.is_object()) {
            c.Error("expected an override {path, name, active, layer, tag, transform, components}");
            continue;
        }
        CheckKeys(o, {"path", "name", "active", "layer", "tag", "transform", "components"}, c);
        std::string path;
        if (auto it = o.find("path"); it != o.end()) {
            PointerScope ps(c, "path");
            if (!it->is_string()) {
                c.Error("expected a path inside the instance");
                continue;
            }
            path = it->get<std::string>();
        }
        Transform* found = path.empty() ? instance.transform() : instance.transform()->Find(path);
        if (!found) {
            PointerScope ps(c, "path");
            c.Error("no object at '" + path + "' in prefab '" + prefabPath + "'");
            continue;
        }
        GameObject& target = *found->gameObject();
        // A new name takes effect immediately, so later overrides in the list must find the object
        // by that name.
        ReadObjectSettings(o, target, c);
        auto components = o.find("components");
        if (components == o.end()) continue;
        PointerScope cs(c, "components");
        if (!components->is_array()) {
            c.Error("expected an array of component overrides");
            continue;
        }
        for (size_t k = 0; k < components->size(); ++k) {
            PointerScope ks(c, k);
            const Json& co = (*components)[k];
            if (!co.is_object()) {
                c.Error("expected a component override {type, index, enabled, fields}");
                continue;
            }
            CheckKeys(co, {"type", "index", "enabled", "fields"}, c);
            const TypeInfo* type = ComponentType(co, c);
            if (!type) continue;
            int64_t index = 0;
            if (auto it = co.find("index"); it != co.end()) {
                PointerScope is(c, "index");
                if (!it->is_number_integer() || it->get<int64_t>() < 0) {
                    c.Error("expected a non-negative integer");
                    continue;
                }
                index = it->get<int64_t>();
            }
            Component* match = nullptr;
            // The index counts only components of the wanted type, because && leaves seen alone
            // for the others. With components A, B, A and index 1, the first A compares 0 and
            // raises seen to 1, B is passed over, and the second A compares 1 and matches. Without
            // "index" the first one is taken.
            for (size_t ci = 1, seen = 0; ci < target.ComponentCount() && !match; ++ci)
                if (type->fromComponent(target.GetComponentAt(ci)) && static_cast<int64_t>(seen++) == index)
                    match = target.GetComponentAt(ci);
            if (!match) {
                PointerScope ts(c, "type");
                c.Error("object '" + path + "' of prefab '" + prefabPath + "' has no " + type->name +
                        " component number " + std::to_string(index));
                continue;
            }
            // Its field job goes to the end of the queue, so it runs after the jobs of components
            // this file has already added.
            ReadComponentSettings(co, *type, *match, b);
        }
    }
}

// Loads the named prefab, checks that it fits in depth and object budget, and copies its tree
// under parent. A failure returns null before anything is copied, so BuildObject has nothing to
// undo.
GameObject* InstancePrefab(const Json& object, Transform* parent, Build& b, int depth) {
    ReadContext& c = b.context;
    PointerScope s(c, "prefab");
    const Json& ref = object["prefab"];
    if (!ref.is_string()) {
        c.Error("expected the resource path of a prefab");
        return nullptr;
    }
    const std::string& path = ref.get_ref<const std::string&>();
    // A prefab read for the first time is read here, below this instance.
    const int outerBase = nestedReads.baseDepth;
    // If the load has to read the file, that inner read takes this as the depth of its root and so
    // counts from the outermost tree. The old value is put back right after, for the next sibling.
    nestedReads.baseDepth = b.baseDepth + depth;
    std::shared_ptr<Prefab> prefab = Resources::Load<Prefab>(path);
    nestedReads.baseDepth = outerBase;
    if (!prefab || !prefab->Root()) {
        c.Error("cannot load prefab '" + path + "'");
        return nullptr;
    }
    // A cached prefab may have been read higher up; its whole tree must still fit here.
    if (b.baseDepth + depth + prefab->Height() - 1 > MAX_DEPTH) {
        c.Error("prefab '" + path + "' is " + std::to_string(prefab->Height()) +
                " levels deep; here its objects would nest deeper than " + std::to_string(MAX_DEPTH) +
                " levels");
        return nullptr;
    }
    // The copy is charged on top of the template. A plain prefab of 10 objects read for the first
    // time here costs 20, and a second instance costs 10 more.
    if (!TakeObjects(prefab->ObjectCount(), c)) return nullptr;
    return CopyTree(prefab->Root(), b.scene, parent);
}

// Builds one object and, by recursion, its children. An instance starts as a copy of its prefab,
// anything else as a new object; settings, components and children then apply to both in the same
// way. Null means that nothing was created for this node, with the reason recorded in the context.
GameObject* BuildObject(const Json& object, Transform* parent, Build& b, int depth) {
    ReadContext& c = b.context;
    if (!object.is_object()) {
        c.Error("expected an object {name, active, layer, transform, components, children}");
        return nullptr;
    }
    // Checked before anything is created and before the recursion goes deeper, which is what
    // bounds the stack.
    if (b.baseDepth + depth > MAX_DEPTH) {
        c.Error("objects nest deeper than " + std::to_string(MAX_DEPTH) + " levels, nested prefabs included");
        return nullptr;
    }
    bool instance = object.contains("prefab");
    CheckKeys(
        object,
        {"name", "active", "layer", "tag", "transform", "components", "children", "prefab", "overrides"}, c);
    GameObject* go = nullptr;
    if (instance) {
        go = InstancePrefab(object, parent, b, depth);
        if (!go) return nullptr;
    } else {
        if (!TakeObjects(1, c)) return nullptr;
        go = b.scene.CreateObject("GameObject");
        if (parent) go->transform()->SetParent(parent, false);
        if (object.contains("overrides")) {
            PointerScope s(c, "overrides");
            c.Error("overrides need a \"prefab\"");
        }
    }
    // For an instance these values replace those copied from the template's root.
    ReadObjectSettings(object, *go, c);
    if (auto it = object.find("components"); it != object.end()) ReadComponents(*it, *go, b);
    if (auto it = object.find("children"); it != object.end()) {
        PointerScope s(c, "children");
        if (!it->is_array()) {
            c.Error("expected an array of objects");
        } else {
            for (size_t i = 0; i < it->size(); ++i) {
                PointerScope item(c, i);
                // The result is ignored on purpose: a failed child has recorded its error, and its
                // siblings are still read so that their errors show up too.
                BuildObject((*it)[i], go->transform(), b, depth + 1);
            }
        }
    }
    // Overrides come last, so their paths can also reach children and components this object added
    // to the instance. InstancePrefab has already made sure that "prefab" is a string.
    if (instance)
        if (auto it = object.find("overrides"); it != object.end())
            ReadOverrides(*it, *go, object["prefab"].get<std::string>(), b);
    return go;
}

// Writes the tree as it stands, with plain objects throughout: an instance of a prefab is written
// out in full and not as a reference to its file. An active object, layer 0 and the tag "Untagged"
// are omitted, as the reader leaves absent keys at their defaults.
Json WriteObject(const GameObject& go, const WriteContext& context) {
    Json out = Json::object();
    out["name"] = go.Name();
    if (!go.ActiveSelf()) out["active"] = false;
    if (go.Layer() != 0) out["layer"] = Layers::LayerToName(go.Layer());
    if (go.Tag() != "Untagged") out["tag"] = go.Tag();
    const Transform* t = go.transform();
    // Rotations are written as three Euler angles, so the reader rebuilds the quaternion from
    // them.
    Vector3 euler = Quat::EulerAngles(t->LocalRotation());
    out["transform"] = Json{{"position", {t->LocalPosition().x, t->LocalPosition().y, t->LocalPosition().z}},
                            {"rotation", {euler.x, euler.y, euler.z}},
                            {"scale", {t->LocalScale().x, t->LocalScale().y, t->LocalScale().z}}};
    Json components = Json::array();
    for (size_t i = 1; i < go.ComponentCount(); ++i) {
        Component* c = go.GetComponentAt(i);
        // typeid of the dereferenced pointer gives the component's dynamic type, which is what the
        // registry is searched for.
        const TypeInfo* info = TypeRegistry::Find(typeid(*c));
        if (!info) {
            Log::Warning("WritePrefab: " + c->TypeName() + " on " + go.Name() +
                         " is not registered; left out");
            continue;
        }
        Json entry{{"type", info->name}, {"fields", WriteFields(*info, info->fromComponent(c), context)}};
        if (!c->Enabled()) entry["enabled"] = false;
        components.push_back(std::move(entry));
    }
    if (!components.empty()) out["components"] = std::move(components);
    Json children = Json::array();
    for (size_t i = 0; i < t->ChildCount(); ++i)
        children.push_back(WriteObject(*t->GetChild(i)->gameObject(), context));
    if (!children.empty()) out["children"] = std::move(children);
    return out;
}

} // namespace

Prefab::Prefab(GameObject* root) : root_(root) {
    if (!root) return;
    // Without recursion, however deep the tree.
    std::vector<std::pair<const Transform*, int>> open{{root->transform(), 1}};
    while (!open.empty()) {
        auto [t, level] = open.back();
        open.pop_back();
        ++objectCount_;
        height_ = std::max(height_, level);
        for (size_t i = 0; i < t->ChildCount(); ++i) open.emplace_back(t->GetChild(i), level + 1);
    }
}

// The prefab owns its template. Get returns null if the object has already been destroyed, and
// then there is nothing left to do.
Prefab::~Prefab() {
    if (GameObject* root = root_.Get()) DestroyImmediate(root);
}

GameObject* Prefab::Instantiate(Transform* parent) const {
    GameObject* root = Root();
    if (!root) {
        Log::Error("Prefab::Instantiate(" + Path() + "): the template is gone");
        return nullptr;
    }
    return engine::Instantiate(root, parent);
}

// The library reports bad syntax by throwing. The exception is turned into an error in the context
// here, so callers only need to test the result.
bool ParseJson(std::string_view text, Json& out, ReadContext& context) {
    try {
        out = Json::parse(text.begin(), text.end());
        return true;
    } catch (const Json::exception& e) {
        context.Error(std::string("invalid JSON: ") + e.what());
        return false;
    }
}

// Builds the whole tree first and fills in fields afterwards. The outcome is all or nothing: if
// the context holds an error at the end, the tree is destroyed and null returned. Without a scene
// the objects go into the shared template scene.
GameObject* ReadPrefab(const Json& document, ReadContext& context, Scene* scene) {
    if (!scene) scene = &Resources::TemplateScene();
    if (!document.is_object()) {
        context.Error("expected a prefab {\"kind\": \"prefab\", \"root\": {...}}");
        return nullptr;
    }
    CheckKeys(document, {"kind", "root"}, context);
    auto kind = document.find("kind");
    // A wrong kind is recorded without returning, so the rest of the document is still checked
    // before the read fails.
    if (kind == document.end() || *kind != "prefab") {
        PointerScope s(context, "kind");
        context.Error("expected \"kind\": \"prefab\"");
    }
    auto rootJson = document.find("root");
    if (rootJson == document.end()) {
        context.Error("a prefab needs a \"root\" object");
        return nullptr;
    }
    // The outermost read starts the budget that every nested prefab read shares.
    if (nestedReads.active++ == 0) {
        nestedReads.objects = 0;
        nestedReads.exhausted = false;
    }
    // Lowers the count on every way out, exceptions included. If it stayed raised, the next load
    // would be taken for a nested one and never get a fresh budget.
    struct EndRead {
        ~EndRead() { --nestedReads.active; }
    } endRead;
    Build build{context, *scene, {}, nestedReads.baseDepth};
    GameObject* root = nullptr;
    {
        PointerScope s(context, "root");
        root = BuildObject(*rootJson, nullptr, build, 0);
    }
    if (root) {
        // References in the fields resolve against context.root, so it has to be this file's
        // finished tree for the whole second pass. The caller's root and position are put back
        // afterwards.
        GameObject* outerRoot = context.root;
        context.root = root;
        std::string pointer = std::move(context.pointer);
        // Jobs run in the order they were queued. When two of them set the same field, the later
        // one decides.
        for (const FieldJob& job : build.jobs) {
            context.pointer = job.pointer;
            ReadFields(*job.type, job.self, *job.fields, context);
        }
        context.pointer = std::move(pointer);
        context.root = outerRoot;
    }
    if (context.Failed()) {
        if (root) DestroyImmediate(root);
        return nullptr;
    }
    return root;
}

// A fresh context is used, and errors is overwritten with what it collected, so messages already
// in the vector are lost and a good read leaves it empty.
GameObject* ReadPrefabText(std::string_view text, const std::string& displayName,
                           std::vector<LoadError>& errors, Scene* scene) {
    ReadContext context;
    context.file = displayName;
    Json document;
    GameObject* root = nullptr;
    if (ParseJson(text, document, context)) root = ReadPrefab(document, context, scene);
    errors = std::move(context.errors);
    return root;
}

Json WritePrefab(const GameObject& root) {
    // With root set, references between objects of the tree are written as paths relative to it,
    // and references that leave the tree become null.
    WriteContext context;
    context.root = &root;
    return Json{{"kind", "prefab"}, {"root", WriteObject(root, context)}};
}

// A data asset has no object tree, so its fields are read in a single pass. The new asset is
// handed out only if the context holds no errors; otherwise it is released with its last pointer.
std::shared_ptr<DataAsset> ReadDataAsset(const Json& document, ReadContext& context) {
    if (!document.is_object()) {
        context.Error("expected a data asset {\"kind\": \"data\", \"type\": ..., \"fields\": {...}}");
        return nullptr;
    }
    CheckKeys(document, {"kind", "type", "fields"}, context);
    auto kind = document.find("kind");
    if (kind == document.end() || *kind != "data") {
        PointerScope s(context, "kind");
        context.Error("expected \"kind\": \"data\"");
    }
    auto type = document.find("type");
    const TypeInfo* info = nullptr;
    {
        PointerScope s(context, "type");
        if (type == document.end() || !type->is_string()) {
            context.Error("a data asset needs a \"type\" name");
        } else {
            info = TypeRegistry::Find(type->get_ref<const std::string&>());
            if (!info || info->kind != TypeKind::DataAsset)
                context.Error("unknown data asset type '" + type->get<std::string>() + "'");
        }
    }
    if (!info || !info->createAsset) return nullptr;
    std::shared_ptr<DataAsset> asset = info->createAsset();
    GameObject* outerRoot = context.root;
    // Clearing the root makes ResolveObjectPath refuse object references in a data asset, even if
    // the caller was in the middle of a prefab.
    context.root = nullptr;
    if (auto fields = document.find("fields"); fields != document.end()) {
        PointerScope s(context, "fields");
        ReadFields(*info, info->fromAsset(asset.get()), *fields, context);
    }
    context.root = outerRoot;
    if (context.Failed()) return nullptr;
    return asset;
}

// Works like ReadPrefabText: parse, read, then overwrite errors with whatever this read collected.
std::shared_ptr<DataAsset> ReadDataAssetText(std::string_view text, const std::string& displayName,
                                             std::vector<LoadError>& errors) {
    ReadContext context;
    context.file = displayName;
    Json document;
    std::shared_ptr<DataAsset> asset;
    if (ParseJson(text, document, context)) asset = ReadDataAsset(document, context);
    errors = std::move(context.errors);
    return asset;
}

Json WriteDataAsset(const DataAsset& asset) {
    const TypeInfo* info = TypeRegistry::Find(typeid(asset));
    // An unregistered type has no field list to write, so the result is JSON null and not a
    // document.
    if (!info) return nullptr;
    // No root is set here, as there is no tree that object paths could start from.
    WriteContext context;
    return Json{{"kind", "data"},
                {"type", info->name},
                {"fields", WriteFields(*info, info->fromAsset(const_cast<DataAsset*>(&asset)), context)}};
}

} // namespace engine
