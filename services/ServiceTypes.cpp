#include "services/ServiceTypes.h"

#include "engine/data/Reflection.h"
#include "services/FullScreenInputHandler.h"
#include "services/InputHandlerWrapper.h"
#include "services/LogVibrationPlayer.h"
#include "services/SoundManager.h"
#include "services/SoundManagerPlayer.h"
#include "services/SoundPlayer.h"

namespace Pelkin {

void RegisterServiceTypes() {
    engine::RegisterType<HyperCasual::SoundManager>("SoundManager");
    engine::RegisterType<HyperCasual::SoundPlayer>("SoundPlayer");
    engine::RegisterType<FullScreenInputHandler>("FullScreenInputHandler");
    engine::RegisterType<InputHandlerWrapper>("InputHandlerWrapper");
    engine::RegisterType<HyperCasual::SoundManagerPlayer>("SoundManagerPlayer");
    engine::RegisterType<HyperCasual::LogVibrationPlayer>("LogVibrationPlayer");
}

} // namespace Pelkin
