// Registers the playable's types with the data layer, so its scene and levels can be read.
#pragma once

void RegisterPlayableTypes();
