// Runs the voxel model tools as the build and the artists do: voxgen turns descriptions into the
// committed models, voxinfo reports them or says why a file is malformed.
#include "engine/vox/VoxReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#if !defined(VOXGEN_EXE) || !defined(VOXINFO_EXE)
#error "VOXGEN_EXE and VOXINFO_EXE must name the voxel tools"
#endif

namespace fs = std::filesystem;

namespace {

// Runs voxgen and voxinfo as separate processes in a temporary folder and checks their exit
// status, their messages and the models they write. Descriptions go in through Write, Run keeps
// both output streams in `output` until the next call, and Read loads a model with the engine's
// own reader, so the tool and the engine are held to the same format. Bytes gives the raw file for
// exact comparison and for making a damaged copy.
class VoxToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            fs::temp_directory_path() /
            ("voxtools-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream closes at the end of its statement, so the file is complete before a
    // tool opens it.
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    }
    // Exit status; stdout and stderr are kept in `output`.
    int Run(const std::string& exe, const std::string& args) {
        const fs::path log = dir / "out.txt";
        const int status = std::system((exe + " " + args + " >" + log.string() + " 2>&1").c_str());
        std::ifstream in(log);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An exit code can be read only after a normal exit; a tool ended by a signal gives -1,
        // which matches none of the expected codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::vector<uint8_t> Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A failed read is recorded but does not stop the test; the caller then gets whatever the
    // reader filled in, and its own checks run on that.
    engine::VoxFile Read(const fs::path& path) {
        engine::VoxFile file;
        std::string error;
        EXPECT_TRUE(engine::VoxReader::Read(Bytes(path), path.string(), file, error)) << error;
        return file;
    }

    fs::path dir;
    std::string output;
};

} // namespace

TEST_F(VoxToolsTest, Voxgen_ShapesLayersAndMirror_BuildTheDescribedCells) {
    // Commands act in order. Box corners are inclusive, so 0 to 1 is two cells a side and the
    // carve removes exactly one. The layer then recolours y = 1, and the mirror comes last so that
    // it copies the finished half.
    const fs::path desc = Write("figure.txt", R"(# a test figure
size 8 6 4
colour red #FF0000
colour blue #0000FF
colour green #00FF00
box 0 0 0 1 1 1 red
sphere 2 4 2 1 blue
carve box 0 0 0 0 0 0
layer 1 1 green
mirror x
)");
    ASSERT_EQ(Run(VOXGEN_EXE, desc.string() + " " + (dir / "figure.vox").string()), 0) << output;
    const engine::VoxFile file = Read(dir / "figure.vox");
    EXPECT_EQ(file.model.size, engine::Vector3Int(8, 6, 4));
    // Position and colour are kept together. The weights give each pure colour its own number: red
    // 255, green 510, blue 1020.
    std::set<std::tuple<int, int, int, int>> cells;
    for (const engine::VoxVoxel& v : file.model.voxels)
        cells.insert({v.position.x, v.position.y, v.position.z, v.color.r + 2 * v.color.g + 4 * v.color.b});
    // Red box minus its carved corner, layer 1 green, the blue ball around cell (1..2, 3..4, 1..2).
    EXPECT_TRUE(cells.count({1, 0, 0, 255}));
    // The carved corner must be gone here and also in its mirror image at x = 7.
    EXPECT_FALSE(cells.count({0, 0, 0, 255}));
    EXPECT_TRUE(cells.count({0, 1, 0, 2 * 255}));
    EXPECT_TRUE(cells.count({1, 3, 1, 4 * 255}));
    // Mirrored onto the upper half along x.
    EXPECT_TRUE(cells.count({6, 0, 0, 255}));
    EXPECT_FALSE(cells.count({7, 0, 0, 255}));
    EXPECT_TRUE(cells.count({7, 1, 0, 2 * 255}));
    // With a width of 8, x maps to 7 - x, so the blue cell at 1 reappears at 6.
    EXPECT_TRUE(cells.count({6, 3, 1, 4 * 255}));
    // The set drops repeats, so equal sizes show that no voxel was written twice with the same
    // place and colour.
    EXPECT_EQ(file.model.voxels.size(), cells.size());
}

