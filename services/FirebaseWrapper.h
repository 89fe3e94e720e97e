// The analytics back end behind the front end: its readiness check runs on a worker thread, then
// events and user properties go to the back end. A dummy back end is never ready, so the front
// end empties its queue without sending anything.
#pragma once

#include "services/Analytics.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace sdk {
class AnalyticsBackend;
struct StoredParam;
} // namespace sdk

namespace Pelkin::HyperCasual {

class IFirebaseWrapper {
public:
    virtual ~IFirebaseWrapper() = default;
    // Main thread; true while the readiness check runs.
    virtual bool Initializing() = 0;
    virtual bool Ready() const = 0;
    virtual void SendEvent(Analytics::Event& data) = 0;
    virtual void SendUserProperty(Analytics::UserProperty& data) = 0;
};

class FirebaseWrapper : public IFirebaseWrapper {
public:
    // The back end stores into `databasePath`; a dummy one opens nothing.
    FirebaseWrapper(bool isDummy, std::string databasePath);
    ~FirebaseWrapper() override;
    FirebaseWrapper(const FirebaseWrapper&) = delete;
    FirebaseWrapper& operator=(const FirebaseWrapper&) = delete;

    bool Initializing() override;
    bool Ready() const override { return ready.load(std::memory_order_acquire); }
    void SendEvent(Analytics::Event& data) override;
    void SendUserProperty(Analytics::UserProperty& data) override;

    // Nothing when the parameter's type has no back-end name.
    static bool CreateFirebaseParameter(const Analytics::Param& src, sdk::StoredParam& out);

private:
    void ReportCheckOutcome();

    std::unique_ptr<sdk::AnalyticsBackend> backend;
    // An event's name and parameters as stored, kept between events for their capacity.
    std::string eventName;
    std::vector<sdk::StoredParam> storedParams;
    std::thread check;
    // Written by the worker: ready first, then initializing cleared, both with release ordering.
    std::atomic<bool> initializing{false};
    std::atomic<bool> ready{false};
    // The worker's findings, read by the main thread only after it has seen initializing cleared.
    std::string statusName;
    std::string failure;
    bool outcomeReported = false;
};

} // namespace Pelkin::HyperCasual
