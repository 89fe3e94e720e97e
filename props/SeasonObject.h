// A decoration spot in a level: spawns one object template from its list, chosen by how many times
// the player has looped through the level table, so levels dress differently on each pass.
#pragma once

#include "engine/core/Component.h"
#include "framework/LevelContracts.h"
#include "framework/ResourceNames.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Prefab;
template <class T>
class TypeBuilder;
} // namespace engine

class LocalLevel;
namespace Corvane {
class AbstractLevel;
}

class SeasonObject : public engine::Component, public Corvane::INeedsLevel<LocalLevel> {
public:
    enum class Mode {
        // Loop count modulo the list length.
        Loop = 0,
        // Loop count, held at the last entry.
        Sequential = 1,
        Random = 2,
    };

    // What a spot reads from the running game; the main system's by default, so tests can set a
    // loop count and template paths of their own.
    struct Environment {
        std::function<int()> loopCount;
        std::function<std::string(Corvane::TemplateList)> templatePath;
    };
    static void SetEnvironment(Environment environment);

    void SetLevel(LocalLevel* level) override;
    // The level whose seeded random numbers draw the chances; empty leaves the spot as it is.
    void BindLevel(Corvane::AbstractLevel* level);
    void Init();
    void Next();
    void Clear();
    void Pop();
    void UpdateIndex(int value);
    bool TryGetTemplate(int value, std::shared_ptr<engine::Prefab>& result) const;
    int Index() const { return index; }
    // Limited to the list.
    void SetIndex(int value);
    int Count() const { return static_cast<int>(list.size()); }
    engine::GameObject* Current() const { return current.Get(); }

    std::vector<Corvane::TemplateList> listC;
    Mode mode = Mode::Loop;
    // Chance that the decoration is shown at all.
    float instantiateProbability = 1;
    // Loop count 0 always takes entry 0.
    bool isFirstAbsoluteZero = true;
    // Nothing is shown while the loop count is 0.
    bool isFirstNoInstantiate = false;
    float uniformScale = 1;

    static void Reflect(engine::TypeBuilder<SeasonObject>& t);

    void OnDestroy() override;

private:
    // The main system's loop count, 0 without a main system.
    static int LoopCount();
    float RandomValue();
    int RandomIndex(int count);

    // The active list, taken from listC by Init.
    std::vector<Corvane::TemplateList> list;
    // The seeded random numbers come from it.
    engine::Handle<Corvane::AbstractLevel> level;
    // Chosen entry; -1 when there is none.
    int index = 0;
    engine::Handle<engine::GameObject> current;
};
