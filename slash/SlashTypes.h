// Registers the slash game's components and records with the data layer, so that level templates
// and the slash-man prefab can name them. Idempotent; call once at start-up.
#pragma once

void RegisterSlashTypes();
