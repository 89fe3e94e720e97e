// The attribution adapter: starts the attribution service with the build's app token, sends its
// token events (empty tokens are never sent), mirrors revenue, and keeps the attribution record
// the service reports. Owned by the CPI test kit, which starts it on first use.
#pragma once

#include "engine/core/Component.h"
#include "sdk/AttributionService.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Pelkin::HyperCasual {

class AdKeys;

struct AttributionInfo {
    std::string AdId;
    std::string Network;
    std::string AdGroup;
    std::string Campaign;
    std::string Creative;
    std::string ClickLabel;
    std::string TrackerName;
    std::string TrackerToken;
    std::string CostType;
    std::optional<double> CostAmount;
    std::string CostCurrency;
    std::string FbInstallReferrer;

    std::string ToString() const;
};

class AdjustWrapper : public engine::Component {
public:
    // Campaign fields and the report delay of the attribution stand-in; an organic install without it.
    static constexpr const char* SETTINGS_PATH = "Settings/Attribution";

    static void Reflect(engine::TypeBuilder<AdjustWrapper>& t);

    AdjustWrapper();
    // A copy takes the settings only (there are none): it starts with ManualStart like any other.
    AdjustWrapper(const AdjustWrapper& other);
    ~AdjustWrapper() override;

    void ManualStart();
    bool Started() const { return adKeys != nullptr; }
    void OnMaxSdkInitialized() { CheckNewAttStatus(); }
    void CheckNewAttStatus();
    void SendPurchaseEvent(double revenue, const std::string& currencyCode);
    void SendMaxRevenueEvent(double revenue, const std::string& networkName, const std::string& adUnitId,
                             const std::string& placement);
    void OnUpdateEngagement();
    void OnLevelStart();
    void OnLevelEnd(bool justLooped);
    void SendEvent(const std::string& token);
    void OnAttributionChanged(const sdk::AttributionRecord& attribution);

    // Absent until the attribution service has reported.
    const std::optional<AttributionInfo>& Attribution() const { return attribution; }
    const sdk::AttributionService& Service() const { return service; }

    void Update() override;

private:
    std::optional<AttributionInfo> attribution;
    std::unique_ptr<AdKeys> adKeys;
    sdk::AttributionService service;
};

} // namespace Pelkin::HyperCasual
