// Reloading saved files into the asset cache: a good save replaces the cached asset and the
// templates built on it, a broken save keeps the old version and names the file and the place.
#include "TestTypes.h"

#include "engine/core/LogCapture.h"
#include "engine/data/HotReload.h"
#include "engine/data/Prefab.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace engine::test {
namespace {

// Inner's "Everything" fields; count is overridden by neither Middle nor Outer.
std::string InnerText(const std::string& count) {
    // The count text is pasted in as raw JSON, so the caller also picks its type: 7 gives a
    // number, while "many" with its quotes gives a string that the count field rejects.
    return R"({"kind": "prefab", "root": {"name": "Inner", "components": [{"type": "Everything", "fields": {"speed": 1, "count": )" +
           count +
           R"(, "label": "inner", "target": "Tip"}}], "children": [{"name": "Tip", "components": [{"type": "Receiver"}]}]}})";
}

// Gives each test its own copy of the fixtures on disk, an empty asset cache and a started
// reloader. A test saves a file, polls once, then loads the asset again to see which version the
// cache hands out.
class HotReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        char pattern[] = "/tmp/hotreload-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        // The tests overwrite asset files, so they work on a copy and leave the shared fixtures as
        // they were.
        fs::copy(FixturesDir(), base / "assets", fs::copy_options::recursive);
        // The assets folder is set before Start, which is given no folder of its own. The cache is
        // emptied in between, so that the first load in a test reads the copy and not an asset
        // left from an earlier test.
        Paths::SetAssetsDir((base / "assets").string());
        Resources::UnloadAll();
        std::string error;
        ASSERT_TRUE(reload.Start(error)) << error;
    }
    void TearDown() override {
        Resources::UnloadAll();
        Paths::SetAssetsDir("");
        fs::remove_all(base);
    }
    void Save(const std::string& relative, const std::string& text) {
        std::ofstream(base / "assets" / relative) << text;
    }
    // Reads count from the prefab's root, or from the child at path when one is given. A missing
    // prefab, child or component gives -1, so a failed load shows up as a wrong number instead of
    // a null dereference.
    static int InnerCount(const std::shared_ptr<Prefab>& prefab, const char* path = nullptr) {
        if (!prefab || !prefab->Root()) return -1;
        Transform* at = path ? prefab->Root()->transform()->Find(path) : prefab->Root()->transform();
        auto* everything = at ? at->gameObject()->GetComponent<Everything>() : nullptr;
        return everything ? everything->count : -1;
    }

    Scene scene;
    fs::path base;
    HotReload reload;
};

TEST_F(HotReloadTest, ASaveThatLoads_ReplacesTheCachedPrefab) {
    ASSERT_EQ(InnerCount(Resources::Load<Prefab>("Prefabs/Inner")), 1);
    // Loading only reads the file, so nothing is reported. The empty poll also shows that the
    // outcome below comes from the save alone.
    EXPECT_TRUE(reload.Poll().empty());

    Save("Prefabs/Inner.json", InnerText("7"));
    const auto& outcomes = reload.Poll();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].loaded);
    EXPECT_TRUE(outcomes[0].prefabReplaced);
    EXPECT_EQ(outcomes[0].reloaded, 1);
    EXPECT_EQ(outcomes[0].displayName, "assets/Prefabs/Inner.json");
    EXPECT_EQ(InnerCount(Resources::Load<Prefab>("Prefabs/Inner")), 7);
}

TEST_F(HotReloadTest, ABrokenSave_KeepsTheOldVersion_UntilTheFileLoadsAgain) {
    ASSERT_EQ(InnerCount(Resources::Load<Prefab>("Prefabs/Inner")), 1);
    LogCapture log;
    // The text is valid JSON but has a string where count needs a number, so the failure comes
    // from reading the field, not from parsing.
    Save("Prefabs/Inner.json", InnerText("\"many\""));
    auto outcomes = reload.Poll();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].loaded);
    ASSERT_FALSE(outcomes[0].errors.empty());
    // The message joins the file's display name with the path of the bad value inside the JSON:
    // the first component of the root, field count.
    EXPECT_NE(outcomes[0].errors[0].find("assets/Prefabs/Inner.json: /root/components/0/fields/count"),
              std::string::npos)
        << outcomes[0].errors[0];
    // Nobody holds the old prefab but the cache, and it survives the sweep a level load makes.
    Resources::UnloadUnusedAssets();
    EXPECT_EQ(InnerCount(Resources::Load<Prefab>("Prefabs/Inner")), 1);

    // The earlier failure must not block the file: the next good save replaces the kept version,
    // and its outcome carries no old errors.
    Save("Prefabs/Inner.json", InnerText("9"));
    outcomes = reload.Poll();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].loaded);
    EXPECT_TRUE(outcomes[0].errors.empty());
    EXPECT_EQ(InnerCount(Resources::Load<Prefab>("Prefabs/Inner")), 9);
}

