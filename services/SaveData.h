// The service layer's persisted record: play time, settings, the A/B groups drawn once per
// installation and the display quality, stored as one JSON object in the stored settings.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pelkin::HyperCasual {

struct SaveData {
    double totalPlayTime = 0;
    bool vibrationEnabled = true;
    bool soundEnabled = true;
    bool testGroupAssigned = false;
    bool reviewRequested = false;
    // Shared with the A/B value lists handed out, which read the live list.
    std::shared_ptr<std::vector<std::string>> testGroupValues = std::make_shared<std::vector<std::string>>();
    float urpDpi = 0;
    int msaa = 1;
    bool shadowCascadeEnabled = false;
    std::string firstOpenTime;
    std::string userData;
    double prevFps = 0;
    float prevUrpDpi = 0;
    int prevMsaa = 0;
    bool prevShadowCascadeEnabled = false;
    double dFpsPerReso = 0;

    SaveData() = default;
    SaveData(float urpDpi, bool shadowCascadeEnabled);

    // An msaa of 0 becomes 1 and a urpDpi of 0 becomes `defaultUrpDpi`.
    void Verify(float defaultUrpDpi);

    // The members by their names, in declaration order; a non-finite number is written as 0, since
    // JSON cannot hold it and an unreadable record would lose the A/B groups.
    std::string ToJson() const;
    // None (with the reason in `error`) when the text is not a JSON object. A member that is missing,
    // of the wrong type or not finite keeps its fresh value, and is named in `warnings`.
    static std::optional<SaveData> FromJson(std::string_view text, std::string* error,
                                            std::vector<std::string>* warnings = nullptr);
};

} // namespace Pelkin::HyperCasual
