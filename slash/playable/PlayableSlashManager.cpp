/*
 * Lends pooled slash rigs to strokes. Start checks the template and the count before it builds the
 * pool; without a pool HandleSlash ignores strokes. For each stroke it can serve, HandleSlash
 * takes a rig, gives it a callback that releases it again and starts the slash, so the rig itself
 * decides when it returns.
 */
#include "slash/playable/PlayableSlashManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "framework/Utils.h"
#include "slash/SlashManager.h"
#include "slash/playable/PlayableSlashMan.h"

void PlayableSlashManager::Reflect(engine::TypeBuilder<PlayableSlashManager>& t) {
    t.Field("container", &PlayableSlashManager::container)
        .Field("slashTemplate", &PlayableSlashManager::slashTemplate)
        .Field("crackEffectCurrentColorTemplate", &PlayableSlashManager::crackEffectCurrentColorTemplate)
        .Field("maxCount", &PlayableSlashManager::maxCount)
        .Method("HandleSlash", &PlayableSlashManager::HandleSlash);
}

// Written out because the pool's unique_ptr cannot be copied. The copy has no pool until its own
// Start runs.
PlayableSlashManager::PlayableSlashManager(const PlayableSlashManager& other)
    : Component(other), container(other.container), slashTemplate(other.slashTemplate),
      crackEffectCurrentColorTemplate(other.crackEffectCurrentColorTemplate), maxCount(other.maxCount) {}

void PlayableSlashManager::Start() {
    // A null template and a root without the component end the same way: slashPool stays null.
    const engine::GameObject* root = slashTemplate ? slashTemplate->Root() : nullptr;
    if (!root || !root->GetComponent<PlayableSlashMan>()) {
        engine::Log::Error(Corvane::Utils::LogText(
            gameObject(), "slashTemplate has no PlayableSlashMan; slashes are dropped"));
        return;
    }
    // An empty answer means the count is usable. This comes before the pool is made, since the
    // pool takes its size from maxCount.
    if (const std::string problem = SlashManager::CheckMaxCount(maxCount); !problem.empty()) {
        engine::Log::Error(Corvane::Utils::LogText(
            gameObject(), problem + "; using " + std::to_string(DEFAULT_MAX_COUNT) + " slash men"));
        maxCount = DEFAULT_MAX_COUNT;
    }
    slashPool = std::make_unique<Corvane::PoPool<engine::Handle<PlayableSlashMan>>>(maxCount);
    slashPool->CreateFunction = [this] { return CreateSlashMan(); };
    // These callbacks switch rigs on and off as they are lent and returned. The handles are tested
    // because a rig may have been destroyed meanwhile.
    slashPool->OnGet().Add([](engine::Handle<PlayableSlashMan> man) {
        if (man) man->gameObject()->SetActive(true);
    });
    slashPool->OnRelease().Add([](engine::Handle<PlayableSlashMan> man) {
        if (man) man->gameObject()->SetActive(false);
    });
    slashPool->OnDestroy().Add([](engine::Handle<PlayableSlashMan> man) {
        if (man) engine::Destroy(man->gameObject());
    });
}

engine::Handle<PlayableSlashMan> PlayableSlashManager::CreateSlashMan() {
    engine::Transform* parent = container ? container->transform() : transform();
    engine::GameObject* rig = engine::Instantiate(slashTemplate->Root(), parent, false);
    PlayableSlashMan* man = rig ? rig->GetComponent<PlayableSlashMan>() : nullptr;
    if (!man) return {};
    rig->transform()->SetLocalPosition(engine::Vector3(0, 0, 0));
    rig->transform()->SetLocalRotation(engine::Quat::Identity);
    // Left inactive here; the OnGet callback wakes it when it is lent out.
    rig->SetActive(false);
    return man;
}

void PlayableSlashManager::HandleSlash(const SlashData& data) {
    if (!slashPool) return;
    // The first Get borrows a handle from the pool, the second turns it into a pointer.
    PlayableSlashMan* man = slashPool->Get().Get();
    // All rigs in flight: the stroke is dropped.
    if (!man) return;
    // The callback holds a handle instead of this, since the manager may be destroyed while the
    // rig is still flying.
    engine::Handle<PlayableSlashManager> self(this);
    man->SetOnFinished([self](PlayableSlashMan* finished) {
        PlayableSlashManager* manager = self.Get();
        if (manager && manager->slashPool)
            manager->slashPool->Release(engine::Handle<PlayableSlashMan>(finished));
    });
    man->HandleSlash(data);
}

void PlayableSlashManager::OnDestroy() {
    if (slashPool) slashPool->Dispose();
}
