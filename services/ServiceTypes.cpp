/*
 * Gives the service layer's types their names in the reflection layer, in one function that has to
 * run before anything looks a type up by name. A type added to the service layer needs its header
 * included here and its own line in that function.
 */
#include "services/ServiceTypes.h"

#include "engine/data/Reflection.h"
#include "services/AdOverlay.h"
#include "services/AdService.h"
#include "services/AdjustWrapper.h"
#include "services/CpiTestKit.h"
#include "services/DebugMenu.h"
#include "services/FpsView.h"
#include "services/FullScreenInputHandler.h"
#include "services/HiddenCommand.h"
#include "services/InputHandlerWrapper.h"
#include "services/LevelMoveButtons.h"
#include "services/MusicPlayer.h"
#include "services/NoConnectionWindow.h"
#include "services/SoundManager.h"
#include "services/SoundPlayer.h"
#include "services/SystemService.h"
#include "services/SystemServiceWrapper.h"
#include "services/WebglCpiTestKit.h"

namespace Pelkin {

// The names are plain strings without a namespace, although two of the types live in Pelkin and
// the others in Pelkin::HyperCasual, so no two types may share a short name. A class can be
// renamed or moved without touching stored data as long as its string stays the same.
void RegisterServiceTypes() {
    engine::RegisterType<HyperCasual::SoundManager>("SoundManager");
    engine::RegisterType<HyperCasual::SoundPlayer>("SoundPlayer");
    engine::RegisterType<FullScreenInputHandler>("FullScreenInputHandler");
    engine::RegisterType<InputHandlerWrapper>("InputHandlerWrapper");
    engine::RegisterType<HyperCasual::SystemService>("SystemService");
    engine::RegisterType<HyperCasual::SystemServiceWrapper>("SystemServiceWrapper");
    engine::RegisterType<HyperCasual::CpiTestKitWrapper>("CpiTestKitWrapper");
    engine::RegisterType<HyperCasual::CpiTestKit>("CpiTestKit");
    engine::RegisterType<HyperCasual::AdjustWrapper>("AdjustWrapper");
    engine::RegisterType<HyperCasual::MusicPlayer>("MusicPlayer");
    engine::RegisterType<HyperCasual::AdService>("AdService");
    engine::RegisterType<HyperCasual::AdOverlay>("AdOverlay");
    engine::RegisterType<HyperCasual::HiddenCommand>("HiddenCommand");
    engine::RegisterType<HyperCasual::FpsView>("FpsView");
    engine::RegisterType<HyperCasual::DebugMenu>("DebugMenu");
    engine::RegisterType<HyperCasual::LevelMoveButtons>("LevelMoveButtons");
    engine::RegisterType<HyperCasual::WebglCpiTestKit>("WebglCpiTestKit");
    engine::RegisterType<HyperCasual::NoConnectionWindow>("NoConnectionWindow");
}

} // namespace Pelkin
