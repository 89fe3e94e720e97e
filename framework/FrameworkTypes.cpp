#include "framework/FrameworkTypes.h"

#include "engine/anim/PlayableDirector.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "framework/AbstractLevel.h"
#include "framework/Console.h"
#include "framework/CoroutioneManager.h"
#include "framework/InterfaceRefCodec.h"
#include "framework/Launcher.h"
#include "framework/LevelMasterData.h"
#include "framework/LevelProgress.h"
#include "framework/MainSystem.h"
#include "framework/ResourceList.h"
#include "framework/ResourceManager.h"
#include "framework/TapCompleteCondition.h"

namespace Corvane {

void MainSystem::Reflect(engine::TypeBuilder<MainSystem>& t) {
    t.Field("mainLight", &MainSystem::mainLight)
        .Field("mainCamera", &MainSystem::mainCamera)
        .Field("mainCameraShaker", &MainSystem::mainCameraShaker)
        .Field("mainCameraTarget", &MainSystem::mainCameraTarget)
        .Field("abTestManager", &MainSystem::abTestManager)
        .Field("resourceManager", &MainSystem::resourceManager)
        .Field("vibrationIconRoot", &MainSystem::vibrationIconRoot)
        .Field("vibrationOnIcon", &MainSystem::vibrationOnIcon)
        .Field("vibrationOffIcon", &MainSystem::vibrationOffIcon)
        .Field("completePlayableDirector", &MainSystem::completePlayableDirector)
        .Field("levelMasterData", &MainSystem::levelMasterData)
        .Field("interstitialInterval", &MainSystem::interstitialInterval)
        .Field("unlockInterstitialLevelIndex", &MainSystem::unlockInterstitialLevelIndex)
        .Field("isUseConsole", &MainSystem::isUseConsole)
        .Field("completeSlowMotionDuration", &MainSystem::completeSlowMotionDuration)
        .Field("completeSlowMotionTimeScale", &MainSystem::completeSlowMotionTimeScale)
        .Method("CallGameRestart", &MainSystem::CallGameRestart)
        .Method("OnToggleVibration", &MainSystem::OnToggleVibration)
        .Method("ResetLevelIndex", &MainSystem::ResetLevelIndex);
}

void Launcher::Reflect(engine::TypeBuilder<Launcher>& t) {
    t.Field("contentBody", &Launcher::contentBody)
        .Field("launchForce", &Launcher::launchForce)
        .Field("launchDelay", &Launcher::launchDelay)
        .Method("Launch", &Launcher::Launch);
}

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
