// Shared pieces of the slash tests: a feedback recorder in place of the main system, a module
// that logs its switching, and a slash-man rig built in code.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "slash/ISlashModule.h"
#include "slash/SlashFeedback.h"
#include "slash/SlashMan.h"

#include <memory>
#include <string>
#include <vector>

struct RecordingFeedback : SlashFeedback {
    struct Sound {
        std::string name;
        float volume, pitch;
        bool randomPitch;
    };
    std::vector<Sound> sounds;
    std::vector<std::pair<float, float>> shakes;
    std::vector<float> hitStops;
    int vibrations = 0;

    RecordingFeedback() { SlashFeedback::Install(this); }
    ~RecordingFeedback() override { SlashFeedback::Install(nullptr); }
    int PlaySE2(const std::string& name, float volume, float pitch, bool useRandomPitch) override {
        sounds.push_back({name, volume, pitch, useRandomPitch});
        return 0;
    }
    void PlayVibration() override { ++vibrations; }
    void ShakeCamera(float duration, float amount) override { shakes.emplace_back(duration, amount); }
    void HitStop(float duration) override { hitStops.push_back(duration); }
};

// Appends "activate <ratio>" and "deactivate" to a shared log.
struct LoggingModule : engine::Component, ISlashModule {
    std::shared_ptr<std::vector<std::string>> log;
    void Activate(float dragRatio) override {
        if (log) log->push_back("activate " + std::to_string(dragRatio));
    }
    void Deactivate() override {
        if (log) log->push_back("deactivate");
    }
};

// root (SlashMan) > Position > Rotation > Slash > Root > Module, in the scene of `scene`'s choice.
inline SlashMan* BuildRig(engine::GameObject* root, std::shared_ptr<std::vector<std::string>> log) {
    auto* position = engine::GameObject::Create("Position", root->transform());
    auto* rotation = engine::GameObject::Create("Rotation", position->transform());
    auto* slashLayer = engine::GameObject::Create("Slash", rotation->transform());
    auto* rootObject = engine::GameObject::Create("Root", slashLayer->transform());
    auto* module = engine::GameObject::Create("Module", rootObject->transform());
    module->AddComponent<LoggingModule>()->log = std::move(log);
    auto* man = root->AddComponent<SlashMan>();
    man->positionLayer = position;
    man->rotationLayer = rotation;
    man->slashLayer = slashLayer;
    man->rootObject = rootObject;
    return man;
}
