// Any bytes as an installation's analytics database: the report reads them or names the file
// among its problems, and still prints.
#include "AnalyticsReport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/chainslash-fuzz-report-" + std::to_string(::getpid()) + ".db";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    AnalyticsReport report;
    const bool read = report.AddInstallation(path);
    if (!read && (report.problems.empty() || report.problems.back().rfind(path, 0) != 0)) std::abort();
    if (read != (report.installations == 1)) std::abort();
    if (report.Text().empty() || report.Html().empty()) std::abort();
    ::unlink(path.c_str());
    return 0;
}
