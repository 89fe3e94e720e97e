/*
 * Checks that a recorded play session survives being written as text and read back, and that bad
 * data is refused in both directions. Sample() builds one recording full of awkward values; the
 * tests save and load it, spoil a copy before ToText, or cut its text short for Parse. Save and
 * Load use a folder the fixture makes for each test, while ToText and Parse need no disk. A
 * refusal is judged by the false or empty result and by the file, line or reason in the error
 * string.
 */
#include "engine/app/Recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace engine;

namespace {

class RecordingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the test name
        // separates the tests within one program.
        dir = std::filesystem::temp_directory_path() /
              ("rec-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string File(const char* name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

// Valid values that are hard to carry through text: a negative seed, spaces in header strings, a
// fractional rate, a position off the screen. Refusal tests spoil a copy, so this recording must
// itself stay acceptable to ToText.
Recording Sample() {
    Recording r;
    r.header.seed = -42;
    r.header.buildVersion = "0.3.1 (debug)";
    r.header.catalogue = "main levels";
    r.header.frameRate = 59.94;
    r.header.checksumInterval = 15;
    r.frames = 900;
    // Two events may share frame 3, but event frames may not go backwards.
    r.events = {
        {3, -1, PointerAction::Down, {0.1f, 959.999f}, 540, 960},
        {3, -1, PointerAction::Up, {0.1f, 959.999f}, 540, 960},
        {17, 4, PointerAction::Down, {123.456f, 1e-3f}, 1080, 1920},
        {18, 4, PointerAction::Move, {-3.25f, 7.0f / 3.0f}, 1080, 1920},
        {40, 4, PointerAction::Up, {200.0f, 300.0f}, 1080, 1920},
    };
    // Checksum frames must rise strictly, unlike event frames. Values 0 and all 64 bits set are
    // both legal, and so is a checksum at frame 900, equal to r.frames.
    r.checksums = {{0, 0x0123456789abcdefull}, {15, 0xffffffffffffffffull}, {900, 0}};
    // Outcomes may share a frame. The second detail needs escaping, because a raw newline would
    // end its record; its leading space must not be trimmed, and the empty detail must stay empty.
    r.outcomes = {{120, "level-completed", "3"},
                  {120, "save", " leading space, a \\ and\na new line"},
                  {500, "quit", ""}};
    return r;
}

TEST_F(RecordingFileTest, SaveThenLoad_GivesTheSameRecordingBitForBit) {
    const Recording original = Sample();
    std::string error;
    ASSERT_TRUE(original.Save(File("run.rec"), error)) << error;
    const std::optional<Recording> loaded = Recording::Load(File("run.rec"), error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(*loaded, original);
    // Positions must come back to the same bits, or a replay presses a different pixel.
    EXPECT_EQ(loaded->events[3].position.y, 7.0f / 3.0f);
    EXPECT_EQ(loaded->outcomes[1].detail, original.outcomes[1].detail);
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"run.rec"});
}

TEST_F(RecordingFileTest, LoadFolderOrFifo_IsRefusedAsNotARecordingWithoutBlocking) {
    std::filesystem::create_directory(File("folder.rec"));
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
    // test here instead of failing it.
    ASSERT_EQ(::mkfifo(File("fifo.rec").c_str(), 0644), 0);
    std::string error;
    EXPECT_FALSE(Recording::Load(File("folder.rec"), error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_FALSE(Recording::Load(File("fifo.rec"), error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// A number the parser would refuse must not be written: the file would never load again.
TEST(RecordingTest, NumbersOutOfRange_RefuseToSave) {
    // Each edit breaks one value of a fresh sample. 3e38 still fits in a float, so a test for
    // infinity alone would let it through; NaN compares false with everything, so a check such as
    // rate <= 0 would miss it.
    const std::vector<std::pair<const char*, std::function<void(Recording&)>>> edits = {
        {"infinite x", [](Recording& r) { r.events[0].position.x = std::numeric_limits<float>::infinity(); }},
        {"NaN y", [](Recording& r) { r.events[1].position.y = std::numeric_limits<float>::quiet_NaN(); }},
        {"huge x", [](Recording& r) { r.events[2].position.x = 3e38f; }},
        {"huge screen", [](Recording& r) { r.events[2].screenWidth = 100000; }},
        {"zero rate", [](Recording& r) { r.header.frameRate = 0; }},
        {"NaN rate", [](Recording& r) { r.header.frameRate = std::nan(""); }},
        {"endless", [](Recording& r) { r.frames = std::numeric_limits<int64_t>::max(); }},
    };
    for (const auto& [what, edit] : edits) {
        Recording r = Sample();
        edit(r);
        std::string text, error;
        EXPECT_FALSE(r.ToText(text, error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST_F(RecordingFileTest, LoadMissingFile_NamesTheFile) {
    std::string error;
    EXPECT_FALSE(Recording::Load(File("nope.rec"), error));
    EXPECT_NE(error.find(File("nope.rec")), std::string::npos) << error;
}

TEST_F(RecordingFileTest, SaveIntoMissingFolder_FailsWithThePath) {
    std::string error;
    // SetUp makes only the test's own folder, so no/such/dir is absent and Save has to fail rather
    // than create it.
    EXPECT_FALSE(Sample().Save(File("no/such/dir/run.rec"), error));
    EXPECT_NE(error.find("no/such/dir/run.rec"), std::string::npos) << error;
}

TEST(RecordingTest, OutcomeKindThatIsNotOneWord_RefusesToSave) {
    Recording r = Sample();
    // Kind and detail share a line, so this would read back as kind "level" with detail
    // "completed". Frame 600 follows 500, which leaves the space as the only reason to refuse.
    r.outcomes.push_back({600, "level completed", ""});
    std::string text, error;
    EXPECT_FALSE(r.ToText(text, error));
    EXPECT_NE(error.find("level completed"), std::string::npos) << error;
}

// Covers what may be left out: the build value, the frames line and an outcome's detail. The
// carriage return must go before fields are read, or the catalogue would come back as "main\r".
TEST(RecordingTest, TextWithCommentsBlankLinesAndCrLf_Parses) {
    const std::string text = "# a bug report\r\n"
                             "chainslash-recording 1\r\n"
                             "\r\n"
                             "seed 7\r\n"
                             "build \r\n"
                             "catalogue main\r\n"
                             "frame-rate 60\r\n"
                             "checksum-interval 30\r\n"
                             "event 5 0 down 10 20 540 960\r\n"
                             "checksum 30 00000000000000aa\r\n"
                             "outcome 31 level-completed\r\n";
    std::string error;
    const std::optional<Recording> r = Recording::Parse(text, "report.rec", error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->header.seed, 7);
    EXPECT_EQ(r->header.buildVersion, "");
    EXPECT_EQ(r->header.catalogue, "main");
    ASSERT_EQ(r->events.size(), 1u);
    EXPECT_EQ(r->events[0], (PointerEvent{5, 0, PointerAction::Down, {10, 20}, 540, 960}));
    EXPECT_EQ(r->checksums[0].value, 0xaau);
    EXPECT_EQ(r->outcomes[0].kind, "level-completed");
}

// Cuts the text at every length from 0 to one short of the whole. A cut between two body records
// can leave a valid shorter file, so success is accepted, but a failure has to begin with the file
// name.
TEST(RecordingTest, EveryTruncationOfAFile_ParsesOrFailsWithTheFileName) {
    std::string text, error;
    ASSERT_TRUE(Sample().ToText(text, error)) << error;
    for (size_t n = 0; n < text.size(); ++n) {
        // Cleared each time, or a failure that set no message would pass on the text left by an
        // earlier cut.
        error.clear();
        if (Recording::Parse(text.substr(0, n), "cut.rec", error)) continue;
        EXPECT_EQ(error.rfind("cut.rec", 0), 0u) << "cut at " << n << ": " << error;
    }
}

struct MalformedCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // May begin with $HEADER, which stands for a complete valid header, so that the error comes
    // from the lines after it.
    const char* body;
    // The error must start with the file and this line (0: the file as a whole), and say this.
    int line;
    const char* says;
};

// Six lines, each ending in a newline. Adding or removing one shifts the line numbers expected by
// the cases that use $HEADER.
const char* HEADER =
    "chainslash-recording 1\nseed 1\nbuild b\ncatalogue c\nframe-rate 60\nchecksum-interval 10\n";

class MalformedRecordingTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedRecordingTest, IsRefusedWithFileLineAndReason) {
    const MalformedCase& c = GetParam();
    std::string text = c.body;
    const size_t at = text.find("$HEADER");
    if (at != std::string::npos) text.replace(at, 7, HEADER);
    std::string error;
    EXPECT_FALSE(Recording::Parse(text, "bad.rec", error));
    const std::string where = c.line > 0 ? "bad.rec:" + std::to_string(c.line) + ": " : "bad.rec: ";
    EXPECT_EQ(error.rfind(where, 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
}

// Body lines after $HEADER start at line 7.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedRecordingTest,
    ::testing::Values(
        MalformedCase{"Empty", "", 0, "empty"}, MalformedCase{"OnlyComments", "# nothing\n\n", 0, "empty"},
        MalformedCase{"NotARecording", "{\"json\": true}\n", 1, "not a recording"},
        MalformedCase{"NoVersion", "chainslash-recording\n", 1, "format version"},
        MalformedCase{"NewerVersion", "chainslash-recording 2\n", 1, "format version 2"},
        MalformedCase{"MissingSeed",
                      "chainslash-recording 1\nframe-rate 60\nchecksum-interval 5\nevent 0 0 down 1 1 2 2\n",
                      4, "header has no seed"},
        MalformedCase{"MissingRateAtEnd", "chainslash-recording 1\nseed 1\nchecksum-interval 5\n", 0,
                      "header has no frame-rate"},
        MalformedCase{"BadSeed", "chainslash-recording 1\nseed 12x\n", 2, "seed: not an integer"},
        MalformedCase{"DuplicateSeed", "chainslash-recording 1\nseed 1\nseed 2\n", 3, "duplicate seed"},
        MalformedCase{"ZeroRate", "chainslash-recording 1\nseed 1\nframe-rate 0\n", 3, "frame-rate"},
        MalformedCase{"NaNRate", "chainslash-recording 1\nseed 1\nframe-rate nan\n", 3, "frame-rate"},
        MalformedCase{"ZeroInterval", "chainslash-recording 1\nseed 1\nchecksum-interval 0\n", 3,
                      "checksum-interval"},
        MalformedCase{"UnknownRecord", "$HEADERkeypress 3 a\n", 7, "unknown record \"keypress\""},
        MalformedCase{"EventTooFewFields", "$HEADERevent 3 0 down 1 2\n", 7, "expected 7 fields"},
        MalformedCase{"EventNegativeFrame", "$HEADERevent -1 0 down 1 2 540 960\n", 7, "frame"},
        MalformedCase{"EventBadKind", "$HEADERevent 3 0 press 1 2 540 960\n", 7, "down, move or up"},
        MalformedCase{"EventInfinitePosition", "$HEADERevent 3 0 down inf 2 540 960\n", 7, "finite"},
        MalformedCase{"EventBeyondFloat", "$HEADERevent 3 0 down 1e39 2 540 960\n", 7, "finite"},
        MalformedCase{"EventFarOffScreen", "$HEADERevent 3 0 down 2 -5e6 540 960\n", 7, "finite"},
        MalformedCase{"EventHugeScreen", "$HEADERevent 3 0 down 1 2 540 100000\n", 7, "screen size"},
        MalformedCase{"EndlessFrames", "chainslash-recording 1\nseed 1\nframes 9223372036854775807\n", 3,
                      "frames: expected a whole number from 0 to 10000000"},
        MalformedCase{"HugeRate", "chainslash-recording 1\nseed 1\nframe-rate 1e9\n", 3, "frame-rate"},
        MalformedCase{"EventZeroScreen", "$HEADERevent 3 0 down 1 2 0 960\n", 7, "screen size"},
        MalformedCase{"EventFramesOutOfOrder",
                      "$HEADERevent 5 0 down 1 2 540 960\nevent 4 0 up 1 2 540 960\n", 8, "frame 4"},
        MalformedCase{"HeaderAfterBody", "$HEADERevent 5 0 down 1 2 540 960\nseed 3\n", 8, "come before"},
        MalformedCase{"ChecksumShortHex", "$HEADERchecksum 10 abc\n", 7, "16 hex digits"},
        MalformedCase{"ChecksumNotHex", "$HEADERchecksum 10 0123456789abcdeg\n", 7, "16 hex digits"},
        MalformedCase{"ChecksumRepeatedFrame",
                      "$HEADERchecksum 10 0000000000000001\nchecksum 10 0000000000000001\n", 8,
                      "does not come after"},
        MalformedCase{"OutcomeWithoutKind", "$HEADERoutcome 10\n", 7, "frame and a kind"},
        MalformedCase{"OutcomeBadEscape", "$HEADERoutcome 10 save a\\q\n", 7, "bad escape"},
        MalformedCase{"OutcomeKindWithBackslash", "$HEADERoutcome 10 save\\n done\n", 7, "not one word"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

} // namespace