TEST_F(HotReloadTest, ANestedPrefabSaved_TemplatesInstancingItAreReadAgain) {
    auto outer = Resources::Load<Prefab>("Prefabs/Outer");
    // Core is the object inside Outer that comes from Inner, so its count shows which version of
    // Inner the outer template was built from.
    ASSERT_EQ(InnerCount(outer, "Core"), 1);
    Save("Prefabs/Inner.json", InnerText("4"));
    // Only the saved file gets an outcome; the templates that depend on it are not listed
    // separately.
    ASSERT_EQ(reload.Poll().size(), 1u);
    // A template someone holds stays as it is; the next load reads the file again.
    EXPECT_EQ(InnerCount(outer, "Core"), 1);
    EXPECT_EQ(InnerCount(Resources::Load<Prefab>("Prefabs/Outer"), "Core"), 4);
}

TEST_F(HotReloadTest, FilesNotLoadedYet_AreCheckedAsWhatTheySayTheyAre) {
    struct Case {
        const char* name;
        std::string text;
        bool loads;
        const char* error;
    };
    // Every text is saved to the same path, so the differing results come from the content. The
    // last one is no prefab and still passes, although it lies in the Prefabs folder.
    const Case cases[] = {
        {"a good prefab", InnerText("2"), true, ""},
        {"a prefab with a bad field", InnerText("\"x\""), false,
         "Inner.json: /root/components/0/fields/count"},
        {"not JSON", "{\"kind\": \"prefab\", ", false, "Inner.json"},
        {"a settings file", R"({"layers": []})", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the cache emptied there is no asset to replace, so the save is only checked. That
        // is why reloaded is expected to be 0 even for the texts that load.
        Resources::UnloadAll();
        Save("Prefabs/Inner.json", c.text);
        const auto& outcomes = reload.Poll();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].loaded, c.loads);
        EXPECT_EQ(outcomes[0].reloaded, 0);
        // The error text is compared only for cases that must fail; the others leave it blank.
        if (!c.loads) {
            ASSERT_FALSE(outcomes[0].errors.empty());
            EXPECT_NE(outcomes[0].errors[0].find(c.error), std::string::npos) << outcomes[0].errors[0];
        }
    }
}

TEST_F(HotReloadTest, AssetsThatCopyTheNewDataInPlace_StayTheSameObject) {
    auto catalogue = Resources::Load<DataAsset>("Data/Catalogue");
    ASSERT_TRUE(catalogue);
    int applied = 0;
    // The hook gets the cached asset and a separate, freshly read one. Returning true reports that
    // the cached object has taken over the data, so it stays in the cache. This hook copies
    // nothing and only counts its calls.
    reload.applyInPlace = [&](Asset& cached, const Asset& fresh) {
        EXPECT_EQ(&cached, catalogue.get());
        EXPECT_NE(&fresh, catalogue.get());
        ++applied;
        return true;
    };
    std::ifstream in(base / "assets/Data/Catalogue.json");
    // The whole text is read before Save opens the same file and truncates it. The content goes
    // back unchanged, which shows that a save counts as a change even when the data is the same.
    std::string text(std::istreambuf_iterator<char>(in), {});
    Save("Data/Catalogue.json", text);
    const auto& outcomes = reload.Poll();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].loaded);
    EXPECT_EQ(applied, 1);
    // This compares pointers, not contents: those who already hold the catalogue keep the very
    // object the cache returns.
    EXPECT_EQ(Resources::Load<DataAsset>("Data/Catalogue"), catalogue);
}

} // namespace
} // namespace engine::test
