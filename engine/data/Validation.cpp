/*
 * Checks a whole assets folder by loading it the way the game would. ValidateAssets points Paths
 * at the folder, lists its .json files and hands each one to CheckFile, which parses it just far
 * enough to read its "kind" and then loads it through Resources. Problems found here go straight
 * into the report, while errors the loaders only log reach it through a Log subscription that is
 * open during the checks. Repeated messages are dropped at the end.
 */
#include "engine/data/Validation.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/data/DataTypes.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace fs = std::filesystem;

namespace engine {
namespace {

// Lists the .json files below `root` as relative paths; anything else named like one is an error,
// because a resource path would find it first.
std::vector<std::string> ListJsonFiles(const std::string& root, ValidationReport& report) {
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code forms report a failed step through ec instead of throwing. The first failure
    // ends the walk, is reported below, and the files found so far are still checked.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        std::string relative = fs::relative(it->path(), root, ec).generic_string();
        if (ec) break;
        // A separate code, so an entry whose type can't be read is reported as not a file without
        // ending the walk.
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            files.push_back(relative);
        else
            report.errors.push_back(Resources::DisplayName(relative) + ": not a file, though named like one");
    }
    if (ec) report.errors.push_back(root + ": " + ec.message());
    // Directory order is unspecified; sorting keeps the report's order the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

void CheckFile(const std::string& root, const std::string& relative, const ValidationRules& rules,
               ValidationReport& report) {
    std::ifstream in(root + relative, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    ReadContext context;
    context.file = Resources::DisplayName(relative);
    Json document;
    if (ParseJson(text, document, context)) {
        if (!document.is_object()) context.Error("expected a JSON object");
    }
    if (context.Failed()) {
        for (const LoadError& e : context.errors) report.errors.push_back(e.Text());
        return;
    }
    // A file without a "kind" is counted as skipped, not as an error.
    auto kindValue = document.find("kind");
    if (kindValue == document.end()) {
        ++report.skipped;
        return;
    }
    // Lives to the end of the function, so the unknown-kind error below is also located at /kind.
    PointerScope kindScope(context, "kind");
    if (!kindValue->is_string()) {
        context.Error("expected a string naming what the file is");
        report.errors.push_back(context.errors.back().Text());
        return;
    }
    const std::string& kind = kindValue->get_ref<const std::string&>();
    // Drops the five characters of ".json", which ListJsonFiles made sure are there:
    // "Levels/L1.json" loads as "Levels/L1".
    const std::string path = relative.substr(0, relative.size() - 5);
    if (kind == "prefab") {
        // Counted before loading, so a prefab that fails to load still counts as checked. The rule
        // runs only on one that loaded.
        ++report.prefabs;
        auto prefab = Resources::Load<Prefab>(path);
        if (prefab && rules.prefab) rules.prefab(*prefab, context.file, report);
    } else if (kind == "data") {
        ++report.dataAssets;
        auto asset = Resources::Load<DataAsset>(path);
        if (asset && rules.dataAsset) rules.dataAsset(*asset, context.file, report);
    } else if (std::find(rules.otherKinds.begin(), rules.otherKinds.end(), kind) != rules.otherKinds.end()) {
        ++report.skipped;
    } else {
        std::string known = "\"prefab\", \"data\"";
        for (const std::string& other : rules.otherKinds) known += ", \"" + other + "\"";
        context.Error("unknown kind '" + kind + "' (known: " + known + ")");
        report.errors.push_back(context.errors.back().Text());
    }
}

} // namespace

ValidationReport ValidateAssets(const std::string& assetsDir, const ValidationRules& rules) {
    ValidationReport report;
    RegisterDataTypes();
    if (!Paths::SetAssetsDir(assetsDir)) {
        report.errors.push_back(assetsDir + ": not a folder");
        return report;
    }
    // Drops anything cached earlier, so that files are read from this folder.
    Resources::UnloadAll();
    // CheckFile joins root and relative path without adding a separator, so root has to end in
    // one.
    const std::string root = Paths::AssetsDir();
    const std::vector<std::string> files = ListJsonFiles(root, report);

    // The callback holds a reference to the local report, so it must be unsubscribed before this
    // function returns.
    int id = Log::Subscribe([&](const LogMessage& m) {
        if (m.type == LogType::Error || m.type == LogType::Exception) report.errors.push_back(m.text);
    });
    // One broken file must not hide the others: whatever escapes a check becomes its error.
    for (const std::string& relative : files) {
        try {
            CheckFile(root, relative, rules, report);
        } catch (const std::exception& e) {
            report.errors.push_back(Resources::DisplayName(relative) + ": " + e.what());
        }
    }
    if (report.prefabs + report.dataAssets == 0)
        report.errors.push_back(root + ": holds no prefabs, levels or data assets");
    if (rules.finish) {
        try {
            rules.finish(report);
        } catch (const std::exception& e) {
            report.errors.push_back(root + ": " + e.what());
        }
    }
    // After finish, so errors logged by that rule are collected too.
    Log::Unsubscribe(id);
    Resources::UnloadAll();
    // A broken prefab is reported again by each file that instances it; once is enough.
    std::unordered_set<std::string> seen;
    // insert reports false for a text already seen, so the first of each stays in its place: A, B,
    // A becomes A, B.
    std::erase_if(report.errors, [&](const std::string& e) { return !seen.insert(e).second; });
    return report;
}

void PrintReport(const ValidationReport& report, std::ostream& out) {
    for (const std::string& e : report.errors) out << e << '\n';
    out << "checked " << report.prefabs << " prefabs and levels, " << report.dataAssets << " data assets ("
        << report.skipped << " other JSON files skipped): " << report.errors.size() << " errors\n";
}

} // namespace engine
