/*
 * Forwards each cue by name to the main system with this component's volume. Without a main system
 * the cue is dropped, and a warning names the object and the clip.
 */
#include "presentation/TimelineSoundCue.h"

#include "engine/core/Log.h"
#include "engine/data/Reflection.h"
#include "framework/MainSystem.h"

void TimelineSoundCue::Reflect(engine::TypeBuilder<TimelineSoundCue>& t) {
    t.Field("volume", &TimelineSoundCue::volume);
}

void TimelineSoundCue::PlayTimelineCue(const std::string& clip) {
    if (Corvane::MainSystem* main = Corvane::MainSystem::Singleton())
        main->PlaySE(clip, volume);
    else
        engine::Log::Warning("TimelineSoundCue on " + Name() + ": no main system to play " + clip);
}
