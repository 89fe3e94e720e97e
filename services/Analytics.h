// The service layer's analytics front end: events as small typed records, queued until the back
// end is ready and then passed on in order; revenue and purchases are mirrored to attribution.
#pragma once

#include "engine/core/Object.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pelkin::HyperCasual {

class AdjustWrapper;
class IFirebaseWrapper;

// A store item as the purchase event reads it; the game has no purchase flow that makes one.
struct StoreItem {
    std::string id;
    double localizedPrice = 0;
    std::string currencyCode;
    std::string priceText;
};

class Analytics {
public:
    enum class EventType : int32_t { AppOpen = 0, LevelStart = 1, LevelEnd = 2, Custom = 3 };
    enum class ParamType : int32_t { LevelName = 0, Index = 1, Custom = 2 };
    enum class ValueType : int32_t { Int = 0, Float = 1, String = 2 };

    // Longest string value sent, in UTF-16 code units as the back end counts them.
    static constexpr size_t MAX_STRING_UNITS = 99;

    struct Param {
        ParamType Type = ParamType::Custom;
        // Which of the three values is meaningful.
        ValueType ValueKind = ValueType::Int;
        std::string CustomName;
        int64_t IntValue = 0;
        double FloatValue = 0;
        std::string StringValue;

        Param(ParamType type, int64_t value);
        // A non-finite value is sent as 0: the back end's records cannot hold it.
        Param(ParamType type, double value);
        // Missing text is sent empty, long text cut to MAX_STRING_UNITS.
        Param(ParamType type, std::optional<std::string_view> value);
        Param(std::string customName, int64_t value);
        Param(std::string customName, double value);
        Param(std::string customName, std::optional<std::string_view> value);
        Param(std::string customName, const char* value);
        Param(std::string customName, const std::string& value)
            : Param(std::move(customName), std::optional<std::string_view>(value)) {}

        // `text` cut to its first MAX_STRING_UNITS UTF-16 units, never inside a character.
        static std::string CutText(std::string_view text);
    };

    struct Event {
        EventType Type = EventType::Custom;
        // Set only for Custom events.
        std::string CustomName;
        std::vector<Param> Parameters;

        Event(EventType type, std::vector<Param> parameters)
            : Type(type), Parameters(std::move(parameters)) {}
        Event(std::string customName, std::vector<Param> parameters)
            : Type(EventType::Custom), CustomName(std::move(customName)), Parameters(std::move(parameters)) {}
    };

    struct UserProperty {
        std::vector<std::pair<std::string, std::string>> Pairs;
    };

    explicit Analytics(engine::Handle<AdjustWrapper> adjust) : adjust(adjust) {}

    // The back end, absent until the system service's start routine makes it.
    void SetFirebase(std::shared_ptr<IFirebaseWrapper> backEnd);
    void ManualUpdate() { TrySend(); }
    void TrySend();

    void AddEvent(EventType eventType, std::vector<Param> parameters);
    void AddEvent(std::string customEventName, std::vector<Param> parameters);
    void AddErrorEvent(std::string_view message);
    void AddRevenueEvent(std::string_view userPlacement, double revenue, const std::string& networkName,
                         const std::string& adUnitId, const std::string& maxPlacement);
    void AddPurchaseEvent(const StoreItem& item);
    void SetUserProperty(std::vector<std::pair<std::string, std::string>> pairs);

    size_t QueuedCount() const { return eventQueue.size(); }
    const std::deque<Event>& Queue() const { return eventQueue; }
    bool UserPropertySent() const { return userPropertySent; }

private:
    void AddEvent(EventType eventType, std::string customEventName, std::vector<Param> parameters);
    void SendEvent(Event& ev);
    void SendUserProperty();

    std::deque<Event> eventQueue;
    // The revenue event, filled in place for each one: when nothing waits to be sent it goes
    // straight to the back end, and a warm game reports revenue without allocating.
    Event revenueEvent{"pk_revenue", {}};
    std::optional<UserProperty> userProperty;
    // Only the first set of user properties in a run reaches the back end.
    bool userPropertySent = false;
    engine::Handle<AdjustWrapper> adjust;
    std::shared_ptr<IFirebaseWrapper> firebase;
};

} // namespace Pelkin::HyperCasual
