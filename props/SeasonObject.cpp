/*
 * Picks one entry of a template list and tracks the child spawned from it. Binding a level runs
 * Init, which copies listC, picks an index from the loop count, removes the old child and spawns
 * the new one; Next does the same from the following index. The index is drawn before the spawn
 * chance, so with a seeded level this order decides the outcome. Loop count and template paths
 * come from one shared Environment when its functions are set, otherwise from the main system.
 */
#include "props/SeasonObject.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "engine/data/Resources.h"
#include "framework/MainSystem.h"
#include "framework/ResourceManager.h"
#include "slash/LocalLevel.h"

#include <algorithm>

namespace {
SeasonObject::Environment& CurrentEnvironment() {
    static SeasonObject::Environment environment;
    return environment;
}
} // namespace

void SeasonObject::SetEnvironment(Environment environment) {
    CurrentEnvironment() = std::move(environment);
}

int SeasonObject::LoopCount() {
    if (const auto& own = CurrentEnvironment().loopCount) return own();
    const Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton();
    return mainSystem ? mainSystem->LoopCount() : 0;
}

float SeasonObject::RandomValue() {
    Corvane::AbstractLevel* owner = level.Get();
    // Falls back to the engine's global random numbers while no level is bound.
    return owner ? owner->Random().Value() : engine::Random::Value();
}

int SeasonObject::RandomIndex(int count) {
    Corvane::AbstractLevel* owner = level.Get();
    return owner ? owner->Random().Next(0, count) : engine::Random::Range(0, count);
}

void SeasonObject::SetLevel(LocalLevel* value) {
    // The conversion to AbstractLevel needs the full LocalLevel type, which the header only
    // forward-declares.
    BindLevel(value);
}

void SeasonObject::BindLevel(Corvane::AbstractLevel* value) {
    // Set before Init, whose random draws go through this level.
    level.Reset(value);
    if (value) Init();
}

void SeasonObject::Init() {
    list = listC;
    UpdateIndex(LoopCount());
    Clear();
    Pop();
}

void SeasonObject::UpdateIndex(int value) {
    if (list.empty()) {
        index = -1;
        return;
    }
    // Matters in Random mode, where it skips the draw; the other modes map 0 to entry 0 anyway.
    if (value == 0 && isFirstAbsoluteZero) {
        index = 0;
        return;
    }
    const int count = Count();
    int chosen = value;
    switch (mode) {
    case Mode::Random: {
        chosen = RandomIndex(count);
        break;
    }
    case Mode::Sequential:
        break;
    case Mode::Loop:
        // Loop count 7 with 3 entries gives 7 % 3 = 1, while Sequential passes 7 on and SetIndex
        // holds it at 2. An empty list has already returned, so count is not 0.
        chosen = value % count;
        break;
    }
    SetIndex(chosen);
}

void SeasonObject::SetIndex(int value) {
    index = list.empty() ? -1 : std::clamp(value, 0, Count() - 1);
}

// Overwrites current without destroying what it held, so call Clear first, as Init and Next do.
void SeasonObject::Pop() {
    if (index < 0 || list.empty() || index >= Count()) return;
    if (isFirstNoInstantiate && LoopCount() == 0) return;
    // At 1 or more no random number is drawn, which leaves the level's sequence untouched.
    if (instantiateProbability < 1) {
        if (RandomValue() > instantiateProbability) return;
    }
    std::shared_ptr<engine::Prefab> prefab;
    if (!TryGetTemplate(index, prefab)) return;
    engine::GameObject* made = engine::Instantiate(prefab->Root(), transform(), false);
    if (!made) return;
    made->transform()->SetLocalPosition(engine::Vector3(0.0f));
    made->transform()->SetLocalRotation(engine::Quat::Identity);
    made->transform()->SetLocalScale(engine::Vector3(uniformScale));
    current.Reset(made);
}

// Use result only when this returns true: a prefab without a root is still stored before the check
// fails.
bool SeasonObject::TryGetTemplate(int value, std::shared_ptr<engine::Prefab>& result) const {
    if (value < 0 || value >= Count()) return false;
    const Corvane::TemplateList entry = list[static_cast<size_t>(value)];
    std::string path;
    if (const auto& own = CurrentEnvironment().templatePath) {
        path = own(entry);
    } else {
        const Corvane::MainSystem* mainSystem = Corvane::MainSystem::Singleton();
        const Corvane::ResourceManager* resources = mainSystem ? mainSystem->GetResourceManager() : nullptr;
        if (!resources) return false;
        path = resources->GetTemplatePath(entry);
    }
    if (path.empty()) return false;
    result = engine::Resources::Load<engine::Prefab>(path);
    return result && result->Root();
}

void SeasonObject::Next() {
    UpdateIndex(index + 1);
    Clear();
    Pop();
}

void SeasonObject::Clear() {
    if (engine::GameObject* spawned = current.Get()) engine::Destroy(spawned);
    current.Reset();
}

void SeasonObject::OnDestroy() {
    Clear();
    level.Reset();
}

void SeasonObject::Reflect(engine::TypeBuilder<SeasonObject>& t) {
    t.Field("listC", &SeasonObject::listC)
        .Field("mode", &SeasonObject::mode)
        .Field("instantiateProbability", &SeasonObject::instantiateProbability, engine::UNIT_INTERVAL)
        .Field("isFirstAbsoluteZero", &SeasonObject::isFirstAbsoluteZero)
        .Field("isFirstNoInstantiate", &SeasonObject::isFirstNoInstantiate)
        .Field("uniformScale", &SeasonObject::uniformScale, engine::POSITIVE)
        .Method("Init", &SeasonObject::Init)
        .Method("Next", &SeasonObject::Next)
        .Method("Clear", &SeasonObject::Clear);
}
