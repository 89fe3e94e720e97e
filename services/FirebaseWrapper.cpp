/*
 * The constructor starts the dependency check on a worker, and the main thread polls Initializing
 * until it turns false; that first false also joins the worker and logs the outcome. From then on,
 * events and user properties pass only if Ready is true, and are otherwise dropped. Each event is
 * translated into the back end's names and parameter records before it is logged.
 */
#include "services/FirebaseWrapper.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "sdk/AnalyticsBackend.h"

#include <exception>

namespace Pelkin::HyperCasual {

FirebaseWrapper::FirebaseWrapper(bool isDummy, std::string databasePath) {
    // Leaves the back end null and both flags false, so Initializing is false at once, with
    // nothing to report, and both send methods return early.
    if (isDummy) return;
    backend = std::make_unique<sdk::AnalyticsBackend>(std::move(databasePath));
    // Raised before the thread exists. In the other order a quick worker could clear it first, and
    // it would then stay true for good.
    initializing.store(true, std::memory_order_release);
    // The worker only records the outcome and publishes the flags; log handlers feed the event
    // queue, which only the main thread touches, so the logging waits for the main thread.
    check = std::thread([this] {
        bool available = false;
        try {
            const sdk::AnalyticsBackend::Status status = backend->CheckAndFixDependencies();
            statusName = sdk::AnalyticsBackend::StatusName(status);
            available = status == sdk::AnalyticsBackend::Status::Available;
            if (!available) failure = backend->FailureReason();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // This order matters: a main thread that sees initializing cleared through its acquire
        // load also sees the final ready flag and both strings.
        ready.store(available, std::memory_order_release);
        initializing.store(false, std::memory_order_release);
    });
}

FirebaseWrapper::~FirebaseWrapper() {
    // Destroying a joinable thread ends the program, and the worker uses the back end and the
    // strings, so destruction waits for the check to finish.
    if (check.joinable()) check.join();
}

bool FirebaseWrapper::Initializing() {
    if (initializing.load(std::memory_order_acquire)) return true;
    if (backend && !outcomeReported) ReportCheckOutcome();
    return false;
}

void FirebaseWrapper::ReportCheckOutcome() {
    // Set before any logging, so a log handler that leads back to Initializing does not report
    // twice.
    outcomeReported = true;
    if (check.joinable()) check.join();
    // No status name means the check threw before giving one. An exception after that point keeps
    // the name and is logged as an error below, since ready stays false.
    if (statusName.empty()) {
        engine::Log::Exception("FirebaseApp.CheckAndFixDependenciesAsync failed: " + failure);
        return;
    }
    engine::Log::Info("FirebaseApp.CheckAndFixDependenciesAsync End: time=" +
                      std::to_string(engine::Time::realtimeSinceStartup()) + " Status=" + statusName);
    if (!Ready()) engine::Log::Error("Firebase Dependencies error: " + statusName + " (" + failure + ")");
}

// Sets the name and the one value field that matches the kind; the other value fields are left
// alone, so the caller clears them first.
bool FirebaseWrapper::CreateFirebaseParameter(const Analytics::Param& src, sdk::StoredParam& out) {
    switch (src.Type) {
    case Analytics::ParamType::Custom:
        out.name = src.CustomName;
        break;
    case Analytics::ParamType::Index:
        out.name = sdk::AnalyticsBackend::PARAM_INDEX;
        break;
    case Analytics::ParamType::LevelName:
        out.name = sdk::AnalyticsBackend::PARAM_LEVEL_NAME;
        break;
    default:
        return false;
    }
    switch (src.ValueKind) {
    case Analytics::ValueType::String:
        out.kind = sdk::StoredParam::Kind::String;
        out.stringValue = src.StringValue;
        return true;
    case Analytics::ValueType::Float:
        out.kind = sdk::StoredParam::Kind::Float;
        out.floatValue = src.FloatValue;
        return true;
    case Analytics::ValueType::Int:
        out.kind = sdk::StoredParam::Kind::Int;
        out.intValue = src.IntValue;
        return true;
    }
    return false;
}

void FirebaseWrapper::SendEvent(Analytics::Event& data) {
    if (!backend || !Ready()) return;
    std::string& name = eventName;
    name.clear();
    switch (data.Type) {
    case Analytics::EventType::AppOpen:
        name = sdk::AnalyticsBackend::EVENT_APP_OPEN;
        break;
    case Analytics::EventType::LevelStart:
        name = sdk::AnalyticsBackend::EVENT_LEVEL_START;
        break;
    case Analytics::EventType::LevelEnd:
        name = sdk::AnalyticsBackend::EVENT_LEVEL_END;
        break;
    case Analytics::EventType::Custom:
        name = data.CustomName;
        break;
    }
    // A custom event without a name is dropped here.
    if (name.empty()) return;
    // Filled in place: a kept parameter's texts keep their capacity.
    std::vector<sdk::StoredParam>& params = storedParams;
    if (params.size() < data.Parameters.size()) params.resize(data.Parameters.size());
    size_t count = 0;
    for (const Analytics::Param& p : data.Parameters) {
        // The slot advances only when a parameter is accepted, so the next one overwrites a
        // rejected one: of three with the second refused, slots 0 and 1 are sent. The values are
        // cleared because the slot may still hold an earlier event's.
        sdk::StoredParam& stored = params[count];
        stored.intValue = 0;
        stored.floatValue = 0;
        stored.stringValue.clear();
        if (CreateFirebaseParameter(p, stored)) ++count;
    }
    params.resize(count);
    backend->LogEvent(name, params);
}

void FirebaseWrapper::SendUserProperty(Analytics::UserProperty& data) {
    if (!backend || !Ready()) return;
    for (const auto& [key, value] : data.Pairs) backend->SetUserProperty(key, value);
}

} // namespace Pelkin::HyperCasual
