// Runs the sound generator as the build does: reproducible output, takes, and clear errors
// for malformed descriptions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef SFXGEN_EXE
#error "SFXGEN_EXE must name the sfxgen executable"
#endif

namespace fs = std::filesystem;

namespace {

// Runs the sound generator as a separate process on descriptions written to a temporary folder,
// and judges it by its exit status, its error text and the files it leaves. Write prepares an
// input, Run starts the tool and keeps its stderr in `errors`, and Bytes and WavFrames read the
// result back. Every Run replaces `errors`, so a test has to look at the text before the next
// call. CLANK is the shared valid description, which tests use as it is or extend with more
// statements.
class SfxgenTest : public ::testing::Test {
protected:
    // The folder carries the test's name, so tests run in parallel keep apart, and it is emptied
    // first in case an earlier run was cut short.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("sfxgen-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Creates parent folders too, so a name such as "src/Collision/Knock.sfx" works. The temporary
    // stream closes at the end of its statement, so the text is on disk before the tool is
    // started.
    fs::path Write(const std::string& name, const std::string& text) {
        fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    // Returns the exit status; stderr is kept in `errors`.
    int Run(const std::string& args) {
        fs::path log = dir / "stderr.txt";
        std::string command = std::string(SFXGEN_EXE) + " " + args + " >/dev/null 2>" + log.string();
        // The value of std::system is passed on as it is; callers compare it with zero and do not
        // look for a particular code.
        int status = std::system(command.c_str());
        std::ifstream in(log);
        errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return status;
    }
    static std::vector<char> Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Frame count of a 16-bit mono WAV, read from its data chunk.
    static uint32_t WavFrames(const std::vector<char>& bytes) {
        // The first chunk follows the 12-byte RIFF header. Each chunk starts with a four-character
        // id and a four-byte size, hence the 8 bytes that must still fit.
        for (size_t pos = 12; pos + 8 <= bytes.size();) {
            uint32_t size = 0;
            // Sizes are little-endian. The cast to uint8_t comes first so that a byte above 127 is
            // not sign-extended into the higher bits.
            for (int b = 0; b < 4; ++b) size |= uint32_t(uint8_t(bytes[pos + 4 + b])) << (8 * b);
            if (std::string(&bytes[pos], 4) == "data") return size / 2;
            // Chunks are padded to an even length: a body of 5 bytes moves the position by 8 + 5 +
            // 1 = 14.
            pos += 8 + size + (size & 1);
        }
        // Zero means that no data chunk was found.
        return 0;
    }

    fs::path dir;
    std::string errors;
};

// Mixes noise, grains, a filter and reverb under a fixed seed, so the byte comparison covers more
// than a plain tone. It ends with a newline, so further statements can be appended.
const char* const CLANK = "# test clank\n"
                          "length 0.5\n"
                          "seed 3\n"
                          "reverb 0.2 0.4\n"
                          "layer modal\n"
                          "  excite noise 0.003\n"
                          "  mode 800 0.3\n"
                          "  mode 1900 0.2 -3\n"
                          "layer grains\n"
                          "  grain sine 2000 6000 0.03\n"
                          "  rate 100 0\n"
                          "layer saw\n"
                          "  freq 300 120\n"
                          "  filter lowpass 2000 q 2\n"
                          "  env 0.01 0 0.3\n";

} // namespace

TEST_F(SfxgenTest, SameDescription_RendersIdenticalBytes_WavAndOgg) {
    fs::path desc = Write("Clank.sfx", CLANK);
    for (const char* ext : {".wav", ".ogg"}) {
        fs::path first = dir / (std::string("first") + ext);
        fs::path second = dir / (std::string("second") + ext);
        ASSERT_EQ(Run(desc.string() + " " + first.string()), 0) << errors;
        ASSERT_EQ(Run(desc.string() + " " + second.string()), 0) << errors;
        std::vector<char> a = Bytes(first);
        // Keeps two empty or missing outputs from passing as identical.
        ASSERT_GT(a.size(), 100u) << ext;
        EXPECT_EQ(a, Bytes(second)) << ext << " output differs between runs";
    }
    // Half a second at 44100 frames per second is 22050 frames, so the reverb must not lengthen
    // the clip.
    EXPECT_EQ(WavFrames(Bytes(dir / "first.wav")), 22050u);
}

TEST_F(SfxgenTest, Variants_WriteNumberedDistinctTakes_AllModeKeepsSubfolders) {
    Write("src/Collision/Knock.sfx", std::string(CLANK) + "variants 3\n");
    // The appended length has to override the 0.5 in CLANK for the clip to pass one second.
    Write("src/Long.sfx", std::string(CLANK) + "length 1.5\n");
    ASSERT_EQ(Run("--all " + (dir / "src").string() + " " + (dir / "out").string()), 0) << errors;
    std::vector<std::vector<char>> takes;
    for (int i = 1; i <= 3; ++i) {
        fs::path take = dir / "out" / "Collision" / ("Knock_" + std::to_string(i) + ".wav");
        ASSERT_TRUE(fs::exists(take)) << take;
        takes.push_back(Bytes(take));
    }
    EXPECT_NE(takes[0], takes[1]);
    EXPECT_NE(takes[1], takes[2]);
    // With variants, the numbered takes replace the plain file name.
    EXPECT_FALSE(fs::exists(dir / "out" / "Collision" / "Knock.wav"));
    // clips longer than a second go to Ogg Vorbis
    EXPECT_TRUE(fs::exists(dir / "out" / "Long.ogg"));
}

TEST_F(SfxgenTest, MalformedDescription_ReportsFileAndLine_WritesNothing) {
    struct Case {
        std::string text;
        std::string where;
        std::string message;
    };
    // `where` is the text expected right after the file name: a line number, or ": " alone when
    // the fault belongs to the whole description, such as a missing length. A modal layer without
    // modes is reported at the line that opens the layer.
    const std::vector<Case> cases = {
        {"length 0.5\nlayer sine\n  freq abc\n", ":3:", "must be a number"},
        {"length 0.5\nlayer sine\n  wiggle 3\n", ":3:", "unknown statement 'wiggle'"},
        {"length 0.5\nlayer kazoo\n", ":2:", "unknown layer source"},
        {"length 0.5\n  freq 200\n", ":2:", "must follow a 'layer'"},
        {"length 0.5\nlayer sine\n  mode 200 0.1\n", ":3:", "belongs to a modal layer"},
        {"length 0.5\nlayer sine\n  filter lowpass 0\n", ":3:", "must be within"},
        {"length 0.5\nlayer sine\n  gain -3 4\n", ":3:", "unexpected '4'"},
        {"length 0.5\nlayer modal\n", ":2:", "modal layer without any 'mode'"},
        {"layer sine\n", ": ", "missing 'length'"},
        {"length 0.5\nlayer modal\n  mode 20000 0.1\n", ": ", "renders silence"},
    };
    for (const Case& c : cases) {
        fs::path desc = Write("Bad.sfx", c.text);
        fs::path out = dir / "Bad.wav";
        EXPECT_NE(Run(desc.string() + " " + out.string()), 0) << c.text;
        EXPECT_NE(errors.find(desc.string() + c.where), std::string::npos) << c.text << "\n" << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.text << "\n" << errors;
        // All cases share one output name, so a file left by an earlier case would be noticed here
        // as well.
        EXPECT_FALSE(fs::exists(out)) << c.text;
    }
}

TEST_F(SfxgenTest, Include_ReportsErrorsAtTheIncludedFileLine) {
    Write("Base.sfx", "length 0.4\nlayer sine\n  freq 200 100\n  env 0.01 0 0.2 nope\n");
    fs::path desc = Write("Alias.sfx", "include Base.sfx\nvariants 0\n");
    EXPECT_NE(Run(desc.string() + " " + (dir / "Alias.wav").string()), 0);
    EXPECT_NE(errors.find((dir / "Base.sfx").string() + ":4:"), std::string::npos) << errors;
}
