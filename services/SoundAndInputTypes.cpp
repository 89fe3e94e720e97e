/*
 * Describes sound, vibration and input types to the data layer. Each Reflect pairs a string with a
 * member pointer, and RegisterSoundAndInputTypes gives the types the names they are known by. The
 * strings are the contract with stored data: a C++ member can be renamed freely while its string
 * stays, but a changed string no longer matches data written with the old one.
 */
#include "services/SoundAndInputTypes.h"

#include "engine/data/Reflection.h"
#include "engine/render/Camera.h"
#include "services/FullScreenInputHandler.h"
#include "services/InputHandlerWrapper.h"
#include "services/LogVibrationPlayer.h"
#include "services/MusicPlayer.h"
#include "services/SoundManager.h"
#include "services/SoundManagerPlayer.h"
#include "services/SoundPlayer.h"

namespace Pelkin {

namespace HyperCasual {

void SoundManager::Reflect(engine::TypeBuilder<SoundManager>& t) {
    t.Field("seChannelCount", &SoundManager::seChannelCount)
        .Field("masterVolume", &SoundManager::masterVolume)
        .Field("bgmVolume", &SoundManager::bgmVolume)
        .Field("seVolume", &SoundManager::seVolume)
        .Field("assetRootPath", &SoundManager::assetRootPath)
        .Field("silenceDb", &SoundManager::silenceDb)
        .Field("clipCacheSize", &SoundManager::clipCacheSize)
        .Method("StopAllSe", &SoundManager::StopAllSe)
        .Method("StopAllLoopSe", &SoundManager::StopAllLoopSe)
        .Method("UnloadUnused", &SoundManager::UnloadUnused);
}

// Each range is two separate fields, so data sets its lower and upper end independently and
// nothing here checks their order.
void SoundPlayer::Reflect(engine::TypeBuilder<SoundPlayer>& t) {
    t.Field("clipNames", &SoundPlayer::clipNames)
        .Field("volumeMin", &SoundPlayer::volumeMin)
        .Field("volumeMax", &SoundPlayer::volumeMax)
        .Field("pitchMin", &SoundPlayer::pitchMin)
        .Field("pitchMax", &SoundPlayer::pitchMax)
        .Field("delayMin", &SoundPlayer::delayMin)
        .Field("delayMax", &SoundPlayer::delayMax)
        .Field("manual", &SoundPlayer::manual)
        .Method("Play", &SoundPlayer::Play);
}

void SoundManagerPlayer::Reflect(engine::TypeBuilder<SoundManagerPlayer>& t) {
    t.Field("soundManager", &SoundManagerPlayer::soundManager);
}

// The toggle is exposed as a method beside the flag, so it can be called by name as well as the
// flag being set directly.
void LogVibrationPlayer::Reflect(engine::TypeBuilder<LogVibrationPlayer>& t) {
    t.Field("vibrationEnabled", &LogVibrationPlayer::vibrationEnabled)
        .Method("HandleToggleVibration", &LogVibrationPlayer::HandleToggleVibration);
}

} // namespace HyperCasual

// This type and the next belong to Pelkin itself, so they are defined after the inner namespace
// closes.
void FullScreenInputHandler::Reflect(engine::TypeBuilder<FullScreenInputHandler>& t) {
    t.Field("attachedCamera", &FullScreenInputHandler::attachedCamera)
        .Field("distanceFromCamera", &FullScreenInputHandler::distanceFromCamera);
}

void InputHandlerWrapper::Reflect(engine::TypeBuilder<InputHandlerWrapper>& t) {
    t.Field("inputHandler", &InputHandlerWrapper::inputHandler);
}

// The registered names leave out the namespace, so they must be unique across both.
void RegisterSoundAndInputTypes() {
    engine::RegisterType<HyperCasual::SoundManager>("SoundManager");
    engine::RegisterType<HyperCasual::SoundPlayer>("SoundPlayer");
    engine::RegisterType<FullScreenInputHandler>("FullScreenInputHandler");
    engine::RegisterType<InputHandlerWrapper>("InputHandlerWrapper");
    engine::RegisterType<HyperCasual::SoundManagerPlayer>("SoundManagerPlayer");
    engine::RegisterType<HyperCasual::LogVibrationPlayer>("LogVibrationPlayer");
    engine::RegisterType<HyperCasual::MusicPlayer>("MusicPlayer");
}

} // namespace Pelkin
