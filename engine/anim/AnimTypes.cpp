/*
 * Connects the animation classes to data files: it names the wrap modes and components for
 * reflection, and turns JSON files into shared clip and timeline assets. Both loaders go through
 * one parse step, which logs its own errors, then hand the document to the asset's FromJson. A
 * document that parses as JSON but is refused there is logged by the loader, which returns null.
 */
#include "engine/anim/AnimTypes.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/core/Log.h"
#include "engine/data/Prefab.h"
#include "engine/data/Reflection.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {
namespace {

// The parsed file, or null after logging why it cannot be read.
bool ParseFile(const AssetFile& file, Json& document) {
    ReadContext c;
    c.file = file.displayName;
    std::ifstream in(file.file, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // Stream buffer iterators leave the stream's state alone, so this catches a file that did not
    // open, while an empty file goes on to the parser.
    if (!in) c.Error("cannot be read");
    bool parsed = !c.Failed() && ParseJson(text, document, c);
    for (const LoadError& e : c.errors) Log::Error(e.Text());
    return parsed;
}

std::shared_ptr<AnimationClip> LoadClip(const AssetFile& file) {
    Json document;
    if (!ParseFile(file, document)) return nullptr;
    std::string error;
    std::shared_ptr<AnimationClip> clip = AnimationClip::FromJson(document, file.displayName, &error);
    if (!clip) {
        Log::Error(error);
        return nullptr;
    }
    // The fallback name is the last part of the asset path, with an extension kept if the path has
    // one.
    if (clip->name.empty()) clip->name = std::filesystem::path(file.path).filename().string();
    return clip;
}

std::shared_ptr<TimelineAsset> LoadTimeline(const AssetFile& file) {
    Json document;
    if (!ParseFile(file, document)) return nullptr;
    std::string error;
    std::shared_ptr<TimelineAsset> timeline = TimelineAsset::FromJson(document, file.displayName, &error);
    if (!timeline) Log::Error(error);
    return timeline;
}

} // namespace

void RegisterAnimTypes() {
    RegisterEnum<DirectorWrapMode>("DirectorWrapMode", {{"Hold", DirectorWrapMode::Hold},
                                                        {"Loop", DirectorWrapMode::Loop},
                                                        {"None", DirectorWrapMode::None}});
    Resources::RegisterLoader<AnimationClip>({".json"}, &LoadClip);
    Resources::RegisterLoader<TimelineAsset>({".json"}, &LoadTimeline);
    RegisterType<Animator>("Animator");
    RegisterType<Animation>("Animation");
    RegisterType<PlayableDirector>("PlayableDirector");
}

} // namespace engine
