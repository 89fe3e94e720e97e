/*
 * Binds string names to the slash classes for the data layer: SlashData goes in as a value type,
 * the others through RegisterType. Each string is written out by hand, so renaming a class leaves
 * its string, and data that uses it, untouched.
 */
#include "slash/SlashTypes.h"

#include "engine/data/Reflection.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/UIAnimation.h"
#include "slash/Chain.h"
#include "slash/ChainSystem.h"
#include "slash/LocalLevel.h"
#include "slash/Player.h"
#include "slash/SlashData.h"
#include "slash/SlashMan.h"
#include "slash/SlashManager.h"
#include "slash/SlashSystem.h"

void RegisterSlashTypes() {
    engine::RegisterValueType<SlashData>("SlashData");
    engine::RegisterType<SlashSystem>("SlashSystem");
    engine::RegisterType<SlashMan>("SlashMan");
    engine::RegisterType<SlashManager>("SlashManager");
    engine::RegisterType<Chain>("Chain");
    engine::RegisterType<ChainSystem>("ChainSystem");
    engine::RegisterType<LocalLevel>("LocalLevel");
    engine::RegisterType<Player>("Player");
}
