// A system service as the game wires it (service, CPI test kit, attribution adapter) in a private
// user data folder, with an analytics back end that records what reaches it.
#pragma once

#include "abtests/AbTestEntry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/data/Resources.h"
#include "services/AdjustWrapper.h"
#include "services/Analytics.h"
#include "services/CpiTestKit.h"
#include "services/FirebaseWrapper.h"
#include "services/SystemService.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace servicetest {

using namespace Pelkin::HyperCasual;

// Stands in for the analytics back end and keeps what it is sent in order of arrival. A test holds
// events back by setting initializing, and lets them through by clearing it.
class RecordingBackEnd : public IFirebaseWrapper {
public:
    bool Initializing() override { return initializing; }
    bool Ready() const override { return ready; }
    // Stores a copy, so the caller may reuse or change its event afterwards without altering the
    // record.
    void SendEvent(Analytics::Event& data) override { events.push_back(data); }
    void SendUserProperty(Analytics::UserProperty& data) override { properties.push_back(data); }

    // The name the event is known by: the custom name, or the type for the predefined ones.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Analytics::Event& e : events)
            names.push_back(e.Type == Analytics::EventType::Custom
                                ? e.CustomName
                                : "#" + std::to_string(static_cast<int>(e.Type)));
        return names;
    }
    // Gives the first match, or null when there is none. The pointer goes into the vector, so
    // another recorded event can invalidate it.
    const Analytics::Event* Find(const std::string& name) const {
        for (const Analytics::Event& e : events)
            if (e.CustomName == name) return &e;
        return nullptr;
    }

    bool initializing = false;
    bool ready = true;
    std::vector<Analytics::Event> events;
    std::vector<Analytics::UserProperty> properties;
};

// Null when the event has no such parameter; the result is valid only as long as the event itself.
inline const Analytics::Param* FindParam(const Analytics::Event& e, const std::string& name) {
    for (const Analytics::Param& p : e.Parameters)
        if (p.CustomName == name) return &p;
    return nullptr;
}

// SetUp makes only the folder and clean global state; the scene and the service exist after
// NextRun, which a test may call again to act out a restart.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/chainslash-service-XXXXXX";
        dataDir = mkdtemp(pattern);
        engine::Paths::SetUserDataDir(dataDir);
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        engine::Resources::UnloadAll();
        // Comes after the new folder is set, so that the settings are read from there and not from
        // an earlier test's folder.
        engine::Settings::Reset();
        engine::Time::Reset();
    }
    void TearDown() override {
        // The scene goes first, while the folder its components may use still exists.
        scene.reset();
        engine::Settings::Reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    // A new run of the program: the stored settings read again from disk, a new scene.
    SystemService* NextRun(bool start = true) {
        // The old run ends before its settings are dropped and read again. Pointers to the earlier
        // service, kit and adapter are dead from here on.
        scene.reset();
        engine::Settings::Reset();
        scene = std::make_unique<engine::Scene>();
        backEnd = std::make_shared<RecordingBackEnd>();
        auto* kitObject = engine::GameObject::Create("CpiTestKit");
        adjust = kitObject->AddComponent<AdjustWrapper>();
        kit = kitObject->AddComponent<CpiTestKit>();
        kit->adjust = adjust;
        service = engine::GameObject::Create("SystemService")->AddComponent<SystemService>();
        // The hooks are set before ManualStart, so the start already uses the recording back end
        // and the fixed draw.
        service->makeFirebase = [this](bool) { return backEnd; };
        service->drawCase = [this](int count) {
            ++draws;
            return nextCase % count;
        };
        // Passing false lets a test adjust the service or the back end and then start it itself.
        if (start) service->ManualStart(kit, entries, nullptr);
        return service;
    }

    // Runs one frame by hand, adapter and kit before the service, inside one BeginFrame and
    // EndFrame pair. Needs a NextRun first, as the pointers are null until then.
    void Frame(float dt) {
        engine::Time::BeginFrame(dt);
        adjust->Update();
        kit->Update();
        service->Update();
        engine::Time::EndFrame();
    }

    // Empty when no record has been stored yet.
    std::string StoredRecord() const { return engine::Settings::GetString(SystemService::SAVE_DATA_KEY, ""); }

    std::string dataDir;
    std::unique_ptr<engine::Scene> scene;
    AbTestEntries entries{AbTestEntry(0, "LevelTable", {"V13_1", "V14_1", "V14_2"}),
                          AbTestEntry(1, "Vibration", {"UI_off", "UI_on"})};
    // Taken modulo the count asked for: 2 gives case 2 of three but case 0 of two.
    int nextCase = 2;
    int draws = 0;
    std::shared_ptr<RecordingBackEnd> backEnd;
    // Owned by the scene's objects, not by the fixture.
    AdjustWrapper* adjust = nullptr;
    CpiTestKit* kit = nullptr;
    SystemService* service = nullptr;
};

} // namespace servicetest
