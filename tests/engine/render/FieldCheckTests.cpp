// Level and prefab data cannot give a camera, light, particle system or line a value that breaks
// drawing: the loader refuses it with the file and the JSON pointer.
#include "engine/core/Scene.h"
#include "engine/data/Prefab.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// Each row becomes a prefab with a single component, and the complete list of error texts is
// compared, so an extra error fails the test as much as a missing one.
TEST(RenderFieldCheck, BadValues_AreRefusedWithFileAndPointer) {
    // The reader finds component types by name, so all the types used in the rows are registered
    // before the first prefab is read.
    RegisterRenderTypes();
    ParticleSystem::RegisterTypes();
    LineRenderer::RegisterTypes();
    Scene scene;
    // The fields are a JSON object for the component. The error starts with the pointer below that
    // object; the file name and the path to the component are put in front when comparing.
    struct Row {
        const char* type;
        const char* fields;
        // Expected error, or "" when the file loads.
        const char* error;
    };
    // The rows sit at or past the limits: 179 degrees is still accepted, 0 is not. 1e39 is a valid
    // JSON number but exceeds the largest float, about 3.4e38, so it counts as not finite. A bad
    // array element is named by its index, so positions/1/1 is the y of the second point, while a
    // bad range in a vector reports the whole vector.
    const Row cases[] = {
        {"Camera", R"({"fieldOfView": 0})", "fieldOfView: must be above 0 and at most 179 degrees, got 0"},
        {"Camera", R"({"fieldOfView": 179, "nearClipPlane": 0.01})", ""},
        {"Camera", R"({"nearClipPlane": -0.3})", "nearClipPlane: must be positive, got -0.3"},
        {"Camera", R"({"sensorSize": [36, 0]})", "sensorSize: must be positive, got [36,0]"},
        {"Light", R"({"shadowStrength": 1.2})", "shadowStrength: must lie between 0 and 1, got 1.2"},
        {"Light", R"({"intensity": 1e39})", "intensity: expected a finite number"},
        {"ParticleSystem", R"({"shape": {"scale": [1, -1, 1]}})",
         "shape/scale: must not be negative, got [1,-1,1]"},
        {"ParticleSystem", R"({"shape": {"radius": -1}})", "shape/radius: must not be negative, got -1"},
        {"ParticleSystem", R"({"main": {"maxParticles": -1}})",
         "main/maxParticles: must not be negative, got -1"},
        {"ParticleSystem", R"({"emission": {"bursts": [{"probability": 2}]}})",
         "emission/bursts/0/probability: must lie between 0 and 1, got 2"},
        {"LineRenderer", R"({"startWidth": -0.1})", "startWidth: must not be negative, got -0.1"},
        {"LineRenderer", R"({"positions": [[0, 0, 0], [0, 1e39, 0]]})",
         "positions/1/1: expected a finite number"},
    };
    for (const Row& row : cases) {
        SCOPED_TRACE(std::string(row.type) + " " + row.fields);
        // The single component has index 0, which is why the expected pointer below can be fixed
        // to /root/components/0/fields/.
        const std::string text =
            std::string(R"({"kind": "prefab", "root": {"name": "R", "components": [{"type": ")") + row.type +
            R"(", "fields": )" + row.fields + "}]}}";
        // Fresh for each row, so errors of one row cannot show up in the next.
        std::vector<LoadError> errors;
        GameObject* root = ReadPrefabText(text, "Prefabs/R.json", errors, &scene);
        std::vector<std::string> texts;
        for (const LoadError& e : errors) texts.push_back(e.Text());
        if (*row.error == '\0') {
            EXPECT_NE(root, nullptr);
            EXPECT_EQ(texts, std::vector<std::string>{});
        } else {
            // One bad field refuses the whole prefab: the caller gets no root, not an object with
            // the field left out.
            EXPECT_EQ(root, nullptr);
            EXPECT_EQ(texts, std::vector<std::string>{
                                 std::string("Prefabs/R.json: /root/components/0/fields/") + row.error});
        }
    }
}

} // namespace
} // namespace engine
