// Stand-ins for the service layer, the A/B test manager and the game's level, recording what the
// framework asks of them.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/Event.h"
#include "framework/AbTestChoices.h"
#include "framework/AbstractLevel.h"
#include "framework/LevelMasterData.h"
#include "framework/PlayerInterfaces.h"
#include "framework/Promise.h"
#include "framework/SystemInterfaces.h"

#include <memory>
#include <string>
#include <vector>

namespace fakes {

// One request to play a sound, cut down to the name, volume and pitch; the other arguments are
// dropped.
struct SoundCall {
    std::string name;
    float volume;
    float pitch;
};

// Every service-layer role at once, with one shared call log.
class FakeServices : public engine::Component,
                     public Corvane::ISystemSetup,
                     public Corvane::ISystemLateSetup,
                     public Corvane::ISystemGameStart,
                     public Corvane::ISystemGameEnd,
                     public Corvane::IScreenInput,
                     public Corvane::IInterstitialPlayer,
                     public Corvane::ISoundPlayer,
                     public Corvane::IVibrationPlayer {
public:
    // Setup, late setup, start, end and vibration all write to the same list, so a test can check
    // their order as well as their presence.
    void HandleSetup() override { calls.push_back("setup"); }
    void HandleLateSetup() override { calls.push_back("late"); }
    void HandleGameStart() override { calls.push_back("start"); }
    void HandleGameEnd(bool isJustLooped) override { calls.push_back(isJustLooped ? "end looped" : "end"); }
    bool IsPointerDown() const override { return pointerDown; }
    engine::Vector2 ScreenPosition() const override { return screenPosition; }
    // Fixed at zero; it does not follow screenPosition.
    engine::Vector2 NormalizedScreenPosition() const override { return {0, 0}; }
    void OnPointerDown(const engine::PointerEventData&) override {}
    void OnPointerUp(const engine::PointerEventData&) override {}
    Corvane::AwaitableEnumerator CoTryShowInterstitial(float interval) override {
        interstitials.push_back(interval);
        // Needs a CoroutioneManager in the scene, since Delay throws without one. No token is
        // passed, so destroying this component does not cancel the wait.
        return Corvane::Promise::Delay(interstitialMilliseconds);
    }
    int PlaySe(const std::string& name, float volume, bool, bool, float pitch, float, bool) override {
        sounds.push_back({name, volume, pitch});
        // The two sound methods share one list but return different numbers, 3 here and 4 from
        // PlaySeIfLouder, so the result tells a caller's choice apart where the list cannot.
        return 3;
    }
    int PlaySeIfLouder(const std::string& name, float volume, float pitch, bool) override {
        sounds.push_back({name, volume, pitch});
        return 4;
    }
    // Logged whether or not vibration is enabled, so a test can see if the caller looked at the
    // setting itself.
    void PlayVibration() override { calls.push_back("vibrate"); }
    bool VibrationEnabled() const override { return vibrationEnabled; }
    void HandleToggleVibration() override { vibrationEnabled = !vibrationEnabled; }

    std::vector<std::string> calls;
    std::vector<float> interstitials;
    // How long an advertisement attempt takes; it runs on, like a real one, whoever waits for it.
    int interstitialMilliseconds = 0;
    std::vector<SoundCall> sounds;
    bool pointerDown = false;
    engine::Vector2 screenPosition{0, 0};
    bool vibrationEnabled = true;
};

class FakeAbTests : public engine::Component, public Corvane::IAbTestChoices {
public:
    // Writes data even when it returns false. The flag and the pointer are set separately, so a
    // test can also report a table that is null.
    bool TryGetLevelTable(std::shared_ptr<Corvane::LevelMasterData>& data) override {
        data = levelTable;
        return hasLevelTable;
    }
    // An empty case name stands for no case assigned; set vibrationCase to make the call succeed.
    bool TryGetVibrationCase(std::string& assignedCase) override {
        assignedCase = vibrationCase;
        return !vibrationCase.empty();
    }
    size_t TestUnitCount() const override { return 0; }
    // Null for every index, in keeping with the count of 0.
    engine::Component* TestUnitAt(size_t) const override { return nullptr; }
    bool hasLevelTable = false;
    std::shared_ptr<Corvane::LevelMasterData> levelTable;
    std::string vibrationCase;
};

// Can complete or fail on demand. The accessors return references to the public events, so a
// listener added through the interface hears what a test invokes on the member directly.
class FakeCondition : public engine::Component,
                      public Corvane::ILevelCompleteCondition,
                      public Corvane::ILevelFailCondition {
public:
    engine::Event<>& OnComplete() override { return onComplete; }
    engine::Event<>& OnFail() override { return onFail; }
    engine::Event<> onComplete;
    engine::Event<> onFail;
};

// Overrides nothing, so what a test sees is the behaviour of AbstractLevel itself.
class FakeLevel : public Corvane::AbstractLevel {};

// Remembers the level handed to it. The pointer stays null until SetLevel is called, and it does
// not own the level.
class LevelWatcher : public engine::Component, public Corvane::INeedsLevel<Corvane::AbstractLevel> {
public:
    void SetLevel(Corvane::AbstractLevel* level) override { received = level; }
    Corvane::AbstractLevel* received = nullptr;
};

} // namespace fakes
