// Feeds arbitrary bytes to the prefab and data asset readers: they must report errors, never crash
// or leak, and leave nothing behind when they refuse a file.
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/data/DataTypes.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace engine;

enum class Kind { Small, Large };

struct Link {
    float weight = 0;
    Handle<GameObject> to;
    static void Reflect(TypeBuilder<Link>& t) { t.Field("weight", &Link::weight).Field("to", &Link::to); }
};

struct Probe : Component {
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string label;
    Kind kind = Kind::Small;
    Vector3 offset{0, 0, 0};
    Quaternion rotation = Quat::Identity;
    Color tint;
    AnimationCurve curve;
    std::vector<Link> links;
    Handle<Probe> other;
    std::shared_ptr<TextAsset> note;
    Event<int> onHit;
    void Hit(int) {}
    void Reset() {}
    static void Reflect(TypeBuilder<Probe>& t) {
        t.Field("flag", &Probe::flag)
            .Field("count", &Probe::count)
            .Field("speed", &Probe::speed)
            .Field("label", &Probe::label)
            .Field("kind", &Probe::kind)
            .Field("offset", &Probe::offset)
            .Field("rotation", &Probe::rotation)
            .Field("tint", &Probe::tint)
            .Field("curve", &Probe::curve)
            .Field("links", &Probe::links)
            .Field("other", &Probe::other)
            .Field("note", &Probe::note)
            .Field("onHit", &Probe::onHit)
            .Method("Hit", &Probe::Hit)
            .Method("Reset", &Probe::Reset);
    }
};

struct Table : DataAsset {
    std::vector<std::string> names;
    std::vector<Link> links;
    static void Reflect(TypeBuilder<Table>& t) {
        t.Field("names", &Table::names).Field("links", &Table::links);
    }
};

bool Setup() {
    Log::SetStderrLevel(LogType::Exception);
    // No assets: every asset reference fails, which the reader must report like any other error.
    Paths::SetAssetsDir("/nonexistent-fuzz-assets");
    RegisterDataTypes();
    RegisterEnum<Kind>("Kind", {{"Small", Kind::Small}, {"Large", Kind::Large}});
    RegisterType<Probe>("Probe");
    RegisterType<Table>("Table");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Scene& templates = Resources::TemplateScene();
    size_t before = templates.ObjectCount();
    std::vector<LoadError> errors;
    if (GameObject* root = ReadPrefabText(text, "fuzz.json", errors)) {
        // Writing back and reading again exercises the writer; it may legitimately fail (a float that
        // overflowed to infinity, a name holding '/').
        std::vector<LoadError> again;
        if (GameObject* copy = ReadPrefabText(WritePrefab(*root).dump(), "again.json", again))
            DestroyImmediate(copy);
        DestroyImmediate(root);
    }
    if (templates.ObjectCount() != before) std::abort();
    ReadDataAssetText(text, "fuzz.json", errors);
    return 0;
}
