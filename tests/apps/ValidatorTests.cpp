// Runs chainslash-validate over small asset folders written for each case: every broken folder
// must end in a reported error (exit status 1), never in a crash or in "0 errors".
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#ifndef VALIDATE_EXE
#error "VALIDATE_EXE must name the chainslash-validate executable"
#endif

namespace fs = std::filesystem;

namespace {

// Relative path -> contents; a path ending in '/' is made as a folder.
using Files = std::map<std::string, std::string>;

// Marks an entry as a folder when it is the whole contents: Run compares the text of an entry with
// it, not the path.
const char* const FOLDER = "/";

// `root` is pasted in as raw JSON, unescaped and unchecked, so the caller has to pass a complete
// object.
std::string Prefab(const std::string& root) {
    return R"({"kind": "prefab", "root": )" + root + "}";
}
// `entries` is a comma-separated list of quoted level paths; an empty string gives a catalogue
// with no levels.
std::string Catalogue(const std::string& entries) {
    return R"({"kind": "data", "type": "LevelMasterData", "fields": {"leveList": [)" + entries + "]}}";
}
// Wraps the items in the one component of a root object, which is why the errors expected below
// name object 'AbTests' and /root/components/0.
std::string LevelTable(const std::string& items) {
    return Prefab(R"({"name": "AbTests", "components": [{"type": "LevelTableTest", "fields": {"items": [)" +
                  items + "]}}]}");
}

// A folder the validator passes: one level in a catalogue that every level-table case plays, and the
// bundled fonts.
Files Sound() {
    // The starting point of nearly every case, so it must pass by itself, or the others would
    // report errors they did not cause. References leave out the assets folder and the .json
    // ending. All three table entries are needed: a case below that keeps only V13_1 expects
    // errors for V14_1 and V14_2.
    return {
        {"Levels/Level01.json", Prefab(R"({"name": "Level01", "components": [{"type": "LocalLevel"},
            {"type": "SlashManager", "fields": {"maxCount": 4}}]})")},
        {"Levels/Catalogue.json", Catalogue(R"("Levels/Level01")")},
        {"Scenes/AbTests.json", LevelTable(R"({"Name": "V13_1", "Data": "Levels/Catalogue"},
            {"Name": "V14_1", "Data": "Levels/Catalogue"}, {"Name": "V14_2", "Data": "Levels/Catalogue"})")},
    };
}

// `count` prefab files Chain/P0000 ... in which each instances the next (`leafFirst`: the previous)
// one, so nothing but the nesting across files is deep.
Files Chain(int count, bool leafFirst) {
    Files files;
    auto name = [](int i) {
        // Four digits with leading zeros make the names sort in numeric order, in this map as in a
        // sorted folder listing. The expected error text names 'Chain/P0064' in the same form.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "P%04d", i);
        return std::string(buffer);
    };
    for (int i = 0; i < count; ++i) {
        // At the leaf this index lies outside the chain (-1 or `count`), but the leaf's text never
        // uses it. With a count of 3, P0000 instances P0001 and that P0002, the leaf; with
        // `leafFirst` P0002 is the top and P0000 the leaf.
        const int next = leafFirst ? i - 1 : i + 1;
        const bool leaf = leafFirst ? i == 0 : i == count - 1;
        // The leaf just closes its object, while any other link first adds a single child that
        // refers to its neighbour.
        files["Chain/" + name(i) + ".json"] =
            Prefab(R"({"name": "Link")" +
                   std::string(leaf ? "}" : R"(, "children": [{"prefab": "Chain/)" + name(next) + R"("}]})"));
    }
    return files;
}

// `levels` files in which each has ten children instancing the next: 10^levels objects if unbounded.
Files Fan(int levels) {
    // Few files, many objects: Fan(3) has one F0, ten F1 below it and a hundred F2. Fan(8) reaches
    // F7 ten million times with a nesting of only 8, so it meets the limit on object count and not
    // the one on depth.
    Files files;
    for (int i = 0; i < levels; ++i) {
        std::string children;
        // The second condition leaves the last file without children; otherwise it would name a
        // file that is not written, and the case would fail for a missing prefab.
        for (int k = 0; k < 10 && i + 1 < levels; ++k)
            children += std::string(k ? ", " : "") + R"({"prefab": "Fan/F)" + std::to_string(i + 1) + R"("})";
        files["Fan/F" + std::to_string(i) + ".json"] =
            Prefab(R"({"name": "Fan", "children": [)" + children + "]}");
    }
    return files;
}

// Changes a copy: a path already present gets the new text, a new path is added. It cannot take a
// file away, so a missing level is made by naming one that does not exist.
Files With(Files files, const Files& changes) {
    for (const auto& [path, text] : changes) files[path] = text;
    return files;
}

// Filled by position in the table below, so the order of the fields matters. The default on the
// last one lets a case that wants both fonts leave it out.
struct Case {
    const char* name;
    Files files;
    // Pieces of the report that must appear; none: the folder passes.
    std::vector<std::string> errors;
    // Leave out the bundled fonts.
    std::vector<std::string> withoutFonts = {};
};

// Both tests work in one scratch folder. Run builds a case's assets there and leaves the
// validator's output in `report` for the checks that follow.
class Validator : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Ids are reused, so a
        // folder left by an earlier process may already be there and is removed first.
        dir = fs::temp_directory_path() / ("validate-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the case's folder and runs the validator; the exit status or -1 when it did not exit.
    int Run(const Case& c) {
        // One test runs many cases in the same folder; without this a broken file of one case
        // would still be there in the next.
        fs::remove_all(dir);
        const fs::path assets = dir / "assets";
        fs::create_directories(assets);
        // Only a case with no files and no font left out skips the fonts, so that "empty folder"
        // really is empty. All others get the real fonts, because a missing one is an error of its
        // own.
        if (!c.files.empty() || !c.withoutFonts.empty()) {
            fs::create_directories(assets / "Fonts");
            for (const char* font : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
                if (std::find(c.withoutFonts.begin(), c.withoutFonts.end(), font) == c.withoutFonts.end())
                    fs::copy_file(fs::path(CHAINSLASH_SOURCE_DIR) / "assets/Fonts" / font,
                                  assets / "Fonts" / font);
        }
        // Case files come after the fonts, so an entry with a font's path would replace the copied
        // one.
        for (const auto& [path, text] : c.files) {
            const fs::path file = assets / path;
            if (text == FOLDER) {
                fs::create_directories(file);
                continue;
            }
            // A stream does not create folders, and the entries come with no folders of their own.
            fs::create_directories(file.parent_path());
            // The temporary stream closes at the end of the statement, so the text is on disk
            // before the validator starts. Zero bytes inside the string are written too, which the
            // cut font relies on.
            std::ofstream(file) << text;
        }
        // Beside the assets folder, not in it, so the validator's own output is not part of what
        // it checks.
        const fs::path out = dir / "report.txt";
        const std::string command =
            std::string(VALIDATE_EXE) + " --assets " + assets.string() + " >" + out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    std::string report;
};

TEST_F(Validator, BrokenAssetFolders_AreReportedAsErrors_SoundOnePasses) {
    const std::string chainDepth = "objects nest deeper than 64 levels, nested prefabs included";
    // Each row after the first breaks the sound folder in one way or starts from an empty one. A
    // fault that spreads lists each place it shows: a misspelt kind in Level01 is an error there
    // and in the catalogue that lists it. Read leaf first, P0000 is 1 level deep and P0063 is 64,
    // the last one allowed, so P0064 with 65 is the first refused. The cut font passes its length
    // of 28 to the string, which would otherwise end at the first zero byte.
    const Case cases[] = {
        {"sound folder", Sound(), {}},
        {"folder named like a JSON file",
         With(Sound(), {{"Prefabs/X.json", FOLDER}}),
         {"assets/Prefabs/X.json: not a file"}},
        {"kind that is a number",
         With(Sound(), {{"K.json", R"({"kind": 5})"}}),
         {"assets/K.json: /kind: expected a string"}},
        {"misspelt kind",
         With(Sound(), {{"Levels/Level01.json", R"({"kind": "prefba", "root": {}})"}}),
         {"assets/Levels/Level01.json: /kind: unknown kind 'prefba'",
          "Catalogue.json: /fields/leveList/0: level 'Levels/Level01' cannot be loaded"}},
        {"level that is a top-level array",
         With(Sound(), {{"Levels/Level01.json", "[]"}}),
         {"assets/Levels/Level01.json: /: expected a JSON object",
          "level 'Levels/Level01' cannot be loaded"}},
        {"empty folder", {}, {"holds no prefabs, levels or data assets"}},
        {"level missing from its catalogue",
         With(Sound(), {{"Levels/Catalogue.json", Catalogue(R"("Levels/Level01", "Levels/Level02")")}}),
         {"Catalogue.json: /fields/leveList/1: level 'Levels/Level02' cannot be loaded"}},
        {"level that is a data asset",
         With(Sound(), {{"Levels/Catalogue.json", Catalogue(R"("Levels/Level01", "Levels/Catalogue")")}}),
         {"/fields/leveList/1: level 'Levels/Catalogue' cannot be loaded"}},
        {"level without a level component",
         With(Sound(), {{"Levels/Level01.json", Prefab(R"({"name": "Level01"})")}}),
         {"/fields/leveList/0: level 'Levels/Level01' has no level component on its root"}},
        {"level-table case playing an empty catalogue",
         With(Sound(), {{"Levels/Empty.json", Catalogue("")},
                        {"Scenes/AbTests.json", LevelTable(R"({"Name": "V13_1", "Data": "Levels/Empty"},
                            {"Name": "V14_1", "Data": "Levels/Catalogue"})")}}),
         {"assets/Scenes/AbTests.json: object 'AbTests': LevelTableTest case 'V13_1' plays the catalogue "
          "'Levels/Empty', which has no levels"}},
        {"level-table case naming a missing catalogue",
         With(Sound(), {{"Scenes/AbTests.json", LevelTable(R"({"Name": "V14_2", "Data": "Levels/Gone"},
                            {"Name": "V14_1", "Data": "Levels/Catalogue"})")}}),
         {"assets/Scenes/AbTests.json: /root/components/0/fields/items/0/Data: cannot load"}},
        {"level-table cases without a catalogue, default too",
         With(Sound(),
              {{"Scenes/AbTests.json", LevelTable(R"({"Name": "V13_1", "Data": "Levels/Catalogue"})")}}),
         {"LevelTableTest case 'V14_1' has no level catalogue, nor has the default 'V14_1'",
          "LevelTableTest case 'V14_2' has no level catalogue"}},
        {"slash pool of 2^31 - 1 rigs",
         With(Sound(),
              {{"Levels/Level01.json", Prefab(R"({"name": "Level01", "components": [{"type": "LocalLevel"},
            {"type": "SlashManager", "fields": {"maxCount": 2147483647}}]})")}}),
         {"assets/Levels/Level01.json: object 'Level01': SlashManager maxCount 2147483647 is outside 1..64"}},
        {"no bold font", Sound(), {"assets/Fonts/DejaVuSans-Bold.ttf: missing"}, {"DejaVuSans-Bold.ttf"}},
        {"font file that is no font",
         With(Sound(), {{"Fonts/Extra.ttf", "not a font"}}),
         {"assets/Fonts/Extra.ttf: not a TrueType font"}},
        // One table whose offset and length point past the 28 bytes of the file.
        {"font whose tables lie past its end",
         With(Sound(),
              {{"Fonts/Cut.ttf", std::string("\0\1\0\0\0\1\0\0\0\0\0\0cmap\0\0\0\0\0\0\1\0\0\0\1\0", 28)}}),
         {"assets/Fonts/Cut.ttf: not a TrueType font"}},
        // Three times the nesting limit is as refused as any deeper chain; each file is read to the limit.
        {"200 prefab files, each instancing the next", With(Sound(), Chain(200, false)), {chainDepth}},
        {"200 prefab files read leaf first",
         With(Sound(), Chain(200, true)),
         {"prefab 'Chain/P0064' is 65 levels deep; here its objects would nest deeper than 64 levels"}},
        {"8 files of 10 instances each",
         With(Sound(), Fan(8)),
         {"would create more than 50000 objects, nested prefabs included"}},
    };
    // Checks are expectations, so a failing case does not stop the rest, and the trace adds the
    // case's name to each failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = Run(c);
        EXPECT_EQ(status, c.errors.empty() ? 0 : 1) << report;
        // The colon and space before the 0 matter: a plain "0 errors" would also be found in "10
        // errors".
        if (c.errors.empty()) {
            EXPECT_NE(report.find(": 0 errors"), std::string::npos) << report;
        }
        // Pieces are looked up one by one, in any order, and errors beyond those listed do not
        // fail the case.
        for (const std::string& error : c.errors) EXPECT_NE(report.find(error), std::string::npos) << report;
    }
}

// Bad command lines: each gives a message and a failing status, never a check of some other folder.
TEST_F(Validator, BadCommandLines_FailWithAMessage) {
    // SetUp leaves no folder behind, so this call also creates `dir`, which the file below and the
    // reports need. The "nothing" folder named in a case is deliberately not created.
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "file") << "not a folder";
    // The two parts are joined by the compiler, which works only while the macro is a string
    // literal.
    const std::string sound = CHAINSLASH_SOURCE_DIR "/assets";
    // Status 2 goes with the usage text, for arguments that make no sense; status 1 is for a
    // well-formed command whose folder is missing, not a folder or empty. In "folder given twice"
    // both folders exist, so quietly picking either would bring a check instead of the usage text.
    const struct {
        const char* name;
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"value missing", "--assets", 2, "usage: chainslash-validate"},
        {"empty value", "--assets ''", 2, "usage: chainslash-validate"},
        {"empty value, attached", "--assets=", 2, "usage: chainslash-validate"},
        {"unknown flag", "--nope", 2, "usage: chainslash-validate"},
        {"folder given twice", "--assets " + sound + " --assets " + (dir / "empty").string(), 2,
         "usage: chainslash-validate"},
        {"missing folder", "--assets " + (dir / "nothing").string(), 1, "nothing: not a folder"},
        {"file for a folder", "--assets " + (dir / "file").string(), 1, "file: not a folder"},
        {"empty folder", "--assets " + (dir / "empty").string(), 1,
         "holds no prefabs, levels or data assets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "report.txt";
        // The arguments pass through the shell, which turns '' into an empty argument; without the
        // quotes that case would be the same as "value missing".
        const int status =
            std::system((std::string(VALIDATE_EXE) + " " + c.args + " >" + out.string() + " 2>&1").c_str());
        std::ifstream in(out);
        const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A validator that breaks down gives neither 1 nor 2 here, so it cannot pass for a
        // refusal.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

} // namespace
