// Stored settings: typed values surviving a reload, failed saves keeping the old file, corrupt files
// being kept aside.
#include "engine/core/Settings.h"

#include "engine/core/LogCapture.h"
#include "engine/core/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace engine {
namespace {

// A missing file reads as an empty string, which the test with two writers relies on before the
// first write lands.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes directly, not through the atomic path, to plant broken or hand-made files.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test its own data folder and an unloaded store. Settings is static and reads its file
// at the first access after a Reset, so the folder has to be set before that access. TearDown
// clears the faults, the values and the folder override, so nothing static reaches the next test,
// and then deletes the folder.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/settings-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir = made;
        Paths::SetUserDataDir(dir);
        Settings::Reset();
    }
    void TearDown() override {
        Paths::SetFaultsForTesting({});
        Settings::Reset();
        Paths::SetUserDataDir("");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string File() const { return dir + "/settings.json"; }

    std::vector<std::string> Backups() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            // rfind with position 0 can match only at the start, so this is a prefix test.
            if (name.rfind("settings.json.corrupt-", 0) == 0) names.push_back(entry.path().string());
        }
        return names;
    }

    std::vector<std::string> FilesInDir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
        // Directory iteration has no fixed order; sorting makes the list comparable with an
        // expected one.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;
};

using Stored = std::variant<int, float, std::string>;

struct Entry {
    std::string key;
    Stored value;
};

void Store(const Entry& e) {
    if (const int* i = std::get_if<int>(&e.value))
        Settings::SetInt(e.key, *i);
    else if (const float* f = std::get_if<float>(&e.value))
        Settings::SetFloat(e.key, *f);
    else
        Settings::SetString(e.key, std::get<std::string>(e.value));
}

// Checks the value reads back with its own type, and as the default with the other two.
void ExpectStored(const Entry& e) {
    SCOPED_TRACE("key \"" + e.key + "\"");
    EXPECT_TRUE(Settings::HasKey(e.key));
    if (const int* i = std::get_if<int>(&e.value)) {
        // The defaults -7, -7.5 and "none" are not among the stored values, so getting one back
        // proves that the read found nothing of that type.
        EXPECT_EQ(Settings::GetInt(e.key, -7), *i);
        EXPECT_EQ(Settings::GetFloat(e.key, -7.5f), -7.5f);
        EXPECT_EQ(Settings::GetString(e.key, "none"), "none");
    } else if (const float* f = std::get_if<float>(&e.value)) {
        float read = Settings::GetFloat(e.key, -7.5f);
        // NaN does not compare equal even to itself, so it needs its own check.
        if (std::isnan(*f))
            EXPECT_TRUE(std::isnan(read));
        else
            EXPECT_EQ(read, *f);
        // -0.0f == 0.0f holds, so only the sign bit shows whether negative zero survived.
        EXPECT_EQ(std::signbit(read), std::signbit(*f));
        EXPECT_EQ(Settings::GetInt(e.key, -7), -7);
        EXPECT_EQ(Settings::GetString(e.key, "none"), "none");
    } else {
        EXPECT_EQ(Settings::GetString(e.key, "none"), std::get<std::string>(e.value));
        EXPECT_EQ(Settings::GetInt(e.key, -7), -7);
        EXPECT_EQ(Settings::GetFloat(e.key, -7.5f), -7.5f);
    }
}

// Values that a text format easily loses: both int limits, a whole float, the smallest denormal,
// the non-finite floats, an embedded NUL, JSON inside a string, and an empty key. The NUL string
// passes its length, 3, because the literal alone would stop after the first letter.
const std::vector<Entry>& RoundTripValues() {
    static const std::vector<Entry> values = {
        {"LevelIndex", 12},
        {"int.zero", 0},
        {"int.negative", -1},
        {"int.max", std::numeric_limits<int>::max()},
        {"int.min", std::numeric_limits<int>::min()},
        {"float.half", 0.5f},
        {"float.whole", 1.0f}, // must stay a float, not come back as an int
        {"float.inexact", 0.1f},
        {"float.negativeZero", -0.0f},
        {"float.max", std::numeric_limits<float>::max()},
        {"float.tiny", std::numeric_limits<float>::denorm_min()},
        {"float.nan", std::numeric_limits<float>::quiet_NaN()},
        {"float.inf", std::numeric_limits<float>::infinity()},
        {"float.minusInf", -std::numeric_limits<float>::infinity()},
        {"string.empty", std::string()},
        {"string.japanese", std::string("ステージクリア")},
        {"string.escapes", std::string("quote \" backslash \\ newline \n tab \t")},
        {"string.nul", std::string("a\0b", 3)},
        {"Pelkin.HyperCasual.SystemService.SaveData", std::string(R"({"playCount":3,"review":true})")},
        {"", 5},
        {"キー", std::string("value under a Japanese key")},
    };
    return values;
}

