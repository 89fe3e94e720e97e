// Registers the A/B test manager, the game's test units and their records with the data layer,
// so that the game scene can configure them. Idempotent; call once at start-up.
#pragma once

void RegisterAbTestTypes();
