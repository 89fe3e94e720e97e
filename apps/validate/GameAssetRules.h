// What the game's data must hold beyond every file loading: catalogue entries that are levels,
// level-table cases that play levels, slash pools of a sane size, and the fonts text is drawn with.
#pragma once

#include "engine/data/Validation.h"

engine::ValidationRules GameAssetRules();
