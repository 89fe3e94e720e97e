// Every float-bearing field kind refuses values that read as infinity, with the file and pointer.
#include "TestTypes.h"

#include "engine/data/Prefab.h"

#include <string>
#include <vector>

namespace engine::test {
namespace {

class PropertyCheckTest : public DataTest {};

TEST_F(PropertyCheckTest, NonFiniteNumbers_AreRefusedInEveryFloatKind) {
    // 1e39 is valid JSON but past the range of a float (the parser itself refuses past a double).
    const std::pair<const char*, const char*> cases[] = {
        {R"("speed": 1e39)", "speed: expected a finite number"},
        {R"("speed": -1e39)", "speed: expected a finite number"},
        {R"("v2": [1e39, 0])", "v2/0: expected a finite number"},
        {R"("v4": [0, 0, 0, 1e39])", "v4/3: expected a finite number"},
        {R"("rotation": [0, 1e39, 0])", "rotation/1: expected a finite number"},
        {R"("tint": [1, 1e39, 1])", "tint/1: expected a finite number"},
        {R"("curve": [[0, 0], [1e39, 1]])", "curve/1: a key's time and value must be finite numbers"},
    };
    for (const auto& [field, error] : cases) {
        SCOPED_TRACE(field);
        const std::string text = std::string(R"({"kind": "prefab", "root": {"name": "R",
            "components": [{"type": "Everything", "fields": {)") +
                                 field + "}}]}}";
        std::vector<LoadError> errors;
        EXPECT_EQ(ReadPrefabText(text, "p.json", errors, &scene), nullptr);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].Text(), std::string("p.json: /root/components/0/fields/") + error);
    }
}

} // namespace
} // namespace engine::test