TEST_F(SettingsTest, EveryType_RoundTripsAcrossAReload) {
    for (const Entry& e : RoundTripValues()) Store(e);
    ASSERT_TRUE(Settings::Save());

    // Drops the values in memory, so the checks below can be met only from the file. The log
    // capture starts before the first read because that read does the loading.
    Settings::Reset();
    LogCapture log;
    for (const Entry& e : RoundTripValues()) ExpectStored(e);
    EXPECT_EQ(log.Errors(), 0);
    EXPECT_TRUE(Backups().empty());
}

TEST_F(SettingsTest, OnlySaveWritesTheFile_UnsavedChangesAreDroppedOnReload) {
    Settings::SetInt("kept", 1);
    // Setting a value changes memory only; no file exists until Save.
    EXPECT_FALSE(fs::exists(File()));
    ASSERT_TRUE(Settings::Save());
    Settings::SetInt("kept", 2);
    Settings::SetString("unsaved", "x");

    Settings::Reset();
    EXPECT_EQ(Settings::GetInt("kept"), 1);
    EXPECT_FALSE(Settings::HasKey("unsaved"));

    Settings::SetInt("kept", 3);
    // Load reads the file again without a Reset and throws away the unsaved 3, going back to the
    // saved 1.
    Settings::Load();
    EXPECT_EQ(Settings::GetInt("kept"), 1);
}

TEST_F(SettingsTest, SaveBeforeAnyAccess_KeepsTheStoredValues) {
    Settings::SetString("name", "stored");
    ASSERT_TRUE(Settings::Save());
    Settings::Reset();

    // Nothing has been read since the Reset, so Save must load the file first; writing the store
    // as it stands would replace the stored name with nothing.
    ASSERT_TRUE(Settings::Save());
    Settings::Reset();
    EXPECT_EQ(Settings::GetString("name"), "stored");
}

TEST_F(SettingsTest, HasKeyAndDelete_AffectOneKeyOrAllAndPersist) {
    EXPECT_FALSE(Settings::HasKey("a"));
    Settings::SetInt("a", 1);
    Settings::SetFloat("b", 2.0f);
    Settings::SetString("c", "3");
    EXPECT_TRUE(Settings::HasKey("a"));

    Settings::DeleteKey("a");
    // Deleting a key that was never set does nothing.
    Settings::DeleteKey("never set");
    EXPECT_FALSE(Settings::HasKey("a"));
    EXPECT_EQ(Settings::GetInt("a", 9), 9);
    EXPECT_TRUE(Settings::HasKey("b"));
    ASSERT_TRUE(Settings::Save());

    Settings::Reset();
    EXPECT_FALSE(Settings::HasKey("a"));
    EXPECT_EQ(Settings::GetFloat("b"), 2.0f);
    EXPECT_EQ(Settings::GetString("c"), "3");

    // Clears the values in memory; the Save below is what empties the file.
    Settings::DeleteAll();
    EXPECT_FALSE(Settings::HasKey("b"));
    EXPECT_FALSE(Settings::HasKey("c"));
    ASSERT_TRUE(Settings::Save());
    Settings::Reset();
    EXPECT_FALSE(Settings::HasKey("b"));
    EXPECT_FALSE(Settings::HasKey("c"));
}

TEST_F(SettingsTest, SettingAnotherType_ReplacesTheValue) {
    // A key has one value whatever its type, so each step must remove the one before. After 3 is
    // replaced by 2.5, GetInt has to return its default. A leftover would also break the reload,
    // since a file with one key in two sections is rejected as corrupt.
    const std::vector<Entry> steps = {
        {"k", 3}, {"k", 2.5f}, {"k", std::string("text")}, {"k", 4}, {"k", 1.0f}};
    for (const Entry& step : steps) {
        Store(step);
        ExpectStored(step);
    }
    ASSERT_TRUE(Settings::Save());
    Settings::Reset();
    ExpectStored(steps.back());
}

