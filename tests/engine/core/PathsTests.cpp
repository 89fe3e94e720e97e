// The user data and assets folders, and the crash-safe write every stored file goes through.
#include "engine/core/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace engine {
namespace {

// Reads in binary so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, the same as an empty file, so a comparison with non-empty text also proves the file is
// there.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates what was there. The stream is a temporary that closes at the end of the statement, so
// the bytes can be read back on the next line.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Owns one fresh folder under /tmp and removes it with its contents at the end of the test. The
// path stays empty when the folder could not be made, which is why tests assert on it before
// building paths from it. Copying is off because two owners would both delete the folder.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the unique suffix over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/paths-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made) path = made;
    }
    ~TempDir() {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path;
};

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Keeps the name pointer without copying the text, so the name must outlive the object;
    // callers pass literals. The old value is copied, because the pointer from getenv may stop
    // being valid once the variable is changed.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist before, which is different from
        // holding an empty string, so it is removed and not set to "".
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WriteFileAtomically, ReplacesTheWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string path = dir.path + "/save.json";
    // The old text is longer than the 9 new bytes, so overwriting in place without truncating
    // would leave a tail that the comparison below catches.
    WriteAll(path, "an older and much longer text than the new one");

    std::string error;
    // The length is passed because a string built from the literal alone would end at the NUL: 3 +
    // 1 + 5 = 9 bytes.
    ASSERT_TRUE(WriteFileAtomically(path, std::string("new\0bytes", 9), &error)) << error;

    EXPECT_EQ(ReadAll(path), std::string("new\0bytes", 9));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

struct FaultCase {
    const char* name;
    AtomicWriteFaults faults;
    const char* errorPart;
};

class WriteFileAtomicallyFault : public testing::TestWithParam<FaultCase> {
protected:
    // The faults are set through a static function and outlive the test object. Clearing them here
    // covers a test that returns early from a failed ASSERT as well.
    void TearDown() override { Paths::SetFaultsForTesting({}); }
};

TEST_P(WriteFileAtomicallyFault, FailsAndLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string path = dir.path + "/save.json";
    WriteAll(path, "old contents");

    Paths::SetFaultsForTesting(GetParam().faults);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "new contents that must not land", &error));

    // The message has to carry both the step that failed and the full path of the target.
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(ReadAll(path), "old contents");
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // The next write, without the fault, goes through.
    Paths::SetFaultsForTesting({});
    EXPECT_TRUE(WriteFileAtomically(path, "new contents", &error)) << error;
    EXPECT_EQ(ReadAll(path), "new contents");
}

// Each row turns on one flag, and the text expected in the error follows it: {false, true, false}
// must fail at the flush and say so.
INSTANTIATE_TEST_SUITE_P(EachStep, WriteFileAtomicallyFault,
                         testing::Values(FaultCase{"Write", {true, false, false}, "write"},
                                         FaultCase{"Fsync", {false, true, false}, "flush"},
                                         FaultCase{"Rename", {false, false, true}, "rename"}),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// The write does not create missing parent folders; it fails, and the error still names the file
// asked for.
TEST(WriteFileAtomically, MissingFolder_FailsNamingTheFile) {
    TempDir dir;
    std::string path = dir.path + "/no/such/folder/save.json";
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "x", &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(path));
}

struct EnvCase {
    const char* name;
    std::optional<std::string> xdgDataHome; // relative to the temp dir when it does not start with '/'
    bool xdgIsAbsolute;
    const char* expectedUnderTemp;
};

class PathsUserDataDirEnv : public testing::TestWithParam<EnvCase> {};

