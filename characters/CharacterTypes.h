// Registers the character types for data files, and lets debris knock fragile ragdolls over.
#pragma once

void RegisterCharacterTypes();