struct SaveFaultCase {
    const char* name;
    AtomicWriteFaults faults;
};

// Runs the failed save once per step of the atomic write, with the settings fixture for the folder
// and the reset.
class SettingsSaveFault : public SettingsTest, public testing::WithParamInterface<SaveFaultCase> {};

TEST_P(SettingsSaveFault, FailedSave_ReturnsFalseAndKeepsThePreviousFile) {
    Settings::SetInt("LevelIndex", 4);
    Settings::SetFloat("volume", 0.25f);
    Settings::SetString("save", "first");
    ASSERT_TRUE(Settings::Save());
    const std::string before = ReadAll(File());

    Settings::SetInt("LevelIndex", 5);
    Settings::SetFloat("volume", 0.75f);
    Settings::SetString("save", "second, a longer record than the first one");
    // A delete is pending along with the changed values, so the old volume coming back below shows
    // that the file was not touched by either kind of change.
    Settings::DeleteKey("volume");
    Paths::SetFaultsForTesting(GetParam().faults);
    LogCapture log;
    // The count is static and each case leaves it at 1, so this also shows that it is back at zero
    // when the next case starts.
    EXPECT_EQ(Settings::FailedSaves(), 0);
    EXPECT_FALSE(Settings::Save());
    EXPECT_TRUE(log.Has(LogType::Error, File())) << "the failure names the file";
    EXPECT_EQ(Settings::FailedSaves(), 1) << "the run can tell the player progress was lost";
    Paths::SetFaultsForTesting({});

    EXPECT_EQ(ReadAll(File()), before);
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"settings.json"}) << "no temporary file is left";
    Settings::Reset();
    // The values from before the failed save are read again from the old file; the unsaved ones
    // are gone with the Reset.
    EXPECT_EQ(Settings::GetInt("LevelIndex"), 4);
    EXPECT_EQ(Settings::GetFloat("volume"), 0.25f);
    EXPECT_EQ(Settings::GetString("save"), "first");
    EXPECT_TRUE(Backups().empty());
}

// The flags stand for write, flush and rename in that order, one set per case.
INSTANTIATE_TEST_SUITE_P(EachStep, SettingsSaveFault,
                         testing::Values(SaveFaultCase{"Write", {true, false, false}},
                                         SaveFaultCase{"Fsync", {false, true, false}},
                                         SaveFaultCase{"Rename", {false, false, true}}),
                         [](const testing::TestParamInfo<SaveFaultCase>& info) { return info.param.name; });

struct CorruptCase {
    const char* name;
    std::string bytes;
    // Part of the logged reason, so the log says what was wrong.
    const char* problemPart;
};

// Each case plants one kind of broken file before the store is first used, then follows it through
// the load, the move and a new save.
class SettingsCorruptFile : public SettingsTest, public testing::WithParamInterface<CorruptCase> {};

TEST_P(SettingsCorruptFile, IsMovedAsideWithItsBytes_LoggedAndTheStoreStartsEmpty) {
    const CorruptCase& c = GetParam();
    WriteAll(File(), c.bytes);

    LogCapture log;
    // This first access does the loading, and with it the move and the log entry, so the capture
    // has to exist already. The reads after it must not report again: exactly one error is
    // expected.
    EXPECT_FALSE(Settings::HasKey("a"));
    EXPECT_EQ(Settings::GetInt("a", 11), 11);
    EXPECT_EQ(Settings::GetString("b", "none"), "none");

    EXPECT_FALSE(fs::exists(File()));
    std::vector<std::string> backups = Backups();
    ASSERT_EQ(backups.size(), 1u);
    // The name ends in a date of 8 digits and a time of 6, with no counter, since no other backup
    // holds that name.
    EXPECT_TRUE(std::regex_match(backups[0], std::regex(".*/settings\\.json\\.corrupt-[0-9]{8}-[0-9]{6}")))
        << backups[0];
    EXPECT_EQ(ReadAll(backups[0]), c.bytes);
    ASSERT_EQ(log.Count(LogType::Error), 1);
    EXPECT_TRUE(log.Has(LogType::Error, File()));
    EXPECT_TRUE(log.Has(LogType::Error, backups[0]));
    EXPECT_TRUE(log.Has(LogType::Error, c.problemPart)) << log.messages[0].text;

    // The fresh store saves and loads cleanly, and the backup stays.
    Settings::SetInt("a", 1);
    ASSERT_TRUE(Settings::Save());
    Settings::Reset();
    EXPECT_EQ(Settings::GetInt("a"), 1);
    // Still the one error from the first load: reading the newly saved file added none.
    EXPECT_EQ(log.Count(LogType::Error), 1);
    EXPECT_EQ(ReadAll(backups[0]), c.bytes);
}

