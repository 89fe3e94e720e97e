// Hands each recognised slash to a free slash man from a pool of maxCount rigs, so several slashes
// can be in flight at once; a slash that finds none free is dropped. The level data connects the
// slash system's OnSlash to HandleSlash.
#pragma once

#include "engine/core/Component.h"
#include "framework/PoPool.h"
#include "slash/SlashData.h"

#include <memory>
#include <string>

namespace engine {
class Prefab;
template <class T>
class TypeBuilder;
} // namespace engine

class SlashMan;

class SlashManager : public engine::Component {
public:
    static constexpr int DEFAULT_MAX_COUNT = 4;
    // Each rig is a whole chain in the physics world; more than this is a data mistake.
    static constexpr int MAX_COUNT = 64;

    // Empty when `count` is a usable pool size, else the reason (the validator reports it too).
    static std::string CheckMaxCount(int count);

    void HandleSlash(const SlashData& data);
    void HandleFinishedSlash(SlashMan* slashMan);
    const std::shared_ptr<engine::Prefab>& SlashTemplate() const { return slashTemplate; }
    // Null before the first frame.
    Corvane::PoPool<engine::Handle<SlashMan>>* SlashPool() const { return slashPool.get(); }

    // Slash men are created under it.
    engine::Handle<engine::GameObject> container;
    // A rig whose root carries a SlashMan.
    std::shared_ptr<engine::Prefab> slashTemplate;
    // The ground crack each rig's chain emits.
    std::shared_ptr<engine::Prefab> crackEffectTemplate;
    // Outside 1..MAX_COUNT it is reported at start and DEFAULT_MAX_COUNT is used.
    int maxCount = DEFAULT_MAX_COUNT;

    SlashManager() = default;
    // A copy takes the settings; the pool and its rigs stay with the original.
    SlashManager(const SlashManager& other);

    static void Reflect(engine::TypeBuilder<SlashManager>& t);

    void Start() override;
    void OnDestroy() override;

private:
    engine::Handle<SlashMan> CreateSlashMan();

    std::unique_ptr<Corvane::PoPool<engine::Handle<SlashMan>>> slashPool;
};