TEST_P(PathsUserDataDirEnv, FollowsXdgThenHomeAndCreatesTheFolder) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const EnvCase& c = GetParam();
    std::optional<std::string> xdg = c.xdgDataHome;
    // The flag decides whether the temp folder is put in front, not the text of the value.
    // "xdg/data" with the flag set becomes an absolute path, while "relative/data" is passed on as
    // it stands.
    if (xdg && c.xdgIsAbsolute) xdg = dir.path + "/" + *xdg;
    // HOME is redirected in every case, so the fallback lands inside the temp folder and not in
    // the real home of whoever runs the tests.
    ScopedEnv home("HOME", dir.path + "/home");
    // An empty optional unsets the variable and "" sets it to an empty value; both have to fall
    // back to HOME.
    ScopedEnv xdgEnv("XDG_DATA_HOME", xdg);
    // Clears any override, which would otherwise win over the environment.
    Paths::SetUserDataDir("");

    std::string expected = dir.path + "/" + c.expectedUnderTemp;
    EXPECT_EQ(Paths::UserDataDir(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Environment, PathsUserDataDirEnv,
    testing::Values(EnvCase{"XdgSet", "xdg/data", true, "xdg/data/ChainSlash/"},
                    EnvCase{"XdgUnset", std::nullopt, false, "home/.local/share/ChainSlash/"},
                    EnvCase{"XdgEmpty", "", false, "home/.local/share/ChainSlash/"},
                    // A relative value is invalid under the XDG rules and must be ignored.
                    EnvCase{"XdgRelative", "relative/data", false, "home/.local/share/ChainSlash/"}),
    [](const testing::TestParamInfo<EnvCase>& info) { return info.param.name; });

TEST(PathsUserDataDir, Override_WinsOverTheEnvironmentUntilCleared) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ScopedEnv xdg("XDG_DATA_HOME", dir.path + "/xdg");
    // The current directory belongs to the whole process, so it is saved and put back before the
    // checks. A path resolved only at first use would then come out under the previous directory
    // and fail.
    fs::path previous = fs::current_path();
    fs::current_path(dir.path);

    Paths::SetUserDataDir("given/nested/./data");
    fs::current_path(previous);
    // Taken from the current directory at the time of the flag, not of the first use.
    EXPECT_EQ(Paths::UserDataDir(), dir.path + "/given/nested/data/");
    EXPECT_TRUE(fs::is_directory(dir.path + "/given/nested/data"));

    Paths::SetUserDataDir("");
    EXPECT_EQ(Paths::UserDataDir(), dir.path + "/xdg/ChainSlash/");
}

TEST(PathsAssetsDir, FindFrom_TakesTheNearestAssetsFolderWalkingUp) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir.path + "/repo/assets/levels");
    fs::create_directories(dir.path + "/repo/build/apps/game");
    // This inner folder is nearer to tool than repo/assets is, so it must win there, while game
    // next to it has to climb to repo.
    fs::create_directories(dir.path + "/repo/build/apps/tool/assets");
    fs::create_directories(dir.path + "/lonely/bin");
    // A plain file with the right name must not be taken for the folder.
    WriteAll(dir.path + "/lonely/assets", "a file, not a folder");

    EXPECT_EQ(Paths::FindAssetsDirFrom(dir.path + "/repo/build/apps/game"), dir.path + "/repo/assets/");
    EXPECT_EQ(Paths::FindAssetsDirFrom(dir.path + "/repo/build/apps/tool/"),
              dir.path + "/repo/build/apps/tool/assets/");
    EXPECT_EQ(Paths::FindAssetsDirFrom(dir.path + "/repo"), dir.path + "/repo/assets/");
    // The climb from lonely/bin goes on through /tmp to the root, so a real assets folder there
    // would be a correct find. The empty result can be expected only when neither exists.
    if (!fs::exists("/assets") && !fs::exists("/tmp/assets")) {
        EXPECT_EQ(Paths::FindAssetsDirFrom(dir.path + "/lonely/bin"), "");
    }
}

TEST(PathsAssetsDir, Override_IsUsedAndAMissingFolderIsReported) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir.path + "/my-assets");

    EXPECT_TRUE(Paths::SetAssetsDir(dir.path + "/my-assets"));
    EXPECT_EQ(Paths::AssetsDir(), dir.path + "/my-assets/");

    // A missing folder makes the call return false, yet the override is still stored and returned
    // with its closing slash.
    EXPECT_FALSE(Paths::SetAssetsDir(dir.path + "/missing"));
    EXPECT_EQ(Paths::AssetsDir(), dir.path + "/missing/");

    // An empty string drops the override, so the search from the executable's folder applies again
    // and later tests do not inherit the missing path.
    Paths::SetAssetsDir("");
    EXPECT_EQ(Paths::AssetsDir(), Paths::FindAssetsDirFrom(Paths::ExecutableDir()));
}

} // namespace
} // namespace engine
