/*
 * Chooses the key set the build uses and fills it from a JSON settings text. Instantiate asks a
 * replaceable factory for the object; by default that is AdKeysCpiTest, whose constructor loads
 * the text and copies the strings it finds.
 */
#include "services/AdKeys.h"

#include "engine/core/Log.h"
#include "engine/data/Asset.h"
#include "engine/data/Resources.h"

#include <nlohmann/json.hpp>

namespace Pelkin::HyperCasual {
namespace {

// The build's derived class; there is no way to list a program's types, so it is named here.
AdKeys::Factory& DerivedFactory() {
    // Local to the function, so Register also works during static initialisation of another source
    // file.
    static AdKeys::Factory factory = [] {
        return std::unique_ptr<AdKeys>(std::make_unique<AdKeysCpiTest>());
    };
    return factory;
}

} // namespace

void AdKeys::Register(Factory factory) {
    DerivedFactory() = std::move(factory);
}

std::unique_ptr<AdKeys> AdKeys::Instantiate() {
    if (const Factory& factory = DerivedFactory()) return factory();
    engine::Log::Error("AdKeys の派生クラスが見当たりません。");
    return std::make_unique<AdKeys>();
}

AdKeysCpiTest::AdKeysCpiTest() {
    const std::shared_ptr<engine::TextAsset> file = engine::Resources::Load<engine::TextAsset>(SETTINGS_PATH);
    if (!file) return;
    // With exceptions switched off, malformed text gives a discarded value, which is not an
    // object, so the check below catches it too.
    const nlohmann::json keys = nlohmann::json::parse(file->text, nullptr, false);
    if (!keys.is_object()) {
        // The reason only: the text holds the keys.
        engine::Log::Error(std::string(SETTINGS_PATH) + " is not a JSON object; every key stays empty");
        return;
    }
    // A key that is absent or not a string leaves its member empty.
    const auto read = [&keys](const char* name, std::string& out) {
        const auto it = keys.find(name);
        if (it != keys.end() && it->is_string()) out = it->get<std::string>();
    };
    read("MaxInterstitialAdUnitId", interstitial);
    read("MaxRewardedAdUnitId", rewarded);
    read("MaxBannerAdUnitId", banner);
    read("AdjustAppToken", appToken);
    read("AdjustEngagementEventToken", engagement);
    read("AdjustLevelEndEventToken", levelEnd);
    read("AdjustLevelLoopEventToken", levelLoop);
    read("AdjustLevelStartEventToken", levelStart);
}

} // namespace Pelkin::HyperCasual