// The number cases sit just past what the type can hold. 4294967296 is 2^32 and would become 0 if
// cut to 32 bits, -2147483649 is one below the smallest int, and 1e300 is beyond the largest
// float. The binary case passes its length, 10, because its first byte is a NUL.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsCorruptFile,
    testing::Values(CorruptCase{"Truncated", R"({"int": {"a": 1)", "not valid JSON"},
                    CorruptCase{"Empty", "", "not valid JSON"},
                    CorruptCase{"Binary", std::string("\x00\xff\x13garbage", 10), "not valid JSON"},
                    CorruptCase{"TopLevelArray", "[1, 2]", "expected an object"},
                    CorruptCase{"UnknownSection", R"({"bool": {"a": true}})", "unknown section \"bool\""},
                    CorruptCase{"SectionNotObject", R"({"int": [1, 2]})", "section \"int\""},
                    CorruptCase{"StringInIntSection", R"({"int": {"a": "3"}})", "key \"a\""},
                    CorruptCase{"FractionInIntSection", R"({"int": {"a": 1.5}})", "key \"a\""},
                    CorruptCase{"IntOutOfRange", R"({"int": {"a": 4294967296}})", "key \"a\""},
                    CorruptCase{"NegativeIntOutOfRange", R"({"int": {"a": -2147483649}})", "key \"a\""},
                    CorruptCase{"FloatOutOfRange", R"({"float": {"a": 1e300}})", "key \"a\""},
                    CorruptCase{"NullFloat", R"({"float": {"a": null}})", "key \"a\""},
                    CorruptCase{"NumberInStringSection", R"({"string": {"b": 3}})", "key \"b\""},
                    CorruptCase{"KeyInTwoSections", R"({"int": {"a": 1}, "string": {"a": "1"}})",
                                "two sections"}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

TEST_F(SettingsTest, CorruptFile_BackupNameTaken_AddsACounterAndKeepsTheEarlierBackup) {
    // Take the names for this second and the next two, so the load certainly meets one of them.
    std::vector<std::string> taken;
    std::time_t now = std::time(nullptr);
    for (int offset = 0; offset < 3; ++offset) {
        std::time_t when = now + offset;
        std::tm local{};
        // Backup names carry local time, so the names to block are built with the same clock and
        // format.
        localtime_r(&when, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        taken.push_back(File() + ".corrupt-" + stamp);
        WriteAll(taken.back(), "earlier backup " + std::to_string(offset));
    }
    WriteAll(File(), "{broken");

    // Loads the broken file, whose plain backup name is already taken for the current second.
    EXPECT_FALSE(Settings::HasKey("a"));

    for (size_t i = 0; i < taken.size(); ++i)
        EXPECT_EQ(ReadAll(taken[i]), "earlier backup " + std::to_string(i));
    std::vector<std::string> backups = Backups();
    // The three planted backups plus the new one, so 4 in all.
    ASSERT_EQ(backups.size(), taken.size() + 1);
    int newBackups = 0;
    for (const std::string& b : backups) {
        if (ReadAll(b) != "{broken") continue;
        ++newBackups;
        // The plain name was taken, so the first counter, -1, is added after the time.
        EXPECT_TRUE(std::regex_match(b, std::regex(".*corrupt-[0-9]{8}-[0-9]{6}-1"))) << b;
    }
    EXPECT_EQ(newBackups, 1);
}

TEST_F(SettingsTest, HandWrittenFile_Loads) {
    // A whole number is accepted in the float section, and infinity is written as a string because
    // JSON has no number for it.
    WriteAll(File(), R"({"int": {"LevelIndex": 3}, "float": {"volume": 1, "gain": "-Infinity"}})");
    LogCapture log;
    EXPECT_EQ(Settings::GetInt("LevelIndex"), 3);
    EXPECT_EQ(Settings::GetFloat("volume"), 1.0f);
    EXPECT_EQ(Settings::GetFloat("gain"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(log.Errors(), 0);
    // A valid file stays in place and is not moved aside.
    EXPECT_TRUE(fs::exists(File()));
}

TEST_F(SettingsTest, DataFolderRemovedAfterLoad_SaveRecreatesIt) {
    Paths::SetUserDataDir(dir + "/nested/data");
    Settings::Reset();
    Settings::SetInt("LevelIndex", 2);
    // SetInt has already loaded the store, so the folder disappears between the load and the save.
    fs::remove_all(dir + "/nested");

    ASSERT_TRUE(Settings::Save());
    Settings::Reset();
    EXPECT_EQ(Settings::GetInt("LevelIndex"), 2);
}

// The file's place is fixed when the store loads, here by SetInt. Changing the data folder
// afterwards does not redirect Save or FilePath, so values read from one folder do not overwrite
// the settings in another; the next load after a Reset uses the new folder.
TEST_F(SettingsTest, DataDirSwitch_SavesWhereLoadedUntilReset) {
    Settings::SetInt("LevelIndex", 7);
    const std::string other = dir + "/other";
    Paths::SetUserDataDir(other);

    ASSERT_TRUE(Settings::Save());
    EXPECT_EQ(Settings::FilePath(), File());
    EXPECT_TRUE(fs::exists(File()));
    EXPECT_FALSE(fs::exists(other + "/settings.json"));

    Settings::Reset();
    EXPECT_FALSE(Settings::HasKey("LevelIndex"));
    EXPECT_EQ(Settings::FilePath(), other + "/settings.json");
}

// Opening a FIFO for reading blocks until a writer comes, which would hang start-up for good.
TEST_F(SettingsTest, FifoInPlaceOfTheFile_IsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(File().c_str(), 0644), 0);
    LogCapture log;
    // The load runs on its own thread so that the test can give up after five seconds instead of
    // hanging with it.
    auto load = std::async(std::launch::async, [] { return Settings::HasKey("LevelIndex"); });
    const bool finished = load.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The future from std::async waits for its task when destroyed, so returning from the ASSERT
    // below with the reader still blocked would hang the test. Opening the other end lets the
    // reader's open return, and closing it gives the reader an end of file.
    if (!finished) {
        // Release the blocked reader so the test can end.
        int fd = ::open(File().c_str(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    }
    ASSERT_TRUE(finished) << "loading blocked on the FIFO";
    EXPECT_FALSE(load.get());
    EXPECT_TRUE(log.Has(LogType::Error, "not a regular file"));
}

// Two processes (here threads) saving into one folder must each replace the file whole.
TEST_F(SettingsTest, TwoWritersAtOnce_EachWriteLandsWhole) {
    // Different letters and lengths make a mix visible: a short text written over a long one, or
    // two interleaved writes, would equal neither.
    const std::string a(4000, 'a'), b(9000, 'b');
    // Both writer threads count into this, so it has to be atomic.
    std::atomic<int> failures{0};
    auto writer = [&](const std::string& text) {
        for (int i = 0; i < 150; ++i) {
            std::string error;
            if (!WriteFileAtomically(File(), text, &error)) ++failures;
        }
    };
    std::thread first(writer, a), second(writer, b);
    for (int i = 0; i < 300; ++i) {
        const std::string now = ReadAll(File());
        // Empty is allowed because the first read may come before either writer has put a file
        // there.
        EXPECT_TRUE(now.empty() || now == a || now == b) << "a mixed file of " << now.size() << " bytes";
        if (!now.empty() && now != a && now != b) break;
    }
    // Both threads must be joined before the final checks, as they use the counter and the folder
    // until they end.
    first.join();
    second.join();
    // Neither writer may fail because the other replaced the file or finished with its temporary
    // in the meantime.
    EXPECT_EQ(failures.load(), 0);
    const std::string last = ReadAll(File());
    EXPECT_TRUE(last == a || last == b);
    // After 300 writes only the settings file is left in the folder, with no temporary from either
    // thread.
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"settings.json"});
}

} // namespace
} // namespace engine
