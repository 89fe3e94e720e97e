/*
 * Builds typed event records and hands them to the back end in the order they were added. Every
 * queued event goes through the private AddEvent, which appends it and calls TrySend at once;
 * ManualUpdate calls TrySend again, so events held back during initialization leave later. User
 * properties go out ahead of waiting events. Revenue events may skip the queue when nothing is
 * ahead of them, and revenue and purchases are also passed to the attribution adapter if there is
 * one.
 */
#include "services/Analytics.h"

#include "engine/core/Log.h"
#include "services/AdjustWrapper.h"
#include "services/FirebaseWrapper.h"

#include <cmath>
#include <cstdio>

namespace Pelkin::HyperCasual {
namespace {

double Finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// Length in bytes of the UTF-8 sequence starting with `lead`; 1 for a stray byte, so any text is walked.
size_t SequenceLength(unsigned char lead) {
    // Bytes that cannot start a sequence fall through to 1: 0xF5 fails this test and then the
    // upper bound of the next one, while 0x80 and 0xC0 reach the last line.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

} // namespace

std::string Analytics::Param::CutText(std::string_view text) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Limited to the bytes left, so a sequence broken off at the end of the text cannot carry
        // the index past it.
        const size_t length = std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        // Characters beyond the basic plane take two UTF-16 units.
        const size_t need = length == 4 ? 2 : 1;
        // Stops before a character that does not fit whole: with 98 units used, a two-unit
        // character would make 100, over the limit of 99, so the result ends at 98.
        if (units + need > MAX_STRING_UNITS) break;
        units += need;
        i += length;
    }
    return std::string(text.substr(0, i));
}

Analytics::Param::Param(ParamType type, int64_t value)
    : Type(type), ValueKind(ValueType::Int), IntValue(value) {}
Analytics::Param::Param(ParamType type, double value)
    : Type(type), ValueKind(ValueType::Float), FloatValue(Finite(value)) {}
Analytics::Param::Param(ParamType type, std::optional<std::string_view> value)
    : Type(type), ValueKind(ValueType::String), StringValue(value ? CutText(*value) : std::string()) {}
Analytics::Param::Param(std::string customName, int64_t value)
    : Type(ParamType::Custom), ValueKind(ValueType::Int), CustomName(std::move(customName)), IntValue(value) {
}
Analytics::Param::Param(std::string customName, double value)
    : Type(ParamType::Custom), ValueKind(ValueType::Float), CustomName(std::move(customName)),
      FloatValue(Finite(value)) {}
Analytics::Param::Param(std::string customName, std::optional<std::string_view> value)
    : Type(ParamType::Custom), ValueKind(ValueType::String), CustomName(std::move(customName)),
      StringValue(value ? CutText(*value) : std::string()) {}
// A null pointer becomes missing text here, because building a string_view from null is undefined
// behaviour.
Analytics::Param::Param(std::string customName, const char* value)
    : Param(std::move(customName), value ? std::optional<std::string_view>(value) : std::nullopt) {}

void Analytics::SetFirebase(std::shared_ptr<IFirebaseWrapper> backEnd) {
    // Only stores the pointer; waiting events go out at the next TrySend.
    firebase = std::move(backEnd);
}

void Analytics::AddEvent(EventType eventType, std::vector<Param> parameters) {
    AddEvent(eventType, std::string(), std::move(parameters));
}

void Analytics::AddEvent(std::string customEventName, std::vector<Param> parameters) {
    AddEvent(EventType::Custom, std::move(customEventName), std::move(parameters));
}

void Analytics::AddEvent(EventType eventType, std::string customEventName, std::vector<Param> parameters) {
    if (eventType == EventType::Custom)
        eventQueue.emplace_back(std::move(customEventName), std::move(parameters));
    else
        eventQueue.emplace_back(eventType, std::move(parameters));
    TrySend();
}

void Analytics::TrySend() {
    // Everything stays queued while the back end is absent or still initializing.
    if (!firebase || firebase->Initializing()) return;
    if (!userPropertySent && userProperty) SendUserProperty();
    while (!eventQueue.empty()) {
        // Taken off the queue before sending, so an event added during the send joins a consistent
        // queue and is handled by this same loop.
        Event ev = std::move(eventQueue.front());
        eventQueue.pop_front();
        SendEvent(ev);
    }
}

void Analytics::SendEvent(Event& ev) {
    // Once initialization has ended without the back end becoming ready, events are discarded
    // here, which keeps the queue from growing. Callers must have checked that the back end
    // exists.
    if (firebase->Ready()) firebase->SendEvent(ev);
}

void Analytics::SendUserProperty() {
    if (firebase->Ready()) firebase->SendUserProperty(*userProperty);
    // Set even when the back end was not ready, so TrySend does not come back to it.
    userPropertySent = true;
}

void Analytics::SetUserProperty(std::vector<std::pair<std::string, std::string>> pairs) {
    userProperty = UserProperty{std::move(pairs)};
    TrySend();
}

void Analytics::AddErrorEvent(std::string_view message) {
    AddEvent("pk_error", {Param("arg", std::optional<std::string_view>(message))});
}

void Analytics::AddRevenueEvent(std::string_view userPlacement, double revenue,
                                const std::string& networkName, const std::string& adUnitId,
                                const std::string& maxPlacement) {
    // Param has no default constructor, so resize needs a filler value; both entries are
    // overwritten right away, and from the second call on the size is already 2.
    revenueEvent.Parameters.resize(2, Param("", int64_t{0}));
    revenueEvent.Parameters[0] = Param("placement", std::optional<std::string_view>(userPlacement));
    revenueEvent.Parameters[1] = Param("revenue", revenue);
    // What TrySend would do with this event alone in the queue.
    if (eventQueue.empty() && firebase && !firebase->Initializing() && (userPropertySent || !userProperty))
        SendEvent(revenueEvent);
    else
        AddEvent(revenueEvent.CustomName, revenueEvent.Parameters);
    // The attribution adapter may be missing (no test kit in this build): the event above still counts.
    if (AdjustWrapper* target = adjust.Get())
        target->SendMaxRevenueEvent(revenue, networkName, adUnitId, maxPlacement);
}

void Analytics::AddPurchaseEvent(const StoreItem& item) {
    AddEvent("pk_purchase", {Param("id", item.id), Param("price", item.localizedPrice),
                             Param("currency", item.currencyCode)});
    if (AdjustWrapper* target = adjust.Get())
        target->SendPurchaseEvent(item.localizedPrice, item.currencyCode);
    char price[64];
    // %g keeps six significant digits, so 1234567 is logged as 1.23457e+06; the event and the
    // adapter get the number itself.
    std::snprintf(price, sizeof price, "%g", item.localizedPrice);
    engine::Log::Info("PurchaseEvent: " + item.id + " " + price + " " + item.currencyCode + " " +
                      item.priceText);
}

} // namespace Pelkin::HyperCasual
