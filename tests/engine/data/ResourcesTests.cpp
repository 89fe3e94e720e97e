// Loading by path, the cache, unloading, refused paths and the validation run.
#include "TestTypes.h"

#include "engine/core/LogCapture.h"
#include "engine/data/Prefab.h"
#include "engine/data/Validation.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace engine::test {
namespace {

class ResourcesTest : public DataTest {};

// Asset handles are shared pointers, and comparing those compares addresses, so the equalities
// below prove that the cache returned the same object and not an equal copy.
TEST_F(ResourcesTest, TypedAssets_LoadByPathWithoutExtension_AndAreCached) {
    auto note = Resources::Load<TextAsset>("Data/Note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text, "a note\n");
    EXPECT_EQ(note->Path(), "Data/Note");
    EXPECT_EQ(Resources::Load<TextAsset>("Data/Note"), note);
    auto blob = Resources::Load<BytesAsset>("Data/Blob");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->bytes, (std::vector<uint8_t>{0, 1, 2, 255}));
    // A data asset is one object whichever type it is asked for by.
    auto catalogue = Resources::Load<Catalogue>("Data/Catalogue");
    EXPECT_EQ(Resources::Load<DataAsset>("Data/Catalogue"), catalogue);

    LogCapture log;
    // The file is there and already cached, but as a Catalogue. Asking for an unrelated data type
    // must give null and not a pointer of the wrong type. The two loads after it cover the other
    // ways to fail: no such file, and a file whose contents do not match the type.
    EXPECT_FALSE(Resources::Load<OtherData>("Data/Catalogue"));
    EXPECT_TRUE(log.Has(LogType::Error, "not a OtherData"));
    EXPECT_FALSE(Resources::Load<TextAsset>("Data/Missing"));
    EXPECT_TRUE(log.Has(LogType::Error, "Resources.Load(\"Data/Missing\") TextAsset: not found"));
    EXPECT_FALSE(Resources::Load<Catalogue>("Broken/BadCatalogue"));
    EXPECT_TRUE(log.Has(LogType::Error, "Broken/BadCatalogue.json: /fields/levels: expected an array"));
}

TEST_F(ResourcesTest, PathsLeavingTheAssetsFolder_AreRefused) {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/data-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path base = pattern;
    fs::create_directories(base / "assets/Inside");
    std::ofstream(base / "secret.txt") << "secret";
    std::ofstream(base / "assets/Inside/ok.txt") << "ok";
    // Out leads back to the parent of the assets folder, so "Out/secret" reaches secret.txt
    // without any ".." in its spelling.
    fs::create_directory_symlink(base, base / "assets/Out");
    fs::create_symlink(base / "secret.txt", base / "assets/leak.txt");
    fs::create_symlink(base / "assets/Inside/ok.txt", base / "assets/alias.txt");
    Paths::SetAssetsDir((base / "assets").string());

    struct Case {
        std::string path;
        const char* reason;
    };
    // The first three can be refused from the text of the path alone: "Inside/../../secret" goes
    // down one level and up two. The last two look harmless as text and are caught only by
    // following the links on disk.
    const Case refused[] = {
        {"../secret", "'..' would leave"},
        {"Inside/../../secret", "'..' would leave"},
        {(base / "secret").string(), "absolute paths are refused"},
        {"Out/secret", "leads outside the assets folder"},
        {"leak", "leads outside the assets folder"},
    };
    for (const Case& row : refused) {
        SCOPED_TRACE(row.path);
        LogCapture log;
        EXPECT_FALSE(Resources::Load<TextAsset>(row.path));
        EXPECT_TRUE(log.Has(LogType::Error, row.reason))
            << (log.messages.empty() ? "" : log.messages[0].text);
    }
    // A link that stays inside is fine.
    auto alias = Resources::Load<TextAsset>("alias");
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->text, "ok");
    // Drops what was cached from the temporary folder before the fixtures become the assets folder
    // again and the files are deleted.
    Resources::UnloadAll();
    Paths::SetAssetsDir(FixturesDir());
    fs::remove_all(base);
}

// Asks for an unload from inside a running frame and records when its routine gets to go on after
// the wait.
class Waiter : public Component {
public:
    std::shared_ptr<AsyncOperation> operation;
    bool done = false;
    void Start() override { StartRoutine(Wait()); }
    Routine Wait() {
        operation = Resources::UnloadUnusedAssets();
        co_yield WaitFor(operation);
        done = true;
    }
};

