// Hands each stroke of the playable to a free slash man from a pool of maxCount rigs; a stroke
// that finds none free is dropped. A rig goes back to the pool when its slash is over.
#pragma once

#include "engine/core/Component.h"
#include "framework/PoPool.h"
#include "slash/SlashData.h"

#include <memory>

namespace engine {
class Prefab;
template <class T>
class TypeBuilder;
} // namespace engine

class PlayableSlashMan;

class PlayableSlashManager : public engine::Component {
public:
    static constexpr int DEFAULT_MAX_COUNT = 4;

    void HandleSlash(const SlashData& data);
    // Null before the first frame.
    Corvane::PoPool<engine::Handle<PlayableSlashMan>>* SlashPool() const { return slashPool.get(); }

    // Slash men are created under it.
    engine::Handle<engine::GameObject> container;
    // A rig whose root carries a PlayableSlashMan.
    std::shared_ptr<engine::Prefab> slashTemplate;
    // Kept for the level data; the rigs get no crack effect.
    std::shared_ptr<engine::Prefab> crackEffectCurrentColorTemplate;
    // Outside 1..SlashManager::MAX_COUNT it is reported at start and DEFAULT_MAX_COUNT is used.
    int maxCount = DEFAULT_MAX_COUNT;

    PlayableSlashManager() = default;
    // A copy takes the settings; the pool and its rigs stay with the original.
    PlayableSlashManager(const PlayableSlashManager& other);

    static void Reflect(engine::TypeBuilder<PlayableSlashManager>& t);

    void Start() override;
    void OnDestroy() override;

private:
    engine::Handle<PlayableSlashMan> CreateSlashMan();

    std::unique_ptr<Corvane::PoPool<engine::Handle<PlayableSlashMan>>> slashPool;
};
