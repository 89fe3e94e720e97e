/*
 * Times each level on the engine clock from game start to game end, then stores the completion and
 * passes it to the listener.
 */
#include "RunReport.h"

#include "engine/core/Time.h"
#include "framework/MainSystem.h"

void RunReport::HandleGameStart() {
    ++starts;
    levelStart_ = engine::Time::time();
}

void RunReport::HandleGameEnd(bool) {
    Corvane::MainSystem* main = Corvane::MainSystem::Singleton();
    Completion c{frame, main ? main->CurrentLevelIndex() : -1, engine::Time::time() - levelStart_};
    completions.push_back(c);
    if (onCompletion) onCompletion(c);
}
