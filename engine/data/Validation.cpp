#include "engine/data/Validation.h"

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/data/DataTypes.h"
#include "engine/data/Prefab.h"
#include "engine/data/Resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace engine {

ValidationReport ValidateAssets(const std::string& assetsDir) {
    ValidationReport report;
    RegisterDataTypes();
    if (!Paths::SetAssetsDir(assetsDir)) {
        report.errors.push_back(assetsDir + ": not a folder");
        return report;
    }
    Resources::UnloadAll();
    std::string root = Paths::AssetsDir();
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json")
            files.push_back(fs::relative(it->path(), root).generic_string());
    if (ec) report.errors.push_back(root + ": " + ec.message());
    std::sort(files.begin(), files.end());

    int id = Log::Subscribe([&](const LogMessage& m) {
        if (m.type == LogType::Error || m.type == LogType::Exception) report.errors.push_back(m.text);
    });
    for (const std::string& relative : files) {
        std::ifstream in(root + relative, std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        ReadContext context;
        context.file = Resources::DisplayName(relative);
        Json document;
        if (!ParseJson(text, document, context)) {
            for (const LoadError& e : context.errors) report.errors.push_back(e.Text());
            continue;
        }
        std::string kind = document.is_object() ? document.value("kind", std::string()) : std::string();
        std::string path = relative.substr(0, relative.size() - 5);
        if (kind == "prefab") {
            ++report.prefabs;
            Resources::Load<Prefab>(path);
        } else if (kind == "data") {
            ++report.dataAssets;
            Resources::Load<DataAsset>(path);
        } else {
            ++report.skipped;
        }
    }
    Log::Unsubscribe(id);
    Resources::UnloadAll();
    return report;
}

void PrintReport(const ValidationReport& report, std::ostream& out) {
    for (const std::string& e : report.errors) out << e << '\n';
    out << "checked " << report.prefabs << " prefabs and levels, " << report.dataAssets << " data assets ("
        << report.skipped << " other JSON files skipped): " << report.errors.size() << " errors\n";
}

} // namespace engine
