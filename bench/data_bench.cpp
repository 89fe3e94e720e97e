// Loading a level of 500 objects and 1,500 components: parsing and building it, and copying the
// cached template into the running scene again.
#include "engine/core/Scene.h"
#include "engine/data/DataTypes.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

// Compares two ways of putting the same level into a scene: reading its JSON text into a prefab
// and instantiating that, or instantiating a prefab read once beforehand. The component types name
// their fields in Reflect, and LevelText writes JSON with those same names, so the two must change
// together. Both benchmarks register the types before reading the text, and destroy each level
// with the timer paused so that only one exists at a time.
struct BenchBody : Component {
    float mass = 1;
    Vector3 velocity{0, 0, 0};
    Handle<GameObject> link;
    static void Reflect(TypeBuilder<BenchBody>& t) {
        t.Field("mass", &BenchBody::mass)
            .Field("velocity", &BenchBody::velocity)
            .Field("link", &BenchBody::link);
    }
};

// The level text gives the tint as a hex string and the tilt as three numbers, so loading these
// fields takes conversion as well as copying.
struct BenchLook : Component {
    std::string mesh;
    Color tint;
    Quaternion tilt = Quat::Identity;
    static void Reflect(TypeBuilder<BenchLook>& t) {
        t.Field("mesh", &BenchLook::mesh).Field("tint", &BenchLook::tint).Field("tilt", &BenchLook::tilt);
    }
};

struct BenchTarget : Component {
    int hitPoints = 3;
    std::vector<float> weights;
    Event<> onComplete;
    // Does nothing itself; it is registered by name because the onComplete entries in the level
    // text refer to it.
    void Count() {}
    static void Reflect(TypeBuilder<BenchTarget>& t) {
        t.Field("hitPoints", &BenchTarget::hitPoints)
            .Field("weights", &BenchTarget::weights)
            .Field("onComplete", &BenchTarget::onComplete)
            .Method("Count", &BenchTarget::Count);
    }
};

// Runs at the start of both benchmarks, and the library may call a benchmark function several
// times while it settles the iteration count, so registering the same types again must stay
// harmless.
void Register() {
    RegisterDataTypes();
    RegisterType<BenchBody>("BenchBody");
    RegisterType<BenchLook>("BenchLook");
    RegisterType<BenchTarget>("BenchTarget");
}

// Root plus 499 objects in groups of ten under the root, each with the three components.
std::string LevelText() {
    Json root{{"name", "Level"}};
    Json groups = Json::array();
    int made = 1;
    auto object = [&](int i) {
        // Position and rotation vary with the index: object 400 lies at (200, 0, 100), turned by
        // 400 % 360 = 40.
        Json o{{"name", "Prop" + std::to_string(i)},
               {"transform", {{"position", {i * 0.5, 0, i * 0.25}}, {"rotation", {0, i % 360, 0}}}}};
        o["components"] = Json::array(
            {Json{{"type", "BenchBody"}, {"fields", {{"mass", 2.5}, {"velocity", {0, 1, 0}}, {"link", ""}}}},
             Json{{"type", "BenchLook"},
                  {"fields", {{"mesh", "Meshes/Crate"}, {"tint", "#FF8000"}, {"tilt", {0, 45, 0}}}}},
             Json{
                 {"type", "BenchTarget"},
                 {"fields",
                  {{"hitPoints", 3},
                   {"weights", {0.1, 0.2, 0.3}},
                   {"onComplete", {{{"object", ""}, {"component", "BenchTarget"}, {"method", "Count"}}}}}}}});
        return o;
    };
    // The root takes only the components of object 0 and keeps its own name, which brings the
    // total to 500 objects with three components each.
    root["components"] = object(0)["components"];
    // The root counts as the first object. 49 full groups of ten bring the count to 491, and the
    // inner limit cuts the last group to nine.
    for (int g = 0; made < 500; ++g) {
        Json group = object(made++);
        Json children = Json::array();
        for (int k = 0; k < 9 && made < 500; ++k) children.push_back(object(made++));
        group["children"] = std::move(children);
        groups.push_back(std::move(group));
    }
    root["children"] = std::move(groups);
    return Json{{"kind", "prefab"}, {"root", root}}.dump();
}

void BM_FirstLoad(benchmark::State& state) {
    Register();
    Scene scene;
    const std::string text = LevelText();
    for (auto _ : state) {
        std::vector<LoadError> errors;
        GameObject* level = nullptr;
        {
            Prefab prefab(ReadPrefabText(text, "bench.json", errors));
            level = prefab.Instantiate();
            benchmark::DoNotOptimize(level);
            // Pausing inside the block leaves the prefab's destructor, which runs at the closing
            // brace, out of the measured time. The level is used after that, so it must not depend
            // on the prefab staying alive.
            state.PauseTiming();
        }
        if (!errors.empty() || !level) state.SkipWithError("the level did not load");
        // As a frame would: otherwise every destroyed component scans the growing list of pending Starts.
        scene.FlushStarts();
        DestroyImmediate(level);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond);

void BM_InstantiateCached(benchmark::State& state) {
    Register();
    Scene scene;
    std::vector<LoadError> errors;
    // Read once before the loop, so parsing is not part of the timed copy.
    Prefab prefab(ReadPrefabText(LevelText(), "bench.json", errors));
    if (!prefab.Root()) return state.SkipWithError("the level did not load");
    for (auto _ : state) {
        GameObject* level = prefab.Instantiate();
        benchmark::DoNotOptimize(level);
        state.PauseTiming();
        scene.FlushStarts();
        DestroyImmediate(level);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstantiateCached)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