TEST_F(VoxToolsTest, Voxgen_MalformedDescriptions_NameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each text breaks one rule, and the expected error carries the number of the offending line.
    // The last case is sound line by line but leaves the model empty, so its message is matched
    // without a line number.
    const Case cases[] = {
        {"colour red #FF0000\n", ":1: the first command must be size"},
        {"size 0 4 4\n", ":1: size needs three sides from 1 to 256"},
        {"size 4 4 4\nbox 0 0 0 1 1 1 red\n", ":2: unknown colour red"},
        {"size 4 4 4\ncolour red FF0000\n", ":2: colour needs NAME #RRGGBB"},
        {"size 4 4 4\ncolour red #FF0000\nsphere 1 1 red\n", ":3: bad sphere arguments"},
        {"size 4 4 4\nmirror w\n", ":2: mirror needs x, y or z"},
        {"size 4 4 4\nspin 3\n", ":2: unknown command spin"},
        {"size 4 4 4\n", "the model has no voxels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const fs::path desc = Write("bad.txt", c.text);
        EXPECT_EQ(Run(VOXGEN_EXE, desc.string() + " " + (dir / "bad.vox").string()), 1);
        EXPECT_NE(output.find(c.error), std::string::npos) << output;
    }
}

TEST_F(VoxToolsTest, CommittedModels_MatchTheirDescriptions) {
    // Starts from the source tree, so the test does not depend on the folder it is run from.
    const fs::path voxels = fs::path(CHAINSLASH_SOURCE_DIR) / "assets/Voxels";
    int models = 0;
    for (const auto& entry : fs::directory_iterator(voxels / "src")) {
        if (entry.path().extension() != ".txt") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        const fs::path built = dir / (name + ".vox");
        ASSERT_EQ(Run(VOXGEN_EXE, entry.path().string() + " " + built.string()), 0) << output;
        // Compares whole files, so voxgen must write the same bytes for the same description.
        // After an edit to a description or to the tool's output, the committed models have to be
        // built again.
        EXPECT_EQ(Bytes(built), Bytes(voxels / (name + ".vox"))) << "rebuild it with voxgen";
        ++models;
    }
    // Without this, a folder with no descriptions would pass with nothing compared.
    EXPECT_GT(models, 0);
}

TEST_F(VoxToolsTest, Voxinfo_ReportsEachFile_AndFailsOnAnyMalformedOne) {
    // Box a fills three cells along x and box b adds one above the middle, which gives the 4
    // voxels and 2 colours expected below.
    const fs::path desc = Write(
        "two.txt", "size 3 2 1\ncolour a #102030\ncolour b #405060\nbox 0 0 0 2 0 0 a\nbox 1 1 0 1 1 0 b\n");
    const fs::path good = dir / "two.vox";
    ASSERT_EQ(Run(VOXGEN_EXE, desc.string() + " " + good.string()), 0) << output;
    EXPECT_EQ(Run(VOXINFO_EXE, good.string()), 0);
    EXPECT_NE(output.find(good.string() + ": 3 x 2 x 1, 4 voxels, 2 colours"), std::string::npos) << output;

    std::vector<uint8_t> cut = Bytes(good);
    // Dropping three bytes from the end leaves the size stored in MAIN larger than what remains.
    // MAIN starts at byte 8, after the four-byte magic and the four-byte version.
    cut.resize(cut.size() - 3);
    std::ofstream(dir / "cut.vox", std::ios::binary)
        .write(reinterpret_cast<const char*>(cut.data()), long(cut.size()));
    // One call gets a good, a cut and a missing file. A bad file must turn the status to 1 without
    // keeping the others from being reported.
    EXPECT_EQ(Run(VOXINFO_EXE,
                  good.string() + " " + (dir / "cut.vox").string() + " " + (dir / "none.vox").string()),
              1);
    EXPECT_NE(output.find("4 voxels"), std::string::npos) << "the good file is still reported: " << output;
    EXPECT_NE(output.find((dir / "cut.vox").string() + ": chunk MAIN at byte 8 is larger than the file"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find((dir / "none.vox").string() + ": cannot be opened"), std::string::npos) << output;
}
