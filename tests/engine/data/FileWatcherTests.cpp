// The inotify watcher behind hot reload: saves in place, saves by rename, new folders, and quiet polls.
#include "engine/data/FileWatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace engine::test {
namespace {

// Builds a small asset tree in a temporary folder, with a sibling folder outside the watched part.
// The members are public because the case lambdas reach them through a FileWatcherTest reference,
// which protected access would not allow from the classes TEST_F derives.
class FileWatcherTest : public ::testing::Test {
public:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/watcher-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        fs::create_directories(base / "assets/Levels/Deep");
        fs::create_directories(base / "outside");
        Write("assets/Levels/A.json", "{}");
        Write("assets/Levels/Deep/B.json", "{}");
    }
    void TearDown() override { fs::remove_all(base); }
    void Write(const std::string& relative, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the save is complete before
        // the caller polls.
        std::ofstream(base / relative) << text;
    }

    fs::path base;
};

TEST_F(FileWatcherTest, SavedFiles_AreReportedOnceEach_RelativeToTheWatchedFolder) {
    struct Case {
        const char* name;
        std::function<void(FileWatcherTest&)> save;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"written in place, twice",
         [](FileWatcherTest& t) {
             // Two saves with no poll between them must merge into one entry.
             t.Write("assets/Levels/A.json", "{\"a\": 1}");
             t.Write("assets/Levels/A.json", "{\"a\": 2}");
         },
         {"Levels/A.json"}},
        {"written elsewhere and renamed over the file",
         [](FileWatcherTest& t) {
             // The temporary file is written outside the watched folder, so the rename is the only
             // event inside it, and the report carries the target's name.
             t.Write("outside/A.tmp", "{\"a\": 3}");
             fs::rename(t.base / "outside/A.tmp", t.base / "assets/Levels/Deep/B.json");
         },
         {"Levels/Deep/B.json"}},
        {"in a folder below",
         [](FileWatcherTest& t) { t.Write("assets/Levels/Deep/B.json", "{}"); },
         {"Levels/Deep/B.json"}},
        {"in a folder made after the watch began",
         [](FileWatcherTest& t) {
             // Folder and file both appear between two polls, so the file must be reported even
             // though its folder was unknown when the watch began.
             fs::create_directories(t.base / "assets/Levels/New");
             t.Write("assets/Levels/New/C.json", "{}");
         },
         {"Levels/New/C.json"}},
        {"two files in one frame, in order",
         [](FileWatcherTest& t) {
             // The deeper file is saved first and expected first: the list follows the order of
             // saving, not of names.
             t.Write("assets/Levels/Deep/B.json", "{}");
             t.Write("assets/Levels/A.json", "{}");
         },
         {"Levels/Deep/B.json", "Levels/A.json"}},
        {"read but not written",
         [](FileWatcherTest& t) { std::ifstream(t.base / "assets/Levels/A.json").get(); },
         {}},
        {"written outside the folder", [](FileWatcherTest& t) { t.Write("outside/D.json", "{}"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new watcher for each case keeps events from earlier cases, and from the cleanup at the
        // end of the loop, out of this one.
        FileWatcher watcher;
        std::string error;
        ASSERT_TRUE(watcher.Watch((base / "assets").string(), error)) << error;
        // Files that already exist when the watch starts do not count as changes.
        EXPECT_TRUE(watcher.Poll().empty());
        c.save(*this);
        EXPECT_EQ(watcher.Poll(), c.expected);
        // Each change is reported by one poll only.
        EXPECT_TRUE(watcher.Poll().empty());
        // Only one case makes this folder; for the others remove_all finds nothing and does no
        // harm. Removing it gives each case the same set of folders.
        fs::remove_all(base / "assets/Levels/New");
    }
}

TEST_F(FileWatcherTest, LaterSaves_InANewFolder_AreSeenThroughItsOwnWatch) {
    FileWatcher watcher;
    std::string error;
    ASSERT_TRUE(watcher.Watch((base / "assets").string(), error)) << error;
    fs::create_directories(base / "assets/Made");
    // A new folder alone is not reported. Polling here also separates the folder's creation from
    // the save, unlike the case above where one poll sees both.
    EXPECT_TRUE(watcher.Poll().empty());
    Write("assets/Made/E.json", "{}");
    EXPECT_EQ(watcher.Poll(), std::vector<std::string>{"Made/E.json"});
}

TEST_F(FileWatcherTest, WatchingSomethingThatIsNoFolder_IsRefusedWithTheReason) {
    FileWatcher watcher;
    std::string error;
    EXPECT_FALSE(watcher.Watch((base / "missing").string(), error));
    EXPECT_NE(error.find("missing is not a folder"), std::string::npos) << error;
    // A refused Watch leaves the watcher idle but usable: polling gives an empty list, and the
    // valid folder below is accepted by the same object.
    EXPECT_FALSE(watcher.Watching());
    EXPECT_TRUE(watcher.Poll().empty());

    ASSERT_TRUE(watcher.Watch((base / "assets").string(), error)) << error;
    // A watcher takes one folder at a time, so even an existing folder is refused while the first
    // is being watched.
    EXPECT_FALSE(watcher.Watch((base / "outside").string(), error));
    EXPECT_NE(error.find("already watching"), std::string::npos) << error;
}

} // namespace
} // namespace engine::test
