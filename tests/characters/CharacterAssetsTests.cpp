/*
 * Checks the animation assets against the code and the human prefab by reading their JSON
 * directly. The prefab's child names become a set of bone paths, and the clip behind each
 * animation name may pose only bones in that set.
 */
#include "CharacterTestKit.h"

#include "engine/anim/AnimationClip.h"
#include "framework/ResourceList.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>

namespace {
// The path is relative to the assets folder and has no extension. A missing or malformed file
// makes the parse throw, which fails the test.
nlohmann::json ReadAsset(const std::string& path) {
    std::ifstream in(std::string(CHAINSLASH_SOURCE_DIR "/assets/") + path + ".json");
    return nlohmann::json::parse(in);
}

// Adds the path of each descendant, built as "Joints", then "Joints/Head". The root's own name is
// left out, since clip paths start below it.
void CollectPaths(const nlohmann::json& object, const std::string& path, std::set<std::string>& out) {
    for (const auto& child : object.value("children", nlohmann::json::array())) {
        const std::string childPath = (path.empty() ? "" : path + "/") + child.value("name", std::string());
        out.insert(childPath);
        CollectPaths(child, childPath, out);
    }
}
} // namespace

// Every name of the animation list has a clip, and every clip poses only bones the human has, so a
// renamed part or a missing file shows here rather than as a frozen character.
TEST_F(CharacterTest, AnimationList_EveryNameHasAClipThatPosesTheHuman) {
    Corvane::ResourceList list;
    const nlohmann::json listAsset = ReadAsset("Animations/Characters/AnimationsList");
    for (const auto& entry : listAsset["fields"]["list"])
        list.list.push_back({entry["Name"].get<std::string>(), entry["Path"].get<std::string>()});
    std::set<std::string> bones;
    CollectPaths(ReadAsset("Prefabs/Characters/Human")["root"], "", bones);
    // Guards against an empty or misread prefab before the clips are compared with it.
    ASSERT_TRUE(bones.count("Joints/Head"));

    // Walk serves as the last value, included in the loop; a name added after it would go
    // unchecked.
    for (int i = 0; i <= static_cast<int>(Corvane::AnimationsList::AnimationsWalk); ++i) {
        const std::string name(Corvane::NameOf(static_cast<Corvane::AnimationsList>(i)));
        SCOPED_TRACE(name);
        const std::string path = list.GetPath(name);
        ASSERT_FALSE(path.empty());
        auto clip = engine::AnimationClip::Load(path);
        ASSERT_NE(clip, nullptr);
        EXPECT_GT(clip->Length(), 0.0f);
        EXPECT_EQ(clip->Bones().size(), 11u);
        for (const engine::BoneCurves& bone : clip->Bones()) EXPECT_TRUE(bones.count(bone.path)) << bone.path;
    }
}
