// Every example in docs/ is a document our own loaders accept, so the format description cannot
// drift from the code that reads it.
#include "GameSetup.h"

#include "engine/app/Recording.h"
#include "engine/core/Layers.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/data/Prefab.h"
#include "engine/render/RenderTypes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Example {
    std::string where; // "docs/file.md:line"
    std::string language;
    std::string text;
};

// The fenced code blocks of every Markdown file under docs/.
std::vector<Example> DocExamples() {
    std::vector<Example> examples;
    // Looks at the files directly in docs/ and does not descend into subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(CHAINSLASH_SOURCE_DIR "/docs")) {
        if (entry.path().extension() != ".md") continue;
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        // Points into `examples`, which may move its elements when it grows. That is harmless
        // because a block is added only while `open` is null, and the pointer is taken afresh
        // right after. It starts as null for each file, so an unclosed block cannot run on into
        // the next one.
        Example* open = nullptr;
        while (std::getline(in, line)) {
            ++number;
            // True only when the line begins with the fence, so an indented fence counts as
            // ordinary text. While a block is open such a line closes it, whatever follows the
            // backticks.
            if (line.rfind("```", 0) == 0) {
                if (open) {
                    open = nullptr;
                } else {
                    examples.push_back(
                        {"docs/" + entry.path().filename().string() + ":" + std::to_string(number),
                         line.substr(3), ""});
                    open = &examples.back();
                }
            } else if (open) {
                // getline drops the line end, which Documents needs to tell one document per line
                // apart.
                open->text += line + "\n";
            }
        }
    }
    return examples;
}

// A block holds one document, or one document per line.
std::vector<nlohmann::json> Documents(const std::string& text) {
    // With exceptions turned off, a failed parse returns a discarded value. Two objects on two
    // lines fail as a whole, because text follows the first, and are then read line by line.
    nlohmann::json whole = nlohmann::json::parse(text, nullptr, false);
    if (!whole.is_discarded()) return {whole};
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        // A line that is not JSON stays in the list as a discarded value, so the test can report
        // it instead of passing over it.
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
}

std::string Errors(const std::vector<engine::LoadError>& errors) {
    std::string out;
    for (const auto& e : errors) out += e.Text() + "\n";
    return out;
}

class DocsExamples : public ::testing::Test {
protected:
    // Runs once for the suite. The assets folder and the layers are shared by the whole process,
    // so TearDownTestSuite puts both back for the suites that follow.
    static void SetUpTestSuite() {
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        PrepareGame();
    }
    static void TearDownTestSuite() {
        engine::Layers::ResetToDefaults();
        engine::Paths::SetAssetsDir("");
    }
    engine::Scene scene{"Docs"};
};

TEST_F(DocsExamples, EveryJsonAndRecordingExampleLoads) {
    int checked = 0;
    for (const Example& example : DocExamples()) {
        SCOPED_TRACE(example.where);
        if (example.language == "json") {
            for (const nlohmann::json& document : Documents(example.text)) {
                ASSERT_FALSE(document.is_discarded()) << "not JSON:\n" << example.text;
                // Has to come before the read of "kind" below, which needs an object with that
                // key. A failed ASSERT ends the whole test, while a document that merely fails to
                // load is reported and the loop goes on.
                ASSERT_TRUE(document.is_object() && document.contains("kind"))
                    << "an example is a whole document with a \"kind\":\n"
                    << example.text;
                const std::string kind = document["kind"].get<std::string>();
                std::vector<engine::LoadError> errors;
                // Stays false for an unknown kind, so such a document also fails the check after
                // the chain.
                bool loaded = false;
                if (kind == "prefab") {
                    loaded =
                        engine::ReadPrefabText(document.dump(), example.where, errors, &scene) != nullptr;
                } else if (kind == "data") {
                    loaded = engine::ReadDataAssetText(document.dump(), example.where, errors) != nullptr;
                } else if (kind == "material") {
                    loaded = engine::ReadMaterial(document, example.where, errors) != nullptr;
                } else if (kind == "mesh") {
                    loaded = engine::ReadMesh(document, example.where, errors) != nullptr;
                } else {
                    ADD_FAILURE() << "no loader for kind " << kind;
                }
                EXPECT_TRUE(loaded) << Errors(errors);
                ++checked;
            }
        } else if (example.text.rfind(engine::Recording::MAGIC, 0) == 0) {
            // Recordings are known by their opening text, whatever language the fence names.
            // Blocks that are neither JSON nor a recording are passed over and not counted.
            std::string error;
            EXPECT_TRUE(engine::Recording::Parse(example.text, example.where, error).has_value()) << error;
            ++checked;
        }
    }
    // Guards the block scanner itself: the data-format page alone has more than this.
    EXPECT_GE(checked, 8);
}

} // namespace
