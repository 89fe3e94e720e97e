/*
 * Finds the registered console or makes one on a new object and registers it before returning, so
 * repeated calls share one until it is destroyed.
 */
#include "framework/Console.h"

#include "engine/core/GameObject.h"
#include "framework/Singleton.h"

namespace Corvane {

Console* Console::Singleton() {
    if (Console* existing = Corvane::Singleton<Console>::Get()) return existing;
    engine::GameObject* object = engine::GameObject::Create("Console");
    Console* console = object->AddComponent<Console>();
    Corvane::Singleton<Console>::Set(console);
    return console;
}

void Console::OnDestroy() {
    Corvane::Singleton<Console>::Clear(this);
}

} // namespace Corvane
