// Marks a spot in a level for the editor; does nothing at run time.
#pragma once

#include "engine/core/Component.h"

class InstantGizmo : public engine::Component {};
