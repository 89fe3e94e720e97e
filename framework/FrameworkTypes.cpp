/*
 * Enters the framework's types in the engine's reflection registry under fixed strings. Saved data
 * refers to a type by its string, so changing one breaks the data that uses it, while the C++
 * class can be renamed freely. A new component that scenes or templates should name needs its own
 * line here.
 */
#include "framework/FrameworkTypes.h"

#include "engine/data/Reflection.h"
#include "framework/AbstractLevel.h"
#include "framework/Console.h"
#include "framework/CoroutioneManager.h"
#include "framework/Launcher.h"
#include "framework/LevelMasterData.h"
#include "framework/LevelProgress.h"
#include "framework/MainSystem.h"
#include "framework/ResourceList.h"
#include "framework/ResourceManager.h"
#include "framework/TapCompleteCondition.h"

namespace Corvane {

void RegisterFrameworkTypes() {
    engine::RegisterType<LevelMasterData>("LevelMasterData");
    engine::RegisterValueType<ResourceData>("ResourceData");
    engine::RegisterType<ResourceList>("ResourceList");
    engine::RegisterType<ResourceManager>("ResourceManager");
    engine::RegisterType<CoroutioneManager>("CoroutioneManager");
    engine::RegisterType<Console>("Console");
    engine::RegisterType<AbstractLevel>("AbstractLevel");
    engine::RegisterType<MainSystem>("MainSystem");
    engine::RegisterType<Launcher>("Launcher");
    engine::RegisterType<TapCompleteCondition>("TapCompleteCondition");
    engine::RegisterType<LevelProgress>("LevelProgress");
}

} // namespace Corvane
