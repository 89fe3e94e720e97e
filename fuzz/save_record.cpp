// Any bytes in the stored settings file: the store loads them or moves the file aside (never losing
// it), and the save record read from it writes back to JSON that reads as the same record.
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Settings.h"
#include "framework/MainSystem.h"
#include "services/SaveData.h"
#include "services/SystemService.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Pelkin::HyperCasual::SaveData;

constexpr const char* SAVE_KEY = Pelkin::HyperCasual::SystemService::SAVE_DATA_KEY;
constexpr const char* LEVEL_KEY = Corvane::MainSystem::LEVEL_INDEX_KEY;

// Finite fields compare by value; ToJson writes a non-finite one as 0.
bool SameRecord(const SaveData& a, const SaveData& b) {
    return a.ToJson() == b.ToJson() && *a.testGroupValues == *b.testGroupValues && a.msaa == b.msaa &&
           a.firstOpenTime == b.firstOpenTime && a.userData == b.userData;
}

void CheckRecord(std::string_view text) {
    std::string error;
    std::optional<SaveData> record = SaveData::FromJson(text, &error);
    if (!record) {
        if (error.empty()) std::abort();
        return;
    }
    std::optional<SaveData> again = SaveData::FromJson(record->ToJson(), &error);
    if (!again || !SameRecord(*record, *again)) std::abort();
}

std::string Folder() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/chainslash-fuzz-save-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        engine::Log::SetStderrLevel(engine::LogType::Exception);
        engine::Paths::SetUserDataDir(made);
        static std::string made_ = made;
        std::atexit([] { fs::remove_all(made_); });
        return made_ + "/";
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = Folder();
    const std::string path = dir + "settings.json";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
        std::fclose(f);
    }
    engine::Settings::Reset();
    engine::Settings::Load();
    // The store either took the file or moved it aside with its bytes intact.
    size_t backups = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() == "settings.json") continue;
        ++backups;
        FILE* f = std::fopen(entry.path().c_str(), "rb");
        std::string kept;
        char chunk[4096];
        for (size_t n; f && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) kept.append(chunk, n);
        if (f) std::fclose(f);
        if (kept != bytes) std::abort();
        fs::remove(entry.path());
    }
    const bool tookFile = fs::exists(path);
    if (tookFile == (backups == 1) || backups > 1) std::abort();

    CheckRecord(bytes);
    if (engine::Settings::HasKey(SAVE_KEY)) CheckRecord(engine::Settings::GetString(SAVE_KEY));
    // What was loaded saves and loads back unchanged.
    if (tookFile) {
        const std::string record = engine::Settings::GetString(SAVE_KEY);
        const int level = engine::Settings::GetInt(LEVEL_KEY, -7);
        if (!engine::Settings::Save()) std::abort();
        engine::Settings::Reset();
        if (engine::Settings::GetString(SAVE_KEY) != record ||
            engine::Settings::GetInt(LEVEL_KEY, -7) != level)
            std::abort();
    }
    engine::Settings::Reset();
    fs::remove(path);
    return 0;
}
