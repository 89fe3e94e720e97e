// Finds animation clips, sounds and object templates by their fixed names through three resource
// lists; reached through the main system's ResourceManager.
#pragma once

#include "engine/core/Component.h"
#include "framework/ResourceList.h"
#include "framework/ResourceNames.h"

#include <memory>
#include <string>

namespace Corvane {

class ResourceManager : public engine::Component {
public:
    // Empty when the list is missing or holds no entry of that name.
    std::string GetAnimationPath(AnimationsList name) const { return PathIn(animationsList, NameOf(name)); }
    std::string GetSoundPath(SoundsList name) const { return PathIn(soundsList, NameOf(name)); }
    std::string GetTemplatePath(TemplateList name) const { return PathIn(templatesList, NameOf(name)); }

    std::shared_ptr<ResourceList> animationsList;
    std::shared_ptr<ResourceList> soundsList;
    std::shared_ptr<ResourceList> templatesList;

    static void Reflect(engine::TypeBuilder<ResourceManager>& t) {
        t.Field("animationsList", &ResourceManager::animationsList)
            .Field("soundsList", &ResourceManager::soundsList)
            .Field("templatesList", &ResourceManager::templatesList);
    }

private:
    static std::string PathIn(const std::shared_ptr<ResourceList>& list, std::string_view name) {
        return list ? list->GetPath(std::string(name)) : std::string();
    }
};

} // namespace Corvane
