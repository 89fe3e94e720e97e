/*
 * Binds the name of each playable component to its C++ type, so that data naming the component can
 * create it. It has to run before the playable's scene and levels are read.
 */
#include "slash/playable/PlayableTypes.h"

#include "engine/data/Reflection.h"
#include "slash/playable/PlayableChain.h"
#include "slash/playable/PlayableChainSystem.h"
#include "slash/playable/PlayableLevel.h"
#include "slash/playable/PlayableMainSystem.h"
#include "slash/playable/PlayableSlashMan.h"
#include "slash/playable/PlayableSlashManager.h"
#include "slash/playable/PlayableSlashSystem.h"
#include "slash/playable/TutorialUI.h"

// Renaming a string here breaks the data that uses it, even if the class keeps its name.
void RegisterPlayableTypes() {
    engine::RegisterType<PlayableMainSystem>("PlayableMainSystem");
    engine::RegisterType<PlayableLevel>("PlayableLevel");
    engine::RegisterType<PlayableSlashSystem>("PlayableSlashSystem");
    engine::RegisterType<PlayableSlashManager>("PlayableSlashManager");
    engine::RegisterType<PlayableSlashMan>("PlayableSlashMan");
    engine::RegisterType<PlayableChainSystem>("PlayableChainSystem");
    engine::RegisterType<PlayableChain>("PlayableChain");
    engine::RegisterType<TutorialUI>("TutorialUI");
}
