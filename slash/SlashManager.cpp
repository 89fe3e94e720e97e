/*
 * Lends pooled slash rigs to strokes and takes them back when they finish. Start checks the level
 * data, wires the pool and fills it; HandleSlash then borrows a rig and passes it the stroke, and
 * the rig's OnFinished leads to HandleFinishedSlash, which returns it. The pool's handlers switch
 * a rig on when lent and off when returned. The pool pointer doubles as the ready flag: while it
 * is null, slashes are dropped.
 */
#include "slash/SlashManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"
#include "engine/render/ParticleSystem.h"
#include "framework/Utils.h"
#include "slash/SlashMan.h"

void SlashManager::Reflect(engine::TypeBuilder<SlashManager>& t) {
    t.Field("container", &SlashManager::container)
        .Field("slashTemplate", &SlashManager::slashTemplate)
        .Field("crackEffectTemplate", &SlashManager::crackEffectTemplate)
        .Field("maxCount", &SlashManager::maxCount)
        .Method("HandleSlash", &SlashManager::HandleSlash);
}

// The settings are listed by hand, so a new setting must be added here too or copies will lose it.
SlashManager::SlashManager(const SlashManager& other)
    : Component(other), container(other.container), slashTemplate(other.slashTemplate),
      crackEffectTemplate(other.crackEffectTemplate), maxCount(other.maxCount) {}

// Both ends are allowed: 1 and 64 pass, while 0 and 65 return a message.
std::string SlashManager::CheckMaxCount(int count) {
    if (count >= 1 && count <= MAX_COUNT) return {};
    return "maxCount " + std::to_string(count) + " is outside 1.." + std::to_string(MAX_COUNT);
}

void SlashManager::Start() {
    const engine::GameObject* root = slashTemplate ? slashTemplate->Root() : nullptr;
    if (!root || !root->GetComponent<SlashMan>()) {
        engine::Log::Error(
            Corvane::Utils::LogText(gameObject(), "slashTemplate has no SlashMan; slashes are dropped"));
        // Leaves the pool null, which is what makes HandleSlash drop the slashes.
        return;
    }
    if (const std::string problem = CheckMaxCount(maxCount); !problem.empty()) {
        engine::Log::Error(Corvane::Utils::LogText(
            gameObject(), problem + "; using " + std::to_string(DEFAULT_MAX_COUNT) + " slash men"));
        maxCount = DEFAULT_MAX_COUNT;
    }
    slashPool = std::make_unique<Corvane::PoPool<engine::Handle<SlashMan>>>(maxCount);
    // The create function and the handlers have to be in place before Prewarm, which builds rigs
    // through them.
    slashPool->CreateFunction = [this] { return CreateSlashMan(); };
    slashPool->OnGet().Add([](engine::Handle<SlashMan> man) {
        if (man) man->gameObject()->SetActive(true);
    });
    slashPool->OnRelease().Add([](engine::Handle<SlashMan> man) {
        if (man) man->gameObject()->SetActive(false);
    });
    slashPool->OnDestroy().Add([](engine::Handle<SlashMan> man) {
        if (man) engine::Destroy(man->gameObject());
    });
    // Every rig made as the level starts: a rig instantiated at a stroke allocates mid-level.
    slashPool->Prewarm();
}

engine::Handle<SlashMan> SlashManager::CreateSlashMan() {
    engine::Transform* parent = container ? container->transform() : transform();
    engine::GameObject* rig = engine::Instantiate(slashTemplate->Root(), parent, false);
    SlashMan* man = rig ? rig->GetComponent<SlashMan>() : nullptr;
    if (!man) return {};
    // The crack effect is optional. It is placed under the manager and not under the rig, so
    // switching the rig off on its return does not switch the effect off with it.
    engine::ParticleSystem* crack = nullptr;
    if (crackEffectTemplate && crackEffectTemplate->Root())
        if (engine::GameObject* effect = engine::Instantiate(crackEffectTemplate->Root(), transform(), false))
            crack = effect->GetComponent<engine::ParticleSystem>();
    man->SetCrackParticle(crack);
    // Subscribed once for the rig's life: a subscription per slash would allocate at every slash.
    engine::Handle<SlashManager> self(this);
    // Captures a handle instead of `this`, so a rig that finishes after the manager is gone finds
    // null and not a dangling pointer.
    man->OnFinished().Add([self](SlashMan* finished) {
        if (SlashManager* manager = self.Get()) manager->HandleFinishedSlash(finished);
    });
    rig->transform()->SetLocalPosition(engine::Vector3(0, 0, 0));
    rig->transform()->SetLocalRotation(engine::Quat::Identity);
    // A rig waits in the pool switched off; the get handler turns it on when it is lent.
    rig->SetActive(false);
    return man;
}

void SlashManager::HandleSlash(const SlashData& data) {
    if (!slashPool) return;
    engine::Handle<SlashMan> taken = slashPool->Get();
    // All rigs in flight: the slash is dropped.
    SlashMan* man = taken.Get();
    if (!man) return;
    man->HandleSlash(data);
}

// Runs inside the rig's own Finish, so the rig is switched off while its fixed update is still on
// the call stack.
void SlashManager::HandleFinishedSlash(SlashMan* slashMan) {
    // The pool ignores a rig that is not on loan.
    if (slashPool) slashPool->Release(engine::Handle<SlashMan>(slashMan));
}

void SlashManager::OnDestroy() {
    if (slashPool) slashPool->Dispose();
}