// Follows one unload through two frames. The first step starts the routine, which makes the
// request, and the unload completes before that step returns; the waiting routine resumes only in
// the second step.
TEST_F(ResourcesTest, UnloadUnusedAssets_FinishesAtTheEndOfTheFrame_KeepingAssetsInUse) {
    auto kept = Resources::Load<Prefab>("Prefabs/Outer");
    Resources::Load<TextAsset>("Data/Note");
    Resources::Load<Catalogue>("Data/Catalogue");
    // Outer, Middle and Inner plus the two above.
    EXPECT_EQ(Resources::CachedCount(), 5u);
    auto* waiter = GameObject::Create("waiter")->AddComponent<Waiter>();
    scene.Step(1 / 60.f);
    ASSERT_TRUE(waiter->operation);
    EXPECT_TRUE(waiter->operation->isDone());
    EXPECT_FALSE(waiter->done);
    // Only Outer is held by a pointer in this test. The results of the other two loads were
    // dropped at once, and Middle and Inner leave the cache although Outer was built from them:
    // five entries become one.
    EXPECT_EQ(Resources::CachedCount(), 1u);
    scene.Step(1 / 60.f);
    EXPECT_TRUE(waiter->done);
    // kept is still alive, so a fresh load would have a different address; equality shows that the
    // entry survived.
    EXPECT_EQ(Resources::Load<Prefab>("Prefabs/Outer"), kept);
    // Templates of unloaded prefabs are gone from the template scene.
    kept.reset();
    // Counted after the last pointer is gone but before the unload, so the drop checked below is
    // the work of the unload.
    size_t before = Resources::TemplateScene().ObjectCount();
    auto op = Resources::UnloadUnusedAssets();
    EXPECT_FALSE(op->isDone());
    scene.Step(1 / 60.f);
    EXPECT_TRUE(op->isDone());
    EXPECT_LT(Resources::TemplateScene().ObjectCount(), before);
    EXPECT_EQ(Resources::CachedCount(), 0u);
}

TEST_F(ResourcesTest, Validation_ReportsEveryBrokenFile) {
    ValidationReport report = ValidateAssets(FixturesDir());
    // Exact totals for the fixtures folder: adding or removing a prefab or data file there means
    // changing these numbers.
    EXPECT_EQ(report.prefabs, 7);
    EXPECT_EQ(report.dataAssets, 2);
    EXPECT_EQ(report.skipped, 1);
    auto has = [&](const std::string& part) {
        for (const std::string& e : report.errors)
            if (e.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(
        has("fixtures/Broken/BadSpeed.json: /root/children/0/components/0/fields/speed: expected a number"));
    EXPECT_TRUE(has("fixtures/Broken/BadCatalogue.json: /fields/levels"));
    EXPECT_TRUE(has("fixtures/Broken/StaleOverride.json: /root/overrides/0/path"));
    EXPECT_TRUE(has("refers to itself"));
    EXPECT_FALSE(has("Inner.json"));
    Paths::SetAssetsDir(FixturesDir());
}

} // namespace
} // namespace engine::test

namespace engine::test {
namespace {

// Uses the game's real assets folder, not the fixtures. The two crates differ in whether the lid
// is active, which shows that a setting for one nested crate does not reach the other.
TEST_F(ResourcesTest, SampleLevel_InTheGameAssets_LoadsWithItsNestedCrates) {
    Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
    auto level = Resources::Load<Prefab>("Tests/SampleLevel");
    ASSERT_TRUE(level);
    GameObject* copy = level->Instantiate();
    ASSERT_NE(copy, nullptr);
    Transform* lidA = copy->transform()->Find("CrateA/Lid");
    Transform* lidB = copy->transform()->Find("CrateB/Lid");
    ASSERT_TRUE(lidA && lidB);
    EXPECT_TRUE(lidA->gameObject()->ActiveInHierarchy());
    EXPECT_FALSE(lidB->gameObject()->ActiveSelf());
    EXPECT_EQ(copy->transform()->Find("CrateB")->LocalPosition(), Vector3(2, 0, 3));
    auto text = Resources::Load<TextAsset>("Tests/Sample");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "sample text asset\n");
}

} // namespace
} // namespace engine::test
